#include "format_general.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

std::size_t copy_text(char const* text, char* out)
{
    std::size_t const length = std::strlen(text);
    std::memcpy(out, text, length);
    return length;
}

// The exact conversion: correct for every double, but several times slower.
std::size_t precise(double value, char* out)
{
    auto const result = std::to_chars(out, out + format_general_capacity, value, std::chars_format::general, 6);
    return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace

// Fast path: the shortest round-trip digits of a normal double are within
// half an ulp of its exact value, so rounding them to six digits gives the
// same digits as rounding the exact value, except when they end exactly on
// a tie (seven digits, the last a 5); that case, and subnormals (whose
// shortest digits can be far from the exact value), take the exact path.
std::size_t format_general(double value, char* out)
{
    // to_chars leaves the sign off a NaN's text; the stream writes "-nan".
    if (std::isnan(value)) return copy_text(std::signbit(value) ? "-nan" : "nan", out);
    if (std::isinf(value) || (value != 0.0 && std::fabs(value) < DBL_MIN)) return precise(value, out);

    char shortest[40];
    auto const end = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
    char const* p = shortest;
    bool const negative = *p == '-';
    if (negative) ++p;
    char digits[20];
    int count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);

    if (count > 6) {
        if (count == 7 && digits[6] == '5') return precise(value, out);
        bool carry = digits[6] >= '5';
        count = 6;
        for (int i = 5; carry && i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                carry = false;
            }
        }
        if (carry) {  // 9.999995 -> 10.0000
            digits[0] = '1';
            ++exponent;
        }
    }
    while (count > 1 && digits[count - 1] == '0') --count;

    char* q = out;
    if (negative) *q++ = '-';
    if (exponent < -4 || exponent >= 6) {
        *q++ = digits[0];
        if (count > 1) {
            *q++ = '.';
            for (int i = 1; i < count; ++i) *q++ = digits[i];
        }
        *q++ = 'e';
        *q++ = exponent < 0 ? '-' : '+';
        int const magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100) *q++ = static_cast<char>('0' + magnitude / 100);
        *q++ = static_cast<char>('0' + magnitude / 10 % 10);
        *q++ = static_cast<char>('0' + magnitude % 10);
    } else if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i) *q++ = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            *q++ = '.';
            for (int i = exponent + 1; i < count; ++i) *q++ = digits[i];
        }
    } else {
        *q++ = '0';
        *q++ = '.';
        for (int i = 0; i < -exponent - 1; ++i) *q++ = '0';
        for (int i = 0; i < count; ++i) *q++ = digits[i];
    }
    return static_cast<std::size_t>(q - out);
}
