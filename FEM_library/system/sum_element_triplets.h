// Sums element contributions into a compressed sparse matrix. The result is
// exactly what setFromTriplets gives on the list of every element's
// triplets (sorted, every element pair stored, duplicates summed in list
// order), but the pattern is built from the element node lists and the
// values are added to it in list order, so no list needs to exist: the
// library's way holds the list and a second, transposed copy of it, which at
// a million nodes is hundreds of megabytes of fresh memory.
#pragma once

#include <Eigen/Sparse>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// The node lists of the elements, one after another: element e's nodes are
// nodes[start[e]] .. nodes[start[e + 1] - 1].
struct element_blocks {
    std::vector<int> nodes;
    std::vector<std::size_t> start{0};

    // What element_pattern reads of any list of blocks.
    std::size_t count() const { return start.size() - 1; }
    std::size_t size(std::size_t e) const { return start[e + 1] - start[e]; }
    int node(std::size_t e, std::size_t k) const { return nodes[start[e] + k]; }
};

// Resizes `matrix` to n x n holding every pair of nodes of one block, values
// unset. `blocks` is read where it is held (element_blocks, or the elements
// themselves): count(), size(e), node(e, k). Returns "", or the reason when
// a block node is not in [0, n).
template <class block_list>
std::string element_pattern(block_list const& blocks, int n, Eigen::SparseMatrix<double>& matrix);

// Adds values into a pattern from element_pattern: an entry's first value is
// stored as is and the later ones added to it, so every sum is bit for bit
// the library's for the same order of values.
class pattern_sums {
public:
    explicit pattern_sums(Eigen::SparseMatrix<double>& matrix);
    // False, storing nothing, when (row, column) is not in the pattern.
    bool add(int row, int column, double value);

private:
    Eigen::SparseMatrix<double>& matrix;
    std::vector<char> started;
};

// Every triplet must join two nodes of one block (node ids in [0, n)); the
// order of the list is free. Returns "", or the reason when a block node or
// a triplet does not fit, rather than storing it in the wrong place.
std::string sum_element_triplets(std::vector<Eigen::Triplet<double>> const& triplets, element_blocks const& blocks,
                                 int n, Eigen::SparseMatrix<double>& matrix);

namespace element_pattern_detail {

using storage_index = Eigen::SparseMatrix<double>::StorageIndex;

// For every node, the blocks it belongs to (compressed lists).
template <class block_list>
bool blocks_of_nodes(block_list const& blocks, int n, std::vector<std::size_t>& first, std::vector<int>& list)
{
    first.assign(static_cast<std::size_t>(n) + 1, 0);
    std::size_t total = 0;
    for (std::size_t e = 0; e < blocks.count(); ++e)
        for (std::size_t k = 0; k < blocks.size(e); ++k, ++total) {
            int const node = blocks.node(e, k);
            if (node < 0 || node >= n) return false;
            ++first[static_cast<std::size_t>(node) + 1];
        }
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) first[i + 1] += first[i];
    list.resize(total);
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t e = 0; e < blocks.count(); ++e)
        for (std::size_t k = 0; k < blocks.size(e); ++k)
            list[next[static_cast<std::size_t>(blocks.node(e, k))]++] = static_cast<int>(e);
    return true;
}

// Visits the distinct nodes that share a block with `column`.
template <class block_list, class visit>
void for_each_neighbour(int column, block_list const& blocks, std::vector<std::size_t> const& first,
                        std::vector<int> const& list, std::vector<int>& mark, visit&& f)
{
    for (std::size_t b = first[static_cast<std::size_t>(column)]; b < first[static_cast<std::size_t>(column) + 1];
         ++b) {
        auto const e = static_cast<std::size_t>(list[b]);
        for (std::size_t k = 0; k < blocks.size(e); ++k) {
            int const row = blocks.node(e, k);
            if (mark[static_cast<std::size_t>(row)] == column) continue;
            mark[static_cast<std::size_t>(row)] = column;
            f(row);
        }
    }
}

}  // namespace element_pattern_detail

template <class block_list>
std::string element_pattern(block_list const& blocks, int n, Eigen::SparseMatrix<double>& matrix)
{
    using namespace element_pattern_detail;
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
