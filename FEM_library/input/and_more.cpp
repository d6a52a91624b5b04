// How many findings a warning stands for.
#include "input/and_more.h"

std::string and_more(std::size_t count, char const* what)
{
    return count > 1 ? " (" + std::to_string(count) + " " + what + " in all)" : "";
}
