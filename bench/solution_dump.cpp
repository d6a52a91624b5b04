// Benchmark helper: solves an input folder through the library's pipeline,
// the same steps in the same order as the console program up to the
// transfer to the nodes, and prints the nodal solution with 17 significant
// digits, one value a line. results.vtk keeps only 6 digits, too few to
// compare against another solver to 1e-8. Each step's time goes to
// standard error.
// Usage: solution_dump FOLDER METHOD SOLVER
#include "poisson_pipeline.h"

#include <chrono>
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
    auto const timed = [](pipeline_step const& step, step_work const& work) {
        auto const start = std::chrono::steady_clock::now();
        step_result result = work();
        std::chrono::duration<double> const seconds = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "%-40s %.3f s\n", step.message, seconds.count());
        for (std::string const& warning : result.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
        return result;
    };
    run_outcome const outcome = run.run({argv[1], std::atoi(argv[2]), std::atoi(argv[3])}, timed,
                                        step_id::import_tables, step_id::transfer_solution);
    if (!outcome.problem.empty()) {
        std::fprintf(stderr, "%s\n", outcome.problem.c_str());
        return 1;
    }
    std::fprintf(stderr, "iterations %d, estimated error %.3e\n", run.iterations(), run.estimated_error());
    for (node_class const& node : run.nodes()) std::printf("%.17g\n", node.get_solution());
    return outcome.trusted ? 0 : 1;
}
