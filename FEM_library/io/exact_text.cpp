#include "io/exact_text.h"

#include <charconv>
#include <cmath>

std::string exact_text(double value)
{
    // The shortest text that reads back to the same double: 2.9 is quoted as
    // the user wrote it, not as 2.8999999999999999. From 2^53 on, whole
    // numbers share doubles (9223372036854775807 reads as 2^63): all 19
    // digits would quote a number the user did not write, the 16 a double
    // holds do not.
    char buffer[32];
    bool const beyond_whole = std::isfinite(value) && std::fabs(value) >= 9007199254740992.0;
    auto const result = beyond_whole
                            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
