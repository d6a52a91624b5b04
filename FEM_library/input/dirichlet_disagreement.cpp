/*
 * Words the warning from what the caller has already found; nothing is compared here.
 */
#include "input/dirichlet_disagreement.h"

#include "input/and_more.h"
#include "io/exact_text.h"

std::string dirichlet_disagreement(long long node, long long first_row, long long row, double held, double value,
                                   std::size_t disagreeing)
{
    return "dirichlet_bc.txt: node " + std::to_string(node) + " is listed on lines " + std::to_string(first_row + 1) +
           " and " + std::to_string(row + 1) + " with different values (" + exact_text(held) + ", " +
           exact_text(value) + "); the last listing holds" + and_more(disagreeing, "nodes with different values");
}
