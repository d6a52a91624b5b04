// The global linear system of a run: the sparse stiffness matrix, the
// right-hand side and the solution, with the operations that assemble,
// load, constrain and solve it.
#pragma once

#include "general_element_class.h"
#include "line_neumann_bc_class.h"
#include "surf_tri_neumann_bc_class.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <string>
#include <vector>

class solver_class {
public:
    solver_class();
    ~solver_class();
    solver_class(solver_class const&) = delete;
    solver_class& operator=(solver_class const&) = delete;

    void assembly_global_K_and_f(std::vector<general_element_class*>& elements, int const& n);
    void apply_line_neumann_bc(std::vector<line_neumann_bc_class>& records, int const& count);
    void apply_surf_neumann_bc(std::vector<surf_tri_neumann_bc_class>& records, int const& count);

    void apply_dirichlet_bc(Eigen::MatrixXd const& table, int const& n, int const& method);
    void apply_dirichlet_bc_lagrange(Eigen::MatrixXd const& table, int const& n);
    void apply_dirichlet_bc_row_substitution(Eigen::MatrixXd const& table, int const& n);

    void solve_linear_system(int const& method, int& iterations, double& error);

    Eigen::MatrixXd get_solution() const;
    Eigen::SparseMatrix<double> get_global_K() const;
    Eigen::MatrixXd get_global_f() const;
    // False when summing or constraining drove an entry of K or f out of range.
    bool system_is_finite() const;
    // "" when the last solve is trustworthy, else one line for standard error.
    std::string get_solve_warning() const;

private:
    Eigen::SparseMatrix<double> global_K;
    Eigen::MatrixXd global_f;
    Eigen::MatrixXd solution;
    std::string solve_warning;
};
