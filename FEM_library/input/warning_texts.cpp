#include "input/warning_texts.h"

#include "io/exact_text.h"

std::string and_more(std::size_t count, char const* what)
{
    return count > 1 ? " (" + std::to_string(count) + " " + what + " in all)" : "";
}

std::string dirichlet_disagreement(long long node, long long first_row, long long row, double held, double value,
                                   std::size_t disagreeing)
{
    return "dirichlet_bc.txt: node " + std::to_string(node) + " is listed on lines " + std::to_string(first_row + 1) +
           " and " + std::to_string(row + 1) + " with different values (" + exact_text(held) + ", " +
           exact_text(value) + "); the last listing holds" + and_more(disagreeing, "nodes with different values");
}

std::string non_positive_diffusivity_warning(long long first, double value, std::size_t count)
{
    if (count == 0) return "";
    return "warning: material.txt line " + std::to_string(first + 1) + ": element " + std::to_string(first) +
           " has diffusivity " + exact_text(value) + and_more(count, "elements with zero or negative diffusivity") +
           "; the system may be singular or indefinite";
}
