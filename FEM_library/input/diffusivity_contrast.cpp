#include "input/diffusivity_contrast.h"

#include <cstdio>

namespace {

// bench/contrast.py on two layered squares of 16 x 16 cells (row
// substitution; poisson-mpi at 2 ranks): a decade below the first contrast
// at which a solve that passed its residual check was off the 60-digit
// solution by more than 1e-6. The iterative limit of poisson-mpi is that of
// multigrid, the lower of its two preconditioners; its direct one is MUMPS's
// LU. Finer meshes are worse conditioned, so these are not conservative for
// them.
constexpr double console_limits[] = {1e9, 1e9, 1e9, 1e7, 1e9, 1e8};
constexpr double ldlt_limit = console_limits[4];
constexpr double parallel_iterative_limit = 1e6;
constexpr double parallel_direct_limit = 1e9;

char const* const console_names[] = {"conjugate gradient (1)", "conjugate gradient (2)",
                                     "BiCGSTAB (3)",           "least-squares conjugate gradient (4)",
                                     "Cholesky LDLT (5)",      "Cholesky LLT (6)"};

int console_solver_used(int solver) { return solver >= 1 && solver <= 6 ? solver : 1; }

}  // namespace

void diffusivity_range::include(double diffusivity)
{
    if (!(diffusivity > 0.0)) return;
    if (diffusivity < smallest) smallest = diffusivity;
    if (diffusivity > largest) largest = diffusivity;
}

double diffusivity_range::contrast() const { return largest > 0.0 ? largest / smallest : 1.0; }

diffusivity_range diffusivity_range_of(Eigen::MatrixXd const& material)
{
    diffusivity_range range;
    for (Eigen::Index e = 0; e < material.rows(); ++e) range.include(material(e, 0));
    return range;
}

contrast_limits console_contrast_limits(int solver)
{
    return {console_limits[console_solver_used(solver) - 1], ldlt_limit};
}

contrast_limits parallel_contrast_limits(bool direct)
{
    return {direct ? parallel_direct_limit : parallel_iterative_limit, parallel_direct_limit};
}

std::string contrast_warning(double contrast, contrast_limits limits, std::string const& solver,
                             std::string const& direct)
{
    if (!(contrast > limits.solver)) return "";
    // Past the factorisation's own limit, rounding at the size of the largest
    // diffusivity swamps the smallest ones whatever the solver.
    std::string const advice = contrast > limits.direct
                                   ? "no solver is accurate at this contrast, " + direct +
                                         " included: lower it (a region that conducts that much better can be "
                                         "held at a prescribed value instead)"
                                   : "use " + direct;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%.1e (above %.0e)", contrast, limits.solver);
    return "warning: material.txt: the diffusivities span a contrast of " + std::string(numbers) +
           " (largest over smallest positive), where " + solver +
           " can pass its residual check with a wrong answer: " + advice;
}

std::string console_solver_name(int solver) { return console_names[console_solver_used(solver) - 1]; }

std::string console_contrast_warning(Eigen::MatrixXd const& material, int solver)
{
    return contrast_warning(diffusivity_range_of(material).contrast(), console_contrast_limits(solver),
                            console_solver_name(solver), console_solver_name(5));
}
