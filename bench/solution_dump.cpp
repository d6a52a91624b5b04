// Benchmark helper: solves an input folder through the library's pipeline,
// the same steps in the same order as the console program, and prints the
// nodal solution with 17 significant digits, one value a line. results.vtk
// keeps only 6 digits, too few to compare against another solver to 1e-8.
// Usage: solution_dump FOLDER METHOD SOLVER
#include "poisson_pipeline.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: solution_dump FOLDER METHOD SOLVER\n");
        return 2;
    }
    poisson_pipeline run;
    run.import_tables(argv[1]);
    std::string problem = run.check();
    if (problem.empty()) {
        run.create_objects();
        run.populate_nodes();
        problem = run.populate_line_records();
    }
    if (problem.empty()) problem = run.populate_surface_records();
    if (problem.empty()) {
        run.populate_elements();
        problem = run.compute_local_systems();
    }
    if (problem.empty()) problem = run.assemble();
    if (problem.empty()) problem = run.apply_neumann();
    if (problem.empty()) problem = run.apply_dirichlet(std::atoi(argv[2]));
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    run.solve(std::atoi(argv[3]));
    std::fprintf(stderr, "iterations %d, estimated error %.3e\n", run.iterations(), run.estimated_error());
    if (!run.solve_warning().empty()) std::fprintf(stderr, "%s\n", run.solve_warning().c_str());
    run.transfer_solution();
    for (node_class const& node : run.nodes()) std::printf("%.17g\n", node.get_solution());
    return run.solve_warning().empty() ? 0 : 1;
}
