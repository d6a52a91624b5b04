// The console driver: dialogue, then the fixed pipeline of timed stages that
// reads the eight tables, builds the mesh, assembles, constrains and solves
// the system, writes results.vtk, and lets the user inspect elements.
#include "driver/dialogue.h"
#include "driver/reserve_memory.h"
#include "driver/run_stage.h"

#include "element_tet_lin_class.h"
#include "element_tri_lin_class.h"
#include "explain_failed_solve.h"
#include "export_vtk_class.h"
#include "input_tables.h"
#include "input_warnings.h"
#include "line_neumann_bc_class.h"
#include "node_class.h"
#include "populate_mesh.h"
#include "solver_class.h"
#include "surf_tri_neumann_bc_class.h"

#include <Eigen/Core>
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The first record whose load overflowed, as a reason naming its table row.
template <class record_type>
std::string overflowing_record(std::vector<record_type> const& records, char const* file)
{
    for (std::size_t r = 0; r < records.size(); ++r)
        if (!records[r].has_finite_contribution())
            return std::string(file) + " line " + std::to_string(r + 1) +
                   ": the load (value times size) is beyond the range of double";
    return "";
}

std::string overflowing_element(std::vector<general_element_class*> const& elements)
{
    for (std::size_t e = 0; e < elements.size(); ++e)
        if (!elements[e]->has_finite_local_system())
            return "connectivity.txt line " + std::to_string(e + 1) + ": the stiffness matrix or load vector of element " +
                   std::to_string(e) + " is beyond the range of double (check its diffusivity, source and shape)";
    return "";
}

std::string overflowing_system(solver_class const& solver, char const* what)
{
    return solver.system_is_finite() ? "" : std::string(what) + " drive the global system beyond the range of double";
}

// What the allocator hands out for a request of `bytes` (glibc's chunks).
std::size_t heap_chunk(std::size_t bytes) { return std::max<std::size_t>(32, (bytes + 8 + 15) / 16 * 16); }

// Heap memory the object stages (3, 7, 8) give one element of p nodes in d
// dimensions: the object, its reference data, connectivity, coordinates, K, f.
std::size_t element_footprint(std::size_t p, std::size_t d)
{
    std::size_t const doubles[] = {1, p, d * p, p, p * d, p * p, p};
    std::size_t bytes = heap_chunk(sizeof(general_element_class));
    for (std::size_t count : doubles) bytes += heap_chunk(8 * count);
    return bytes;
}

// Owns the heap elements until the teardown frees them, and frees them on
// an early ending too.
struct element_list {
    std::vector<general_element_class*> items;
    element_list() = default;
    element_list(element_list const&) = delete;
    element_list& operator=(element_list const&) = delete;
    ~element_list() { release(); }
    void release()
    {
        for (general_element_class* element : items) delete element;
        items.clear();
    }
};

// Element reports on request until -1; end of input or a word that is not a
// whole number ("3.7", "0x1") leaves the loop the same way.
void inspect_elements(answer_input& input, std::vector<general_element_class*>& elements)
{
    std::cout << "Do you whish to print information about an element? " << std::endl;
    auto const count = static_cast<int>(elements.size());
    for (;;) {
        std::cout << "Type element ID ( -1 to exit):";
        int id = -1;
        std::string word;
        switch (next_whole_number(input, id, word)) {
        case whole_answer::end_of_input: return;
        case whole_answer::not_whole:
            std::fprintf(stderr, "\nelement id '%s' is not a whole number; leaving the inspection\n", word.c_str());
            return;
        case whole_answer::out_of_range: id = -2; break;  // no such element either way
        case whole_answer::ok: break;
        }
        if (id == -1) return;
        if (id < 0 || id >= count) {
            std::fprintf(stderr, "\nthere is no element %s: ids run from 0 to %d\n", word.c_str(), count - 1);
            continue;
        }
        std::cout << *elements[static_cast<std::size_t>(id)] << std::endl;
    }
}

// Heap memory the run needs before the solve for the mesh general.txt
// announces: element objects, triplets and pattern, nodes, K and f.
double bytes_needed_by(announced_counts const& counts)
{
    std::size_t const p = counts.element_type == 10 ? 4 : 3, d = p - 1;
    auto const elements = static_cast<double>(std::max(counts.elements, 0));
    auto const nodes = static_cast<double>(std::max(counts.nodes, 0));
    double const per_element = static_cast<double>(element_footprint(p, d) + p * p * 23 + p * 8);
    double const per_node = static_cast<double>(sizeof(node_class) + heap_chunk(8 * d)) + (d == 2 ? 7 : 15) * 12.0 + 24;
    return elements * per_element + nodes * per_node;
}

// The run; returns the exit status: 0 only when results.vtk holds a solution
// that passed the residual check. `counts` receives general.txt's counts as
// soon as they are known, for a report should memory run out.
int run(announced_counts& counts)
{
    answer_input input;
    run_answers answers;
    if (!run_dialogue(input, answers)) return 1;
    Eigen::setNbThreads(usable_threads(answers.threads));

    auto const run_start = stage_clock::now();
    input_tables tables;
    run_stage("Importing data: ...", [&] { read_input_tables(answers.folder, tables); });
    counts = counts_announced_by(tables.general);
    int const element_type = counts.element_type;
    int const node_count = counts.nodes;
    int const element_count = counts.elements;
    int const line_count = counts.line_records;
    int const surface_count = counts.surface_records;
    std::cout << "  Number of nodes:" << node_count << std::endl
              << "  Number of elements:" << element_count << std::endl
              << "  Type of elements(Paraview):" << element_type << std::endl
              << "  Number of Dirichlet BC:" << counts.dirichlet_conditions << std::endl
              << "  Number of Neumann BC:" << line_count + surface_count << std::endl;

    if (!run_checked_stage("Checking input data consistency: ...", [&] { return input_problem(tables); })) return 1;
    for (std::string const& warning : input_warnings(tables)) std::fprintf(stderr, "%s\n", warning.c_str());

    int dim = 0;
    std::vector<node_class> nodes;
    std::vector<line_neumann_bc_class> line_records;
    std::vector<surf_tri_neumann_bc_class> surface_records;
    element_list element_owner;
    std::vector<general_element_class*>& elements = element_owner.items;
    std::unique_ptr<solver_class> solver;
    std::unique_ptr<export_vtk_class> exporter;
    run_stage("Creating objects: ...", [&] {
        std::size_t const p = element_type == 5 ? 3 : 4, d = p - 1;
        reserve_memory(static_cast<std::size_t>(element_count) * element_footprint(p, d) +
                       static_cast<std::size_t>(node_count) * (sizeof(node_class) + heap_chunk(8 * d)));
        nodes.assign(static_cast<std::size_t>(node_count), node_class());
        line_records.assign(static_cast<std::size_t>(line_count), line_neumann_bc_class());
        surface_records.assign(static_cast<std::size_t>(surface_count), surf_tri_neumann_bc_class());
        elements.reserve(static_cast<std::size_t>(element_count));
        dim = element_type == 5 ? 2 : 3;
        for (int e = 0; e < element_count; ++e)
            elements.push_back(dim == 2 ? static_cast<general_element_class*>(new element_tri_lin_class())
                                        : static_cast<general_element_class*>(new element_tet_lin_class()));
        solver = std::make_unique<solver_class>();
        exporter = std::make_unique<export_vtk_class>();
    });
    run_stage("Populating nodes: ...", [&] { populate_nodes(nodes, tables.coordinates); });
    if (!run_checked_stage("Populating Dirichlet BC's: ...", [&] {
            populate_records(line_records, tables.line_neumann_bc, line_count, 2, dim, nodes);
            return overflowing_record(line_records, "line_neumann_bc.txt");
        }))
        return 1;
    if (!run_checked_stage("Populating Neumann BC's: ...", [&] {
            populate_records(surface_records, tables.surf_neumann_bc, surface_count, 3, dim, nodes);
            return overflowing_record(surface_records, "surf_neumann_bc.txt");
        }))
        return 1;
    run_stage("Populating elements: ...", [&] { populate_elements(elements, tables, nodes); });
    if (!run_checked_stage("Comptuting local K's' and f's: ...", [&] {
            for (general_element_class* element : elements) element->compute_local_K_and_f();
            return overflowing_element(elements);
        }))
        return 1;

    if (!run_checked_stage("Assembling Global K and f: ...", [&] {
            // Per element: p*p triplets (16 bytes each), their share of the
            // matrix (at most half of them stored, 13 bytes each while summing)
            // and the node lists (8 bytes per node).
            std::size_t const p = elements.empty() ? 0 : static_cast<std::size_t>(elements[0]->get_nodes_per_element());
            reserve_memory(elements.size() * (p * p * 23 + p * 8));
            solver->assembly_global_K_and_f(elements, node_count);
            return overflowing_system(*solver, "material.txt, source.txt, coordinates.txt: the summed element contributions");
        }))
        return 1;
    if (!run_checked_stage("Applying Neumann BC's: ...", [&] {
            solver->apply_line_neumann_bc(line_records, line_count);
            if (dim == 3) solver->apply_surf_neumann_bc(surface_records, surface_count);
            return overflowing_system(*solver, "line_neumann_bc.txt, surf_neumann_bc.txt: the Neumann loads");
        }))
        return 1;
    if (!run_checked_stage("Applying Dirichlet BC's: ...", [&] {
            solver->apply_dirichlet_bc(tables.dirichlet_bc, node_count, answers.method);
            return overflowing_system(*solver, "dirichlet_bc.txt: the prescribed values");
        }))
        return 1;
    int iterations = 0;
    double error = 0.0;
    run_stage("Solving linear system of equations: ...",
              [&] { solver->solve_linear_system(answers.solver, iterations, error); });
    std::cout << "  Number of iterations: " << iterations << std::endl
              << "  Estimated error: " << std::scientific << error << std::fixed << std::endl;
    bool const solve_trusted = solver->get_solve_warning().empty();
    if (!solve_trusted)
        std::fprintf(stderr, "%s; %s\n", solver->get_solve_warning().c_str(),
                     likely_cause_of_failed_solve(tables, answers.method, answers.solver).c_str());
    run_stage("Transfering solution to nodes: ...", [&] {
        Eigen::MatrixXd const solution = solver->get_solution();
        for (int i = 0; i < node_count; ++i) nodes[static_cast<std::size_t>(i)].store_solution(solution(i, 0));
    });

    stage exporting("Exporting to results in vtk format: ...");
    exporter->export_vtk(elements, nodes, answers.folder);
    exporting.done();
    auto const run_end = stage_clock::now();
    std::cout << std::endl
              << std::setw(40) << " "
              << "\b\b\b TOTAL TIME: " << elapsed_seconds(run_start, run_end) << " seconds" << std::endl
              << std::endl;
    bool const exported = exporter->get_last_problem().empty();
    if (!exported) std::fprintf(stderr, "%s\n", exporter->get_last_problem().c_str());

    inspect_elements(input, elements);

    stage teardown("Deallocating pointers: ...", false);
    element_owner.release();
    teardown.done();
    std::cout << std::endl;
    exporter.reset();
    solver.reset();
    return solve_trusted && exported ? 0 : 1;
}

}  // namespace

int main()
{
    keep_freed_memory();
    std::cout << std::fixed << std::setprecision(3);
    announced_counts counts{};
    try {
        return run(counts);
    } catch (std::bad_alloc const&) {
        // The stage line is left open: close it so the transcript stays whole.
        std::cout << std::endl;
        if (counts.nodes > 0)
            std::fprintf(stderr,
                         "out of memory in stage '%s': the mesh of %d nodes and %d elements needs about %.2f GB "
                         "before the solve, and the solver more\n",
                         current_stage_name().c_str(), counts.nodes, counts.elements, bytes_needed_by(counts) / 1e9);
        else
            std::fprintf(stderr, "out of memory in stage '%s': the tables need more memory than this process may use\n",
                         current_stage_name().c_str());
        return 1;
    }
}
