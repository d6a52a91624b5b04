// Summing the assembly's triplet list into the sparse matrix: the same bits
// and pattern as the library's setFromTriplets, whatever the list order, and
// a refusal for triplets outside every element.
#include "system/sum_element_triplets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace {

// Four overlapping blocks on 6 nodes (one node in no block), with every
// pair of each block listed once per block: shared pairs get several terms.
element_blocks four_blocks()
{
    element_blocks blocks;
    for (std::vector<int> const& nodes : std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 3}, {3, 4, 1}, {4, 3, 1, 2}}) {
        blocks.nodes.insert(blocks.nodes.end(), nodes.begin(), nodes.end());
        blocks.start.push_back(blocks.nodes.size());
    }
    return blocks;
}

// Values whose sums depend on the order of addition, and signed zeros.
std::vector<Eigen::Triplet<double>> triplets_of(element_blocks const& blocks, std::mt19937& random)
{
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    std::vector<Eigen::Triplet<double>> triplets;
    for (std::size_t e = 0; e + 1 < blocks.start.size(); ++e)
        for (std::size_t j = blocks.start[e]; j < blocks.start[e + 1]; ++j)
            for (std::size_t k = blocks.start[e]; k < blocks.start[e + 1]; ++k) {
                double v = value(random) * (random() % 2 ? 1e-17 : 1.0);
                if (random() % 7 == 0) v = random() % 2 ? -0.0 : 0.0;
                triplets.emplace_back(blocks.nodes[j], blocks.nodes[k], v);
            }
    return triplets;
}

void expect_same_bits(Eigen::SparseMatrix<double> const& a, Eigen::SparseMatrix<double> const& b)
{
    ASSERT_TRUE(a.isCompressed());
    ASSERT_EQ(a.rows(), b.rows());
    ASSERT_EQ(a.nonZeros(), b.nonZeros());
    for (Eigen::Index c = 0; c <= a.outerSize(); ++c) ASSERT_EQ(a.outerIndexPtr()[c], b.outerIndexPtr()[c]);
    for (Eigen::Index k = 0; k < a.nonZeros(); ++k) {
        ASSERT_EQ(a.innerIndexPtr()[k], b.innerIndexPtr()[k]);
        ASSERT_EQ(std::signbit(a.valuePtr()[k]), std::signbit(b.valuePtr()[k])) << "entry " << k;
        ASSERT_EQ(a.valuePtr()[k], b.valuePtr()[k]) << "entry " << k;
    }
}

}  // namespace

TEST(SumElementTriplets, GivesTheLibrarySumsBitForBitInAnyListOrder)
{
    element_blocks const blocks = four_blocks();
    std::mt19937 random(7);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<Eigen::Triplet<double>> triplets = triplets_of(blocks, random);
        if (trial % 2 == 1) std::shuffle(triplets.begin(), triplets.end(), random);
        Eigen::SparseMatrix<double> expected(6, 6), summed;
        expected.setFromTriplets(triplets.begin(), triplets.end());
        sum_element_triplets(triplets, blocks, 6, summed);
        expect_same_bits(summed, expected);
    }
}

TEST(SumElementTriplets, EmptyMeshGivesAnEmptyMatrixOfTheNodeCount)
{
    Eigen::SparseMatrix<double> summed;
    sum_element_triplets({}, element_blocks{}, 3, summed);
    EXPECT_EQ(summed.rows(), 3);
    EXPECT_EQ(summed.cols(), 3);
    EXPECT_EQ(summed.nonZeros(), 0);
}

TEST(SumElementTriplets, RefusesTripletsAndNodesOutsideTheElements)
{
    element_blocks const blocks = four_blocks();
    Eigen::SparseMatrix<double> summed;
    // Nodes 0 and 4 share no block; node 5 is in none; 6 is not a node.
    for (auto const& stray :
         {Eigen::Triplet<double>(0, 4, 1.0), Eigen::Triplet<double>(5, 5, 1.0), Eigen::Triplet<double>(1, 6, 1.0)})
        EXPECT_NE(sum_element_triplets({stray}, blocks, 6, summed), "");
    EXPECT_NE(sum_element_triplets({}, blocks, 4, summed), "");  // block node 4 of 4 nodes
}
