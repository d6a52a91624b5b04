#include "format_general.h"

#include <charconv>
#include <cmath>
#include <cstring>

std::size_t format_general(double value, char* out)
{
    // to_chars leaves the sign off a NaN's text; the stream writes "-nan".
    if (std::isnan(value)) {
        char const* text = std::signbit(value) ? "-nan" : "nan";
        std::size_t const length = std::strlen(text);
        std::memcpy(out, text, length);
        return length;
    }
    auto const result = std::to_chars(out, out + format_general_capacity, value, std::chars_format::general, 6);
    return static_cast<std::size_t>(result.ptr - out);
}
