// Formatting of solution.txt; see solution_text.h.
#include "io/solution_text.h"

#include <charconv>

void solution_append_value(std::string& out, double const value)
{
    // to_chars with a precision writes what "%.17g" writes, without printf's
    // per-call cost on a million values.
    char buffer[32];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, result.ptr);
    out.push_back('\n');
}
