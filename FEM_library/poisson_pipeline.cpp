#include "poisson_pipeline.h"

#include "input/dimension_of.h"
#include "input/input_warnings.h"
#include "io/input_table_registry.h"
#include "io/read_data.h"
#include "io/result_stamp.h"
#include "mesh/boundary_role.h"
#include "mesh/boundary_term_overflow.h"
#include "mesh/element_kind.h"
#include "mesh/p1_kernel.h"
#include "mesh/populate_mesh.h"
#include "output/element_flux.h"
#include "output/export_solution_text.h"
#include "output/export_xdmf.h"
#include "system/explain_failed_solve.h"
#include "system/newton_solve.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

// The first record whose `terms` overflowed, as a reason naming its table row.
template <class record_type>
std::string overflowing_record(std::vector<record_type> const& records, char const* file, char const* terms)
{
    for (std::size_t r = 0; r < records.size(); ++r)
        if (!records[r].has_finite_contribution())
            return record_overflow_problem(file, static_cast<long long>(r), terms);
    return "";
}

std::string overflowing_system(solver_class const& solver, char const* what)
{
    return solver.system_is_finite() ? "" : std::string(what) + " drive the global system beyond the range of double";
}

// A prototype record of `table`: the Neumann classes are their own kind;
// the others take their table's role.
template <class record_type>
record_type make_record(input_table const& table)
{
    if constexpr (std::is_same_v<record_type, robin_bc_class>)
        return robin_bc_class(boundary_role_of(table));
    else
        return record_type();
}

// What the allocator hands out for a request of `bytes` (glibc's chunks).
std::size_t heap_chunk(std::size_t bytes) { return std::max<std::size_t>(32, (bytes + 8 + 15) / 16 * 16); }

// Heap memory the object stages give one element: the object, in one block
// with the others, holds its connectivity and coordinates (its K and f are
// freed once summed); and its pointer in the element list.
std::size_t element_footprint(element_kind const& kind) { return kind.object_size + sizeof(general_element_class*); }

// Per element while summing: its share of the matrix (13 bytes an entry;
// about a third of its p*p pairs are stored in 2D, a sixth in 3D, as the
// elements around a node share them) and its node lists (the blocks and
// the blocks of each node, 4 bytes a node, 8 for its start). Prepared
// memory stays with the process, so this errs low rather than high.
std::size_t assembly_footprint(std::size_t p) { return p * p * 13 / 5 + p * 8 + 8; }

// The coordinates are a separate allocation: 16 bytes in 2D and 24 in 3D both take a chunk of 32.
std::size_t node_footprint(std::size_t d) { return sizeof(node_class) + heap_chunk(8 * d); }

// For the estimates: a type code not checked yet counts as the first kind.
element_kind const& kind_for_estimates(int element_type)
{
    element_kind const* kind = element_kind_of(element_type);
    return kind ? *kind : element_kind_of_dimension(2);
}

}  // namespace

poisson_pipeline::poisson_pipeline() = default;

std::array<pipeline_step, 14> const& poisson_pipeline::steps()
{
    // The messages are the console transcript's, spelling included.
    static std::array<pipeline_step, 14> const list = {{
        {step_id::import_tables, "Importing data: ..."},
        {step_id::check, "Checking input data consistency: ..."},
        {step_id::create_objects, "Creating objects: ..."},
        {step_id::populate_nodes, "Populating nodes: ..."},
        {step_id::populate_line_records, "Populating Dirichlet BC's: ..."},
        {step_id::populate_surface_records, "Populating Neumann BC's: ..."},
        {step_id::populate_elements, "Populating elements: ..."},
        {step_id::compute_local_systems, "Comptuting local K's' and f's: ..."},
        {step_id::assemble, "Assembling Global K and f: ..."},
        {step_id::apply_neumann, "Applying Neumann BC's: ..."},
        {step_id::apply_dirichlet, "Applying Dirichlet BC's: ..."},
        {step_id::solve, "Solving linear system of equations: ..."},
        {step_id::transfer_solution, "Transfering solution to nodes: ..."},
        {step_id::export_results, "Exporting to results in vtk format: ..."},
    }};
    return list;
}

run_outcome poisson_pipeline::run(run_choices const& choices, step_hook const& hook, step_id first, step_id last)
{
    run_outcome outcome;
    for (pipeline_step const& step : steps()) {
        if (step.id < first || step.id > last) continue;
        step_result const result = hook(step, [&] { return run_step(step.id, choices); });
        outcome.trusted = outcome.trusted && result.trusted;
        if (!result.problem.empty()) {
            outcome.problem = result.problem;
            break;
        }
    }
    return outcome;
}

namespace {

// The result of a step that can only end the run.
step_result ending(std::string problem)
{
    step_result result;
    result.problem = std::move(problem);
    return result;
}

}  // namespace

step_result poisson_pipeline::run_step(step_id id, run_choices const& choices)
{
    switch (id) {
    case step_id::import_tables: import_tables(choices.folder); return {};
    case step_id::check: return check();
    case step_id::create_objects: create_objects(); return {};
    case step_id::populate_nodes: populate_nodes(); return {};
    case step_id::populate_line_records: return ending(populate_line_records());
    case step_id::populate_surface_records: return ending(populate_surface_records());
    case step_id::populate_elements: populate_elements(); return {};
    case step_id::compute_local_systems: return ending(compute_local_systems());
    case step_id::assemble: return ending(assemble());
    case step_id::apply_neumann: return ending(apply_neumann());
    case step_id::apply_dirichlet: return apply_dirichlet(choices.method);
    case step_id::solve: return solve(choices.solver);
    case step_id::transfer_solution: transfer_solution(); return {};
    case step_id::export_results: return export_results(choices.folder);
    }
    return {};
}

int poisson_pipeline::dimension() const { return dimension_of(announced.element_type); }
// element_list holds owning raw pointers, which the vector would not delete by itself.
poisson_pipeline::~poisson_pipeline() { release_elements(); }

void poisson_pipeline::import_tables(std::string const& folder)
{
    input = read_input_tables(folder);
    announced = counts_announced_by(input.general);
    curves = read_conductivity_curves(folder, announced.elements);
    folder_read = folder;
    // The tables the nonlinear terms read themselves go into the result
    // stamp too, so that a result is known to be of them as they are.
    for (char const* name : {"material_curves.txt", "element_curves.txt", "temperature_unit.txt"}) {
        content_digest digest;
        bool digested = false;
        read_table_file(folder + "/" + name, &digest, &digested);
        if (digested) input.digests[name] = digest;
    }
}

void poisson_pipeline::import_tables(input_tables tables)
{
    input = std::move(tables);
    announced = counts_announced_by(input.general);
}

step_result poisson_pipeline::check()
{
    step_result result;
    verdict = check_input(input);
    if (verdict.problem.empty()) verdict.problem = curves.problem;
    if (verdict.problem.empty() && !curves.empty() && !linear_elements())
        verdict.problem = curves_need_linear_elements(folder_read);
    radiation.clear();
    radiation_table = nullptr;
    input_table const& radiating = boundary_table(table_role::radiation, verdict.problem.empty() ? dimension() : 2);
    auto const radiation_count = static_cast<long long>(general_entry(input.general, radiating.count_line));
    if (verdict.problem.empty() && radiation_count > 0 && !linear_elements())
        verdict.problem = radiation_needs_linear_elements(radiating.file);
    if (verdict.problem.empty() && radiation_count > 0) {
        radiation_table = &radiating;
        radiation = radiation_records_of(input.*radiating.table, radiation_count, facet_nodes(radiating));
    }
    result.problem = verdict.problem;
    if (result.problem.empty()) result.warnings = input_warnings(input);
    return result;
}

void poisson_pipeline::create_objects()
{
    node_list.assign(static_cast<std::size_t>(announced.nodes), node_class());
    line_records.assign(static_cast<std::size_t>(announced.line_records), line_neumann_bc_class());
    surface_records.assign(static_cast<std::size_t>(announced.surface_records), surf_tri_neumann_bc_class());
    role_records.clear();
    for (input_table const& table : input_table_registry())
        if (table.is_boundary() && table.role != table_role::flux && boundary_role_of(table).linear())
            role_records.emplace_back();
    for_each_boundary_list([&](input_table const& table, auto& records) {
        using record_type = typename std::decay_t<decltype(records)>::value_type;
        records.assign(static_cast<std::size_t>(counts_announced_at(input.general, table.count_line)),
                       make_record<record_type>(table));
    });
    // The element objects side by side in one block: one allocation instead
    // of one per element (and no allocator header between them).
    release_elements();
    auto const count = static_cast<std::size_t>(std::max(announced.elements, 0));
    element_list.reserve(count);
    if (count > 0) {
        element_kind const& kind = *element_kind_of(announced.element_type);
        // Not zeroed first: the constructors write what they need.
        element_storage.reset(new unsigned char[count * kind.object_size]);
        for (std::size_t e = 0; e < count; ++e)
            element_list.push_back(kind.make_at(element_storage.get() + e * kind.object_size));
    }
    system = std::make_unique<solver_class>();
    exporter = std::make_unique<export_vtk_class>();
}

// The leading :: reaches the free function; without it the name would find this member, which
// takes no arguments.
void poisson_pipeline::populate_nodes() { ::populate_nodes(node_list, input.coordinates); }

// The records of the boundary tables of `dim`-dimensional meshes, in the
// registry's order, each with the sign of the elements' determinants; the
// first record whose terms overflowed.
std::string poisson_pipeline::populate_boundary_records(int dim)
{
    std::string problem;
    for_each_boundary_list([&](input_table const& table, auto& records) {
        if (table.boundary_dim != dim) return;
        populate_records(records, input.*table.table, static_cast<int>(records.size()),
                         node_columns(table, *element_kind_of(announced.element_type)), dimension(), node_list,
                         verdict.orientation);
        if (problem.empty()) problem = overflowing_record(records, table.file, boundary_role_of(table).record_overflow);
    });
    return problem;
}

std::string poisson_pipeline::populate_line_records() { return populate_boundary_records(2); }
std::string poisson_pipeline::populate_surface_records() { return populate_boundary_records(3); }

void poisson_pipeline::populate_elements()
{
    ::populate_elements(element_list, input, node_list);
    if (!nonlinear()) return;
    double const start = starting_temperature();
    D_lin.resize(element_list.size());
    for (std::size_t e = 0; e < element_list.size(); ++e) {
        int const c = curves.empty() ? -1 : curves.element_curve[e];
        D_lin[e] = c < 0 ? input.material(static_cast<Eigen::Index>(e), 0)
                         : curves.curves[static_cast<std::size_t>(c)].value(start);
        element_list[e]->set_diff(D_lin[e]);
    }
}

double poisson_pipeline::starting_temperature() const
{
    auto const mean = [](Eigen::MatrixXd const& table, int rows, Eigen::Index column) {
        double sum = 0.0;
        for (int r = 0; r < rows; ++r) sum += table(r, column);
        return sum / rows;
    };
    if (announced.dirichlet_conditions > 0) return mean(input.dirichlet_bc, announced.dirichlet_conditions, 1);
    if (announced.line_convection_records > 0) return mean(input.line_robin_bc, announced.line_convection_records, 3);
    if (announced.surface_convection_records > 0)
        return mean(input.surf_robin_bc, announced.surface_convection_records, 4);
    return 0.0;
}

// Each element's K and f are summed into the global system as soon as they
// are made and then freed: the elements never hold all of them at once
// (at 3e5 nodes in 3D a third of the run's memory). The element report
// makes them again for the element it prints.
std::string poisson_pipeline::compute_local_systems()
{
    return system->assembly_global_K_and_f(
        element_list, announced.nodes,
        [&](std::size_t e) -> std::string {
            general_element_class& element = *element_list[e];
            element.compute_local_K_and_f();
            if (element.has_finite_local_system()) return "";
            return "connectivity.txt line " + std::to_string(e + 1) +
                   ": the stiffness matrix or load vector of element " + std::to_string(e) +
                   " is beyond the range of double (check its diffusivity, source and shape)";
        },
        [&](std::size_t e) { element_list[e]->release_local_system(); });
}

// The sums were made with the local systems; what is left is their check.
std::string poisson_pipeline::assemble()
{
    return overflowing_system(*system, "material.txt, source.txt, coordinates.txt: the summed element contributions");
}

// Role by role (the Neumann loads, then the convection terms), each role's
// tables in the registry's order. The Neumann loads are always judged; a
// role without records after them leaves the system as it is.
std::string poisson_pipeline::apply_neumann()
{
    for (table_role const role : {table_role::flux, table_role::convection}) {
        std::string files, terms;
        std::size_t records_of_role = 0;
        for_each_boundary_list([&](input_table const& table, auto& records) {
            if (table.role != role) return;
            system->apply_boundary_records(records, static_cast<int>(records.size()));
            files += (files.empty() ? "" : ", ") + std::string(table.file);
            terms = boundary_role_of(table).system_terms;
            records_of_role += records.size();
        });
        if (role != table_role::flux && records_of_role == 0) continue;
        std::string const problem = overflowing_system(*system, (files + ": " + terms).c_str());
        if (!problem.empty()) return problem;
    }
    std::string const problem = radiation.empty() ? "" : apply_linearised_radiation();
    if (problem.empty() && nonlinear()) {
        K_lin = system->get_global_K();
        f_lin = system->get_global_f().col(0);
    }
    return problem;
}

step_result poisson_pipeline::apply_dirichlet(int method)
{
    method_used = method;
    // A problem anchored by convection alone has no Dirichlet rows (its table
    // is the placeholder 0).
    static Eigen::MatrixXd const no_conditions(0, 2);
    solver_step_report const report = system->apply_dirichlet_bc(
        announced.dirichlet_conditions > 0 ? input.dirichlet_bc : no_conditions, announced.nodes, method);
    step_result result;
    result.problem = overflowing_system(*system, "dirichlet_bc.txt: the prescribed values");
    result.notice = report.notice;
    if (!report.warning.empty()) result.warnings.push_back(report.warning);
    return result;
}

step_result poisson_pipeline::solve(int solver)
{
    solver_step_report const report = system->solve_linear_system(solver, iteration_count, error_estimate);
    step_result result;
    result.notice = report.notice;
    if (!report.warning.empty()) {
        result.warnings.push_back(report.warning + "; " + likely_cause_of_failed_solve(input, method_used, solver));
        result.trusted = false;
        solve_failure = result.warnings.back();
    }
    if (!nonlinear() || !result.trusted) return result;
    step_result const newton = solve_nonlinear();
    result.warnings.insert(result.warnings.end(), newton.warnings.begin(), newton.warnings.end());
    result.trusted = newton.trusted;
    return result;
}

std::string poisson_pipeline::apply_linearised_radiation()
{
    int const dim = dimension(), n = facet_nodes(*radiation_table);
    double const kelvin_offset = input.kelvin_offset;
    // The boundary terms take the sign of the elements' Jacobian determinants.
    radiation_facets = {{}, n, kelvin_offset, verdict.orientation, radiation_table->file};
    double const start = std::max(starting_temperature() + kelvin_offset, 0.0);
    std::vector<robin_bc_class> records;
    for (radiation_record const& r : radiation) {
        double const T_inf = r.ambient + kelvin_offset;
        // eps sigma (T^4 - T_inf^4) = h (T - T_inf) with h at the start.
        double const film = r.emissivity * stefan_boltzmann * (start * start + T_inf * T_inf) * (start + T_inf);
        Eigen::MatrixXd ids(1, n), corners = Eigen::MatrixXd::Zero(dim, dim);
        for (int k = 0; k < n; ++k) {
            ids(0, k) = static_cast<double>(r.ids[k]);
            corners.row(k) = node_list[static_cast<std::size_t>(r.ids[k])].get_coordinates().transpose();
        }
        Eigen::MatrixXd values(1, 2);
        values << film, r.ambient;
        robin_bc_class& record = records.emplace_back();
        record.set_nodes(ids);
        record.set_values(values);
        record.set_coordinates(corners);
        record.set_determinant_sign(verdict.orientation);
        record.compute_contribution();
        radiation_facets.facets.push_back({r, n == 2 ? p1_edge_length(corners) : p1_face_area(corners), film});
    }
    system->apply_boundary_records(records, static_cast<int>(records.size()));
    return overflowing_system(*system, "line_radiation_bc.txt, surf_radiation_bc.txt: the radiation terms");
}

step_result poisson_pipeline::solve_nonlinear()
{
    auto const n = static_cast<Eigen::Index>(node_list.size());
    Eigen::VectorXd start = system->get_solution().col(0).head(n);
    std::vector<int> prescribed(node_list.size(), 0);
    for (int r = 0; r < announced.dirichlet_conditions; ++r) {
        auto const node = static_cast<Eigen::Index>(input.dirichlet_bc(r, 0));
        prescribed[static_cast<std::size_t>(node)] = 1;
        start(node) = input.dirichlet_bc(r, 1);
    }
    newton_outcome const outcome = newton_solve({dimension(), K_lin, f_lin, element_list, D_lin, curves, prescribed,
                                                 radiation.empty() ? nullptr : &radiation_facets},
                                                std::move(start));
    newton_u = outcome.u;
    step_result result;
    result.warnings = outcome.lines;
    if (!outcome.failure.empty()) {
        result.warnings.push_back("Newton's method: " + outcome.failure);
        result.trusted = false;
    }
    return result;
}

void poisson_pipeline::transfer_solution()
{
    Eigen::MatrixXd const& solution = system->get_solution();
    for (std::size_t i = 0; i < node_list.size(); ++i) {
        auto const row = static_cast<Eigen::Index>(i);
        node_list[i].store_solution(newton_u.size() > 0 ? newton_u(row) : solution(row, 0));
    }
}

step_result poisson_pipeline::export_results(std::string const& folder)
{
    // Overlapping runs on one folder replace its results one after the other.
    folder_result_lock const lock(folder);
    result_stamp stamp = stamp_of_tables(input.digests, input.unopened);
    stamp.failure = solve_failure;
    std::string problem = exporter->export_vtk(element_list, node_list, folder);
    // solution.txt is written after results.vtk, so that a solution.txt at
    // least as new as results.vtk is known to belong to it, and the flux
    // file after both; when results.vtk failed, the files and their stamp
    // stay as they were. The stamp comes last: a run killed before it leaves
    // files its old stamp does not describe.
    if (problem.empty()) {
        stamp_result_file(stamp, folder, "results.vtk");
        problem = export_solution_text(node_list, folder);
        if (problem.empty()) stamp_result_file(stamp, folder, "solution.txt");
        if (problem.empty()) problem = export_flux_field(folder);
        if (problem.empty()) {
            stamp_result_file(stamp, folder, "results.h5");
            stamp_result_file(stamp, folder, "results.xdmf");
        }
        std::string const stamped = write_result_stamp(folder, stamp);
        if (problem.empty()) problem = stamped;
    }
    step_result result;
    if (!problem.empty()) {
        result.warnings.push_back(problem);
        result.trusted = false;
    }
    return result;
}

std::string poisson_pipeline::export_flux_field(std::string const& folder) const
{
    std::vector<double> u(node_list.size());
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = node_list[i].get_solution();
    element_kind const& kind = *element_kind_of(announced.element_type);
    element_flux_field flux;
    std::vector<int> groups;
    {
        // Per-element inputs, gone before the file's own arrays are made.
        std::vector<double> diffusivity(element_list.size()), source(element_list.size());
        for (std::size_t e = 0; e < diffusivity.size(); ++e) {
            diffusivity[e] = input.material(static_cast<Eigen::Index>(e), 0);
            source[e] = input.source(static_cast<Eigen::Index>(e), 0);
        }
        std::vector<double> material = diffusivity;
        if (nonlinear()) {
            std::vector<int> const prescribed(node_list.size(), 0);
            Eigen::VectorXd const field =
                Eigen::Map<Eigen::VectorXd const>(u.data(), static_cast<Eigen::Index>(u.size()));
            diffusivity =
                element_diffusivities({dimension(), K_lin, f_lin, element_list, D_lin, curves, prescribed}, field);
            // A curve element's group is its curve's, apart from every constant D.
            for (std::size_t e = 0; e < material.size(); ++e)
                if (!curves.empty() && curves.element_curve[e] >= 0) material[e] = -1.0 - curves.element_curve[e];
        }
        // The groups first, so that their numbering's scratch is gone before the fluxes come.
        groups = element_groups(material, source);
        std::vector<double>().swap(material);
        std::vector<double>().swap(source);
        flux = element_fluxes(kind, input.connectivity, input.coordinates, diffusivity, u);
    }
    return export_xdmf(folder, {kind, input.coordinates, input.connectivity, u, flux, groups});
}

void poisson_pipeline::release_elements()
{
    for (general_element_class* element : element_list) element->~general_element_class();
    element_list.clear();
    element_storage.reset();
}

std::size_t poisson_pipeline::object_bytes() const
{
    element_kind const& kind = kind_for_estimates(announced.element_type);
    auto const d = static_cast<std::size_t>(kind.dim);
    return static_cast<std::size_t>(std::max(announced.elements, 0)) * element_footprint(kind) +
           static_cast<std::size_t>(std::max(announced.nodes, 0)) * node_footprint(d);
}

std::size_t poisson_pipeline::assembly_bytes() const
{
    auto const p = static_cast<std::size_t>(kind_for_estimates(announced.element_type).nodes_per_element);
    return static_cast<std::size_t>(std::max(announced.elements, 0)) * assembly_footprint(p);
}

double poisson_pipeline::bytes_needed(announced_counts const& counts)
{
    element_kind const& kind = kind_for_estimates(counts.element_type);
    auto const p = static_cast<std::size_t>(kind.nodes_per_element), d = static_cast<std::size_t>(kind.dim);
    auto const elements = static_cast<double>(std::max(counts.elements, 0));
    auto const nodes = static_cast<double>(std::max(counts.nodes, 0));
    // The global K holds about 7 (2D) or 15 (3D) entries a row, 12 bytes each;
    // f and the solution 8 bytes a row each.
    double const per_node = static_cast<double>(node_footprint(d)) + (d == 2 ? 7 : 15) * 12.0 + 16.0;
    return elements * static_cast<double>(element_footprint(kind) + assembly_footprint(p)) + nodes * per_node;
}
