// One run of the solver as a list of named steps, from the tables of a
// folder to results.vtk: the console program runs one step per stage, and
// the benchmark and fuzz harnesses call the same steps. It owns every object
// of the run. A step returns "" or the reason the run cannot go on; nothing
// here prints.
#pragma once

#include "input/check_input.h"
#include "io/input_tables.h"
#include "mesh/general_element_class.h"
#include "mesh/line_neumann_bc_class.h"
#include "mesh/line_robin_bc_class.h"
#include "mesh/node_class.h"
#include "mesh/surf_tri_neumann_bc_class.h"
#include "mesh/surf_tri_robin_bc_class.h"
#include "output/export_vtk_class.h"
#include "system/solver_class.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class poisson_pipeline {
public:
    poisson_pipeline();
    ~poisson_pipeline();
    poisson_pipeline(poisson_pipeline const&) = delete;
    poisson_pipeline& operator=(poisson_pipeline const&) = delete;

    // Reads the eight tables; their problems are judged by check().
    void import_tables(std::string const& folder);
    // Or takes tables read elsewhere (the fuzz harness parses them from bytes).
    void import_tables(input_tables tables);
    // Whether the tables can be solved; on success the input warnings are
    // ready (input_warnings()).
    std::string check();
    // The node list, the Neumann and convection record lists, the elements, the solver and
    // the exporter, sized by the checked counts.
    void create_objects();
    void populate_nodes();
    // Edge (face) records: Neumann, then convection.
    std::string populate_line_records();
    std::string populate_surface_records();
    void populate_elements();
    std::string compute_local_systems();
    std::string assemble();
    // The Neumann loads and the convection terms.
    std::string apply_neumann();
    // Prints nothing: a menu number out of range leaves its notice in notice().
    std::string apply_dirichlet(int method);
    void solve(int solver);
    void transfer_solution();
    std::string export_results(std::string const& folder);
    // The teardown; the destructor does it too.
    void release_elements();

    input_tables const& tables() const { return input; }
    announced_counts const& counts() const { return announced; }
    // 2 or 3 once check() passed.
    int dimension() const;
    // The sign of the elements' Jacobian determinants, once check() passed.
    int orientation() const { return verdict.orientation; }
    std::vector<std::string> const& input_warnings() const { return warnings; }
    std::vector<general_element_class*> const& elements() const { return element_list; }
    std::vector<node_class> const& nodes() const { return node_list; }
    solver_class const& solver() const { return *system; }
    // The transcript's notice of the last Dirichlet or solve step, or "".
    std::string const& notice() const;
    int iterations() const { return iteration_count; }
    double estimated_error() const { return error_estimate; }
    // "" when the solution passed the residual check, else one line with
    // what went wrong and its likely cause.
    std::string const& solve_warning() const { return untrusted; }

    // Heap bytes the object stages and the assembly will take, for a caller
    // that prepares memory; and both together with the nodes' system, for a
    // report when memory runs out (from general.txt's counts alone).
    std::size_t object_bytes() const;
    std::size_t assembly_bytes() const;
    static double bytes_needed(announced_counts const& counts);

private:
    input_tables input;
    announced_counts announced{};
    input_verdict verdict;
    std::vector<std::string> warnings;
    std::vector<node_class> node_list;
    std::vector<line_neumann_bc_class> line_records;
    std::vector<surf_tri_neumann_bc_class> surface_records;
    std::vector<line_robin_bc_class> line_convection;
    std::vector<surf_tri_robin_bc_class> surface_convection;
    std::vector<general_element_class*> element_list;  // owned; the kind's objects on the heap
    std::unique_ptr<solver_class> system;
    std::unique_ptr<export_vtk_class> exporter;
    int method_used = 0;
    int iteration_count = 0;
    double error_estimate = 0.0;
    std::string untrusted;
};
