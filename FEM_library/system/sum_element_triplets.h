// Sums the triplet list of a global assembly into a compressed sparse
// matrix. The result is exactly what setFromTriplets gives (sorted, every
// element pair stored, duplicates summed in list order), but the pattern is
// built from the element node lists, so the list is never copied: the
// library's way holds a second, transposed copy of every triplet, which at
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

// Every triplet must join two nodes of one block (node ids in [0, n)); the
// order of the list is free. Returns "", or the reason when a block node or
// a triplet does not fit, rather than storing it in the wrong place.
std::string sum_element_triplets(std::vector<Eigen::Triplet<double>> const& triplets, element_blocks const& blocks,
                                 int n, Eigen::SparseMatrix<double>& matrix);
