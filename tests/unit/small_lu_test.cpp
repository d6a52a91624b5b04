// The written-out LU of element Jacobians against the library's
// PartialPivLU: the same determinant and inverse to the last bit, pivot ties
// and zero pivots included, since element matrices and the input check's
// degeneracy and orientation verdicts rest on them.
#include "mesh/small_lu.h"

#include <gtest/gtest.h>

#include <Eigen/LU>
#include <cmath>
#include <random>

namespace {

bool same_bits(double a, double b) { return std::signbit(a) == std::signbit(b) && (a == b || (a != a && b != b)); }

}  // namespace

TEST(SmallLu, DeterminantAndInverseEqualTheLibrarysBitForBit)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<small_matrix> cases;
    for (int d = 1; d <= 3; ++d)
        for (int trial = 0; trial < 2000; ++trial) {
            small_matrix m(d, d);
            for (int i = 0; i < d; ++i)
                for (int j = 0; j < d; ++j)
                    m(i, j) = value(random) * std::pow(10.0, static_cast<int>(random() % 7) - 3);
            cases.push_back(m);
        }
    small_matrix tie(3, 3), singular(3, 3), zero_column(2, 2);
    tie << 1, 2, 3, -1, 5, 6, 1, 8, 10;         // equal pivot candidates: the first one wins
    singular << 1, 2, 3, 2, 4, 6, 0.5, 1, 1.5;  // rank one
    zero_column << 0, 1, 0, 2;                  // no pivot in the first column
    cases.insert(cases.end(), {tie, singular, zero_column});
    for (small_matrix const& m : cases) {
        Eigen::PartialPivLU<small_matrix> const reference(m);
        small_lu const factors = factor_small(m);
        ASSERT_TRUE(same_bits(determinant_of(factors), reference.determinant())) << m;
        // Eigen's LU gives the same bits whatever the matrix's size bound.
        Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, 3, 3> const m3 = m;
        ASSERT_TRUE(same_bits(determinant_of(factors), m3.partialPivLu().determinant())) << m;
        if (reference.determinant() == 0.0) continue;  // the inverse means nothing there
        small_matrix const inverse = inverse_of(factors), expected = reference.inverse();
        for (Eigen::Index i = 0; i < m.rows(); ++i)
            for (Eigen::Index j = 0; j < m.cols(); ++j) ASSERT_TRUE(same_bits(inverse(i, j), expected(i, j))) << m;
    }
}
