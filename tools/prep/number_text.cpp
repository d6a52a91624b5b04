#include "number_text.h"

#include <charconv>

namespace prep {

std::string number_text(double value)
{
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);  // shortest round trip
    return std::string(buf, result.ptr);
}

}  // namespace prep
