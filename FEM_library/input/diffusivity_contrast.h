// The diffusivity contrast of a mesh (largest over smallest positive element
// diffusivity) and the warning that it is beyond what the chosen solver
// answers to 1e-6. Past some contrast every solver, the factorisations
// included, passes the residual check with a measurably wrong answer
// (bench/CONTRAST.md); the console program and poisson-mpi both warn by this
// one rule.
#pragma once

#include <Eigen/Dense>
#include <limits>
#include <string>

// Grows one diffusivity at a time, so that ranks can each fold their slice
// and reduce the two ends (smallest by MIN, largest by MAX).
struct diffusivity_range {
    double smallest = std::numeric_limits<double>::infinity();  // over D > 0 only
    double largest = 0.0;
    void include(double diffusivity);
    // 1 when no diffusivity is positive (the non-positive ones have their own warning).
    double contrast() const;
};

diffusivity_range diffusivity_range_of(Eigen::MatrixXd const& material);

// The largest contrast at which a solve still agrees with the exact
// solution to 1e-6, and the same for the factorisation the warning advises.
struct contrast_limits {
    double solver;
    double direct;
};

// A console solver by its menu number (others fall back to 1, as the solve does).
contrast_limits console_contrast_limits(int solver);
// poisson-mpi: an iterative solve (CG with multigrid or Jacobi) or a direct one (-ksp_type preonly).
contrast_limits parallel_contrast_limits(bool direct);

// One line for standard error, or "" when contrast <= limits.solver.
// `solver` names the solve ("conjugate gradient (1)"), `direct` how to ask
// for the factorisation, advised while the contrast is within its limit.
std::string contrast_warning(double contrast, contrast_limits limits, std::string const& solver,
                             std::string const& direct);

// The menu's name of a console solver ("conjugate gradient (1)"; others fall back to 1).
std::string console_solver_name(int solver);

// The console program's warning for the menu's solver number.
std::string console_contrast_warning(Eigen::MatrixXd const& material, int solver);
