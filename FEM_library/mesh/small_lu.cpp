/*
 * Factors a small matrix and derives its determinant and inverse from the factors. The factoring
 * comes first and fills one struct, which the other two functions only read. The determinant takes
 * the diagonal and the swap parity, the inverse both triangles and the row order.
 */
#include "mesh/small_lu.h"

#include <cmath>
#include <utility>

small_lu factor_small(small_matrix matrix)
{
    small_lu f;
    f.lu = std::move(matrix);
    small_matrix& lu = f.lu;
    int const d = static_cast<int>(lu.rows());
    for (int k = 0; k < d; ++k) {
        int pivot = k;
        for (int i = k + 1; i < d; ++i)
            if (std::abs(lu(i, k)) > std::abs(lu(pivot, k))) pivot = i;
        // A zero pivot means the column is zero from row k down, so its multipliers are already
        // zero and the zero left on the diagonal makes the determinant 0.
        if (lu(pivot, k) != 0.0) {
            if (pivot != k) {
                lu.row(k).swap(lu.row(pivot));
                std::swap(f.permutation[k], f.permutation[pivot]);
                f.odd = !f.odd;
            }
            for (int i = k + 1; i < d; ++i) lu(i, k) /= lu(k, k);
        }
        for (int i = k + 1; i < d; ++i)
            for (int j = k + 1; j < d; ++j) lu(i, j) -= lu(i, k) * lu(k, j);
    }
    return f;
}

double determinant_of(small_lu const& f)
{
    int const d = static_cast<int>(f.lu.rows());
    double product = f.lu(0, 0);
    for (int k = 1; k < d; ++k) product *= f.lu(k, k);
    return f.odd ? -product : product;
}

small_matrix inverse_of(small_lu const& f)
{
    small_matrix const& lu = f.lu;
    int const d = static_cast<int>(lu.rows());
    small_matrix inverse(d, d);
    for (int column = 0; column < d; ++column) {
        double x[3];
        // Column of the permuted identity: permutation[i] is the original row now at i, so with
        // {1, 0, 2} column 0 starts as (0, 1, 0).
        for (int i = 0; i < d; ++i) x[i] = f.permutation[i] == column ? 1.0 : 0.0;
        for (int i = 0; i < d; ++i)  // forward substitution with the unit lower factor, column by column
            for (int r = i + 1; r < d; ++r) x[r] -= x[i] * lu(r, i);
        for (int i = d - 1; i >= 0; --i) {  // back substitution with the upper factor, column by column
            x[i] *= 1.0 / lu(i, i);
            for (int r = 0; r < i; ++r) x[r] -= x[i] * lu(r, i);
        }
        for (int i = 0; i < d; ++i) inverse(i, column) = x[i];
    }
    return inverse;
}
