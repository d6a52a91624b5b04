/*
 * Sums values directly into the compressed arrays of a matrix whose pattern is fixed beforehand.
 * The pattern is built from the blocks, then the triplets are added in list order, which decides
 * the rounding of each sum. A triplet that does not fit ends the work with a reason.
 */
#include "system/sum_element_triplets.h"

#include <algorithm>

using storage_index = Eigen::SparseMatrix<double>::StorageIndex;

pattern_sums::pattern_sums(Eigen::SparseMatrix<double>& summed)
    : matrix(summed), started(static_cast<std::size_t>(summed.nonZeros()), 0)
{}

bool pattern_sums::add(int const row, int const column, double const value)
{
    if (column < 0 || column >= matrix.cols()) return false;
    storage_index const* const inner = matrix.innerIndexPtr();
    storage_index const* const outer = matrix.outerIndexPtr();
    storage_index const* const begin = inner + outer[column];
    storage_index const* const end = inner + outer[column + 1];
    // Binary search relies on the row indices being sorted within a column, as element_pattern
    // leaves them.
    storage_index const* const at = std::lower_bound(begin, end, row);
    if (at == end || *at != row) return false;
    auto const k = static_cast<std::size_t>(at - inner);
    double* const values = matrix.valuePtr();
    // The value array starts unset, so the first value must overwrite; adding would read an
    // undefined number.
    if (started[k]) {
        values[k] += value;
    } else {
        values[k] = value;
        started[k] = 1;
    }
    return true;
}

std::string sum_element_triplets(std::vector<Eigen::Triplet<double>> const& triplets, element_blocks const& blocks,
                                 int n, Eigen::SparseMatrix<double>& matrix)
{
    std::string const problem = element_pattern(blocks, n, matrix);
    if (!problem.empty()) return problem;
    pattern_sums sums(matrix);
    for (Eigen::Triplet<double> const& t : triplets) {
        if (t.col() < 0 || t.col() >= n) return "assembly: a triplet's column is not a node";
        if (!sums.add(t.row(), t.col(), t.value())) return "assembly: a triplet joins nodes of no common element";
    }
    return "";
}
