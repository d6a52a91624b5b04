// The global linear system of a run: the sparse stiffness matrix, the
// right-hand side and the solution, with the operations that assemble,
// load, constrain and solve it.
#pragma once

#include "mesh/general_element_class.h"
#include "mesh/line_neumann_bc_class.h"
#include "mesh/line_robin_bc_class.h"
#include "mesh/surf_tri_neumann_bc_class.h"
#include "mesh/surf_tri_robin_bc_class.h"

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

    void assembly_global_K_and_f(std::vector<general_element_class*> const& elements, int n);
    void apply_line_neumann_bc(std::vector<line_neumann_bc_class> const& records, int count);
    void apply_surf_neumann_bc(std::vector<surf_tri_neumann_bc_class> const& records, int count);
    // Convection: each record's boundary mass matrix into K, its load into f.
    void apply_line_robin_bc(std::vector<line_robin_bc_class> const& records);
    void apply_surf_robin_bc(std::vector<surf_tri_robin_bc_class> const& records);

    void apply_dirichlet_bc(Eigen::MatrixXd const& table, int n, int method);
    void apply_dirichlet_bc_lagrange(Eigen::MatrixXd const& table, int n);
    void apply_dirichlet_bc_row_substitution(Eigen::MatrixXd const& table, int n);

    void solve_linear_system(int method, int& iterations, double& error);

    Eigen::MatrixXd const& get_solution() const;
    Eigen::SparseMatrix<double> const& get_global_K() const;
    Eigen::MatrixXd const& get_global_f() const;
    // False when summing or constraining drove an entry of K or f out of range.
    bool system_is_finite() const;
    // "" after an assembly that fitted the elements together, else why not.
    std::string const& get_assembly_problem() const;
    // The transcript's notice of the last Dirichlet or solve call for a menu
    // number out of range ("\nConstraint type selection not valid, ..."),
    // else "". The caller prints it inside the stage.
    std::string const& get_notice() const;
    // "" when the Dirichlet table lists no node twice with different values,
    // else one line for standard error.
    std::string const& get_dirichlet_warning() const;
    // "" when the last solve is trustworthy, else one line for standard error.
    std::string const& get_solve_warning() const;

private:
    Eigen::SparseMatrix<double> global_K;
    Eigen::MatrixXd global_f;
    Eigen::MatrixXd solution;
    std::string assembly_problem;
    std::string notice;
    std::string dirichlet_warning;
    std::string solve_warning;
};
