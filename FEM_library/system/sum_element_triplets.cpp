#include "system/sum_element_triplets.h"

#include <algorithm>

namespace {

using storage_index = Eigen::SparseMatrix<double>::StorageIndex;

// For every node, the blocks it belongs to (compressed lists).
bool blocks_of_nodes(element_blocks const& blocks, int n, std::vector<std::size_t>& first, std::vector<int>& list)
{
    first.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int node : blocks.nodes) {
        if (node < 0 || node >= n) return false;
        ++first[static_cast<std::size_t>(node) + 1];
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) first[i + 1] += first[i];
    list.resize(blocks.nodes.size());
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t e = 0; e + 1 < blocks.start.size(); ++e)
        for (std::size_t k = blocks.start[e]; k < blocks.start[e + 1]; ++k)
            list[next[static_cast<std::size_t>(blocks.nodes[k])]++] = static_cast<int>(e);
    return true;
}

// Visits the distinct nodes that share a block with `column`.
template <class visit>
void for_each_neighbour(int column, element_blocks const& blocks, std::vector<std::size_t> const& first,
                        std::vector<int> const& list, std::vector<int>& mark, visit&& f)
{
    for (std::size_t b = first[static_cast<std::size_t>(column)]; b < first[static_cast<std::size_t>(column) + 1];
         ++b) {
        auto const e = static_cast<std::size_t>(list[b]);
        for (std::size_t k = blocks.start[e]; k < blocks.start[e + 1]; ++k) {
            int const row = blocks.nodes[k];
            if (mark[static_cast<std::size_t>(row)] == column) continue;
            mark[static_cast<std::size_t>(row)] = column;
            f(row);
        }
    }
}

}  // namespace

std::string element_pattern(element_blocks const& blocks, int n, Eigen::SparseMatrix<double>& matrix)
{
    matrix.resize(n, n);
    std::vector<std::size_t> first;
    std::vector<int> list;
    if (!blocks_of_nodes(blocks, n, first, list)) return "assembly: an element node is not a node of the system";

    // Column by column: count, then fill and sort.
    std::vector<int> mark(static_cast<std::size_t>(n), -1);
    storage_index* const outer = matrix.outerIndexPtr();
    outer[0] = 0;
    for (int column = 0; column < n; ++column) {
        storage_index count = 0;
        for_each_neighbour(column, blocks, first, list, mark, [&](int) { ++count; });
        outer[column + 1] = outer[column] + count;
    }
    matrix.resizeNonZeros(outer[n]);
    storage_index* const inner = matrix.innerIndexPtr();
    std::fill(mark.begin(), mark.end(), -1);
    for (int column = 0; column < n; ++column) {
        storage_index* slot = inner + outer[column];
        for_each_neighbour(column, blocks, first, list, mark, [&](int row) { *slot++ = row; });
        std::sort(inner + outer[column], slot);
    }
    return "";
}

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
    storage_index const* const at = std::lower_bound(begin, end, row);
    if (at == end || *at != row) return false;
    auto const k = static_cast<std::size_t>(at - inner);
    double* const values = matrix.valuePtr();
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
