#include "io/exact_text.h"

#include <charconv>

std::string exact_text(double value)
{
    // The shortest text that reads back to the same double: 2.9 is quoted as
    // the user wrote it, not as 2.8999999999999999.
    char buffer[32];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
