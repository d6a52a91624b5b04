#include "system/explain_failed_solve.h"

#include "input/dimension_of.h"
#include "io/exact_text.h"
#include "mesh/element_jacobian_determinant.h"

#include <cmath>
#include <cstdio>

namespace {

// Below this share of the mean element size an element makes the system
// too ill-conditioned for a residual of 1e-8.
constexpr double sliver_ratio = 1e-8;

}  // namespace

std::string likely_cause_of_failed_solve(input_tables const& t, int method, int solver)
{
    for (Eigen::Index e = 0; e < t.material.rows(); ++e)
        if (!(t.material(e, 0) > 0.0))
            return "element " + std::to_string(e) + " (material.txt line " + std::to_string(e + 1) +
                   ") has diffusivity " + exact_text(t.material(e, 0)) +
                   ", which makes the system singular or indefinite; diffusivities must be positive";

    int const dim = dimension_of(static_cast<int>(t.general(0, 0)));
    // A running mean: a sum of |det J| near the top of double's range would
    // overflow and make every element look thin against it.
    double mean = 0.0, smallest = INFINITY, first_det = 0.0;
    Eigen::Index thinnest = 0;
    for (Eigen::Index e = 0; e < t.connectivity.rows(); ++e) {
        double const det = element_jacobian_determinant(t.coordinates, t.connectivity, e, dim);
        if (e == 0) first_det = det;
        mean += (std::fabs(det) - mean) / static_cast<double>(e + 1);
        if (std::fabs(det) < smallest) smallest = std::fabs(det), thinnest = e;
    }
    if (smallest < sliver_ratio * mean) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.1e", smallest / mean);
        return "element " + std::to_string(thinnest) + " (connectivity.txt line " + std::to_string(thinnest + 1) +
               ") is a sliver: its |det J| is " + ratio + " times the mean, which makes the system ill-conditioned";
    }

    bool const lagrange = method != 2;  // other numbers fall back to the Lagrange method
    if (lagrange && (solver == 1 || solver == 2 || solver == 5 || solver == 6))
        return "the Lagrange method (1) makes an indefinite saddle-point system, which solver " +
               std::to_string(solver) + " is not made for: use row substitution (2)";
    // The determinant's rows are p_i - p_last: counter-clockwise triangles
    // give det J > 0, and tetrahedra with (p1-p0).((p2-p0)x(p3-p0)) > 0 give
    // det J < 0 (an odd permutation of their corners). The element matrices
    // carry the sign of det J, so in either dimension det J < 0 makes the
    // system negative definite.
    bool const negative = first_det < 0.0;
    if (solver == 6 && negative)
        return std::string("Cholesky LLT (6) needs a positive definite matrix, and this mesh's element orientation "
                           "makes it negative definite: use Cholesky LDLT (5) or conjugate gradient (1)");
    if (solver >= 1 && solver <= 4)
        return "the iterative solver did not reach its tolerance on this system: use row substitution (2) with "
               "Cholesky LDLT (5)";
    return "the system is ill-conditioned; check the mesh and the values of the input tables";
}
