// The global linear system of a run: the sparse stiffness matrix, the
// right-hand side and the solution, with the operations that assemble,
// load, constrain and solve it.
#pragma once

#include "mesh/general_element_class.h"
#include "mesh/line_neumann_bc_class.h"
#include "mesh/robin_bc_class.h"
#include "mesh/surf_tri_neumann_bc_class.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What a constraining or solving call leaves for its caller to report.
struct solver_step_report {
    // The transcript's notice of a menu number out of range ("\nConstraint
    // type selection not valid, ..."), printed inside the stage line; or "".
    std::string notice;
    // "" or one line for standard error: Dirichlet listings that disagree, or
    // a solve that is not to be trusted.
    std::string warning;
};

class solver_class {
public:
    solver_class();
    ~solver_class();
    solver_class(solver_class const&) = delete;
    solver_class& operator=(solver_class const&) = delete;

    // "" after an assembly that fitted the elements together, else why not.
    std::string assembly_global_K_and_f(std::vector<general_element_class*> const& elements, int n);
    // The same for elements whose K and f are made just in time: `prepare(e)`
    // runs on element e right before its K and f are read (a reason it
    // returns ends the assembly with it), `done(e)` right after, so that no
    // more than one element need hold them at once.
    std::string assembly_global_K_and_f(std::vector<general_element_class*> const& elements, int n,
                                        std::function<std::string(std::size_t)> const& prepare,
                                        std::function<void(std::size_t)> const& done);
    // Records 0 .. count-1 of any boundary kind: each record's matrix (a
    // convection record's boundary mass matrix) into K, its load into f.
    template <class record_type>
    void apply_boundary_records(std::vector<record_type> const& records, int count);
    // The Neumann records, by the names of their kinds.
    void apply_line_neumann_bc(std::vector<line_neumann_bc_class> const& records, int count);
    void apply_surf_neumann_bc(std::vector<surf_tri_neumann_bc_class> const& records, int count);

    // The two methods return "" or the line naming a node the table lists
    // twice with different values.
    solver_step_report apply_dirichlet_bc(Eigen::MatrixXd const& table, int n, int method);
    std::string apply_dirichlet_bc_lagrange(Eigen::MatrixXd const& table, int n);
    std::string apply_dirichlet_bc_row_substitution(Eigen::MatrixXd const& table, int n);

    solver_step_report solve_linear_system(int method, int& iterations, double& error);

    Eigen::MatrixXd const& get_solution() const;
    Eigen::SparseMatrix<double> const& get_global_K() const;
    Eigen::MatrixXd const& get_global_f() const;
    // False when summing or constraining drove an entry of K or f out of range.
    bool system_is_finite() const;

private:
    // A Neumann record adds no matrix; a convection record's entry (j, k).
    void add_record_matrix(general_neumann_bc_class const&, int, int, int) {}
    void add_record_matrix(robin_bc_class const& record, int j, int k, int row)
    {
        global_K.coeffRef(row, static_cast<int>(record.get_nodes()(0, k))) += record.get_matrix_contribution()(j, k);
    }

    Eigen::SparseMatrix<double> global_K;
    Eigen::MatrixXd global_f;
    Eigen::MatrixXd solution;
};

// The nodes of a boundary record are nodes of one element, so their matrix
// entries are already stored; coeffRef finds them (and inserts one for a
// record off the mesh, which input_warnings reported).
template <class record_type>
void solver_class::apply_boundary_records(std::vector<record_type> const& records, int count)
{
    for (int i = 0; i < count; ++i) {
        record_type const& record = records[static_cast<std::size_t>(i)];
        Eigen::MatrixXd const& nodes = record.get_nodes();
        auto const p = static_cast<int>(nodes.cols());
        for (int j = 0; j < p; ++j) {
            int const row = static_cast<int>(nodes(0, j));
            for (int k = 0; k < p; ++k) add_record_matrix(record, j, k, row);
            global_f(row, 0) += record.get_nodal_contribution()(0, j);
        }
    }
}
