// The wording of the diffusivity warning.
#include "input/non_positive_diffusivity_warning.h"

#include "input/and_more.h"
#include "io/exact_text.h"

std::string non_positive_diffusivity_warning(long long first, double value, std::size_t count)
{
    // Must precede any use of first, which the console scan leaves at -1 when it finds nothing.
    if (count == 0) return "";
    return "warning: material.txt line " + std::to_string(first + 1) + ": element " + std::to_string(first) +
           " has diffusivity " + exact_text(value) + and_more(count, "elements with zero or negative diffusivity") +
           "; the system may be singular or indefinite";
}
