// Sums element contributions into a compressed sparse matrix. The result is
// exactly what setFromTriplets gives on the list of every element's
// triplets (sorted, every element pair stored, duplicates summed in list
// order), but the pattern is built from the element node lists and the
// values are added to it in list order, so no list needs to exist: the
// library's way holds the list and a second, transposed copy of it, which at
// a million nodes is hundreds of megabytes of fresh memory.
#pragma once

#include <Eigen/Sparse>
#include <cstddef>
#include <string>
#include <vector>

// The node lists of the elements, one after another: element e's nodes are
// nodes[start[e]] .. nodes[start[e + 1] - 1].
struct element_blocks {
    std::vector<int> nodes;
    std::vector<std::size_t> start{0};
};

// Resizes `matrix` to n x n holding every pair of nodes of one block, values
// unset. Returns "", or the reason when a block node is not in [0, n).
std::string element_pattern(element_blocks const& blocks, int n, Eigen::SparseMatrix<double>& matrix);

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
