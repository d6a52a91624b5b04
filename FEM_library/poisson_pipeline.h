// One run of the solver as an ordered list of named steps, from the tables
// of a folder to results.vtk. The pipeline owns the list and every object of
// the run; run() goes through the steps in order and hands each to a hook,
// which decides what happens around it (the console program times it as a
// stage and prints its line, the benchmark times it, the fuzz harness checks
// the system). A step returns what its caller reports; nothing here prints.
#pragma once

#include "input/check_input.h"
#include "input/conductivity_curves.h"
#include "input/linear_only_terms.h"
#include "input/radiation_records.h"
#include "io/input_table_registry.h"
#include "io/input_tables.h"
#include "mesh/boundary_role.h"
#include "mesh/element_kind.h"
#include "mesh/general_element_class.h"
#include "mesh/line_neumann_bc_class.h"
#include "mesh/node_class.h"
#include "mesh/robin_bc_class.h"
#include "mesh/surf_tri_neumann_bc_class.h"
#include "output/export_vtk_class.h"
#include "system/newton_solve.h"
#include "system/solver_class.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class step_id {
    import_tables,
    check,
    create_objects,
    populate_nodes,
    populate_line_records,
    populate_surface_records,
    populate_elements,
    compute_local_systems,
    assemble,
    apply_neumann,
    apply_dirichlet,
    solve,
    transfer_solution,
    export_results
};

struct pipeline_step {
    step_id id;
    char const* message;  // the stage message the console reports it under
};

// What one step leaves for its caller to report.
struct step_result {
    std::string problem;  // "" or why the input cannot be processed: the run ends after this step
    std::string notice;   // the transcript's notice of a menu number out of range, printed inside the stage
    std::vector<std::string> warnings;  // lines for standard error; the run goes on
    bool trusted = true;                // false when the warnings say the results are not to be trusted
};

// The answers a run needs: the input folder, the constraint method and the solver.
struct run_choices {
    std::string folder;
    int method = 1;
    int solver = 1;
};

// How a run ended: "" or the problem of the step that ended it, and whether
// every step's results can be trusted.
struct run_outcome {
    std::string problem;
    bool trusted = true;
};

using step_work = std::function<step_result()>;
// Called once per step with the work of the step; must call `work` exactly
// once and return what it returned.
using step_hook = std::function<step_result(pipeline_step const& step, step_work const& work)>;

class poisson_pipeline {
public:
    poisson_pipeline();
    ~poisson_pipeline();
    poisson_pipeline(poisson_pipeline const&) = delete;
    poisson_pipeline& operator=(poisson_pipeline const&) = delete;

    // The steps in the order they run.
    static std::array<pipeline_step, 14> const& steps();

    // Runs the steps from `first` to `last` (inclusive) in order, each through
    // `hook`, and stops after the first that ends the run.
    run_outcome run(run_choices const& choices, step_hook const& hook, step_id first = step_id::import_tables,
                    step_id last = step_id::export_results);
    // One step by its id, as run() runs it; the members below are the steps
    // themselves.
    step_result run_step(step_id id, run_choices const& choices);

    // Reads the eight tables; their problems are judged by check().
    void import_tables(std::string const& folder);
    // Or takes tables read elsewhere (the fuzz harness parses them from bytes).
    void import_tables(input_tables tables);
    // Whether the tables can be solved; on success the warnings are the
    // input warnings.
    step_result check();
    // The node list, the Neumann and convection record lists, the elements, the solver and
    // the exporter, sized by the checked counts.
    void create_objects();
    void populate_nodes();
    // Edge (face) records: Neumann, then convection.
    std::string populate_line_records();
    std::string populate_surface_records();
    void populate_elements();
    // Every element's K and f, each summed into the global system at once.
    std::string compute_local_systems();
    // The check of the summed system.
    std::string assemble();
    // The Neumann loads and the convection terms.
    std::string apply_neumann();
    // The warning, if any: a node listed twice with different values.
    step_result apply_dirichlet(int method);
    // The warning, if any: the solution failed the residual check, with its
    // likely cause; the results are then not trusted.
    step_result solve(int solver);
    void transfer_solution();
    // The warning, if any: why results.vtk, solution.txt or results.h5 and
    // results.xdmf could not be written; the results are then not trusted.
    step_result export_results(std::string const& folder);
    // The teardown; the destructor does it too.
    void release_elements();

    input_tables const& tables() const { return input; }
    announced_counts const& counts() const { return announced; }
    // 2 or 3 once check() passed.
    int dimension() const;
    // The sign of the elements' Jacobian determinants, once check() passed.
    int orientation() const { return verdict.orientation; }
    std::vector<general_element_class*> const& elements() const { return element_list; }
    std::vector<node_class> const& nodes() const { return node_list; }
    solver_class const& solver() const { return *system; }
    int iterations() const { return iteration_count; }
    double estimated_error() const { return error_estimate; }

    // Heap bytes the object stages and the assembly will take, for a caller
    // that prepares memory; and both together with the nodes' system, for a
    // report when memory runs out (from general.txt's counts alone).
    std::size_t object_bytes() const;
    std::size_t assembly_bytes() const;
    static double bytes_needed(announced_counts const& counts);

private:
    // results.h5 and results.xdmf: the temperature and the element fluxes.
    std::string export_flux_field(std::string const& folder) const;
    bool nonlinear() const { return !curves.empty() || !radiation.empty(); }
    // Linear triangles or tetrahedra (Newton's terms are P1).
    bool linear_elements() const
    {
        element_kind const* kind = element_kind_of(announced.element_type);
        return kind != nullptr && nonlinear_terms_supported(*kind);
    }
    // The radiation records linearised about the starting temperature, as
    // convection terms of the linear problem; and the facets for Newton.
    std::string apply_linearised_radiation();
    // The value the curve elements start from: the mean Dirichlet value (or
    // ambient value of the convection records; 0 without either).
    double starting_temperature() const;
    // Newton's method from the linear solution; its lines and verdict.
    step_result solve_nonlinear();
    std::string populate_boundary_records(int dim);
    // Calls visit(table, records) for each boundary table of the registry
    // (io/input_table_registry.h), in its order, with the list of its
    // records: the Neumann records in their own classes, the others as
    // records of their table's role.
    template <class visit_type>
    void for_each_boundary_list(visit_type&& visit)
    {
        std::size_t other = 0;
        for (input_table const& table : input_table_registry()) {
            // Radiation's terms depend on u: applied by Newton's steps, not as records.
            if (!table.is_boundary() || !boundary_role_of(table).linear()) continue;
            if (table.role != table_role::flux)
                visit(table, role_records[other++]);
            else if (table.boundary_dim == 2)
                visit(table, line_records);
            else
                visit(table, surface_records);
        }
    }

    input_tables input;
    announced_counts announced{};
    input_verdict verdict;
    std::vector<node_class> node_list;
    std::vector<line_neumann_bc_class> line_records;
    std::vector<surf_tri_neumann_bc_class> surface_records;
    // One list per boundary table of another role than flux (convection), in
    // the registry's order.
    std::vector<std::vector<robin_bc_class>> role_records;
    // The element objects side by side, each its kind's object_size bytes
    // (new[] of bytes aligns for any object).
    std::unique_ptr<unsigned char[]> element_storage;
    std::vector<general_element_class*> element_list;  // the objects in element_storage, owned
    std::unique_ptr<solver_class> system;
    std::unique_ptr<export_vtk_class> exporter;
    // Temperature-dependent diffusivities, and what Newton's method needs:
    // the system before the Dirichlet conditions, each element's D in it,
    // and the field it converged to.
    conductivity_curves curves;
    input_table const* radiation_table = nullptr;  // of the mesh's kind, when it holds records
    std::vector<radiation_record> radiation;
    newton_radiation radiation_facets;
    std::string folder_read;  // where the tables came from
    Eigen::SparseMatrix<double> K_lin;
    Eigen::VectorXd f_lin, newton_u;
    std::vector<double> D_lin;
    int method_used = 0;
    std::string solve_failure;  // the solve's warning when it failed its checks, for the result stamp
    int iteration_count = 0;
    double error_estimate = 0.0;
};
