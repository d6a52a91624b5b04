// The node id rule and its wording.
#include "input/node_references.h"

#include "io/exact_text.h"

#include <cmath>

std::string node_reference_problem(char const* file, long long row, int column, double reference, int node_count)
{
    if (names_a_node(reference, node_count)) return "";
    std::string const at = std::string(file) + " line " + std::to_string(row + 1) + ": node id " +
                           exact_text(reference) + " (column " + std::to_string(column + 1) + ")";
    // The fraction test comes first, so 7.5 among 5 nodes is reported as not whole rather than
    // outside. NaN lands here too, since it compares unequal even to itself.
    if (reference != std::trunc(reference)) return at + " is not a whole number";
    return at + " is outside 0.." + std::to_string(node_count - 1);
}
