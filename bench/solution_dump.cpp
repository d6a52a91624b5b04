// Benchmark helper: solves an input folder through the library, the same
// calls in the same order as the console program, and prints the nodal
// solution with 17 significant digits, one value a line. results.vtk keeps
// only 6 digits, too few to compare against another solver to 1e-8.
// Usage: solution_dump FOLDER METHOD SOLVER
#include "element_tet_lin_class.h"
#include "element_tri_lin_class.h"
#include "input_tables.h"
#include "line_neumann_bc_class.h"
#include "node_class.h"
#include "populate_mesh.h"
#include "solver_class.h"
#include "surf_tri_neumann_bc_class.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: solution_dump FOLDER METHOD SOLVER\n");
        return 2;
    }
    input_tables tables;
    read_input_tables(argv[1], tables);
    std::string const problem = input_problem(tables);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    int const method = std::atoi(argv[2]);
    int const solver_choice = std::atoi(argv[3]);
    int const dim = static_cast<int>(tables.general(0, 0)) == 5 ? 2 : 3;
    int const node_count = static_cast<int>(tables.general(1, 0));
    int const element_count = static_cast<int>(tables.general(2, 0));
    int const line_count = static_cast<int>(tables.general(5, 0));
    int const surface_count = static_cast<int>(tables.general(6, 0));

    std::vector<node_class> nodes(static_cast<std::size_t>(node_count));
    std::vector<line_neumann_bc_class> line_records(static_cast<std::size_t>(line_count));
    std::vector<surf_tri_neumann_bc_class> surface_records(static_cast<std::size_t>(surface_count));
    std::vector<general_element_class*> elements;
    elements.reserve(static_cast<std::size_t>(element_count));
    for (int e = 0; e < element_count; ++e)
        elements.push_back(dim == 2 ? static_cast<general_element_class*>(new element_tri_lin_class())
                                    : static_cast<general_element_class*>(new element_tet_lin_class()));
    populate_nodes(nodes, tables.coordinates);
    populate_records(line_records, tables.line_neumann_bc, line_count, 2, dim, nodes);
    populate_records(surface_records, tables.surf_neumann_bc, surface_count, 3, dim, nodes);
    populate_elements(elements, tables, nodes);
    for (general_element_class* element : elements) element->compute_local_K_and_f();

    solver_class solver;
    solver.assembly_global_K_and_f(elements, node_count);
    solver.apply_line_neumann_bc(line_records, line_count);
    if (dim == 3) solver.apply_surf_neumann_bc(surface_records, surface_count);
    solver.apply_dirichlet_bc(tables.dirichlet_bc, node_count, method);
    int iterations = 0;
    double error = 0.0;
    solver.solve_linear_system(solver_choice, iterations, error);
    std::fprintf(stderr, "iterations %d, estimated error %.3e\n", iterations, error);

    Eigen::MatrixXd const solution = solver.get_solution();
    for (int i = 0; i < node_count; ++i) std::printf("%.17g\n", solution(i, 0));
    for (general_element_class* element : elements) delete element;
    return 0;
}
