/*
 * Prints the transcript's counts, reports and total time on std::cout, and its warnings and the
 * out-of-memory reason on stderr. Numbers take the precision the caller has set on std::cout, so a
 * function that changes the notation must put it back.
 */
#include "driver/transcript.h"

#include <cstdio>
#include <iomanip>
#include <iostream>

void print_mesh_counts(announced_counts const& counts)
{
    std::cout << "  Number of nodes:" << counts.nodes << std::endl
              << "  Number of elements:" << counts.elements << std::endl;
}

void print_summary(announced_counts const& counts)
{
    print_mesh_counts(counts);
    std::cout << "  Type of elements(Paraview):" << counts.element_type << std::endl
              << "  Number of Dirichlet BC:" << counts.dirichlet_conditions << std::endl
              << "  Number of Neumann BC:" << counts.line_records + counts.surface_records << std::endl;
    // Only folders with convection have these counts; the others read as before.
    long long const convection =
        static_cast<long long>(counts.line_convection_records) + counts.surface_convection_records;
    // The two counts are added as long long, so a large sum does not overflow int.
    if (convection > 0) std::cout << "  Number of convection BC:" << convection << std::endl;
}

void print_iteration_report(int iterations, char const* label, double value)
{
    // std::scientific stays on the stream until replaced; without the closing std::fixed, later
    // stage times would print with exponents. At precision 3, 0.0000123 prints as 1.230e-05.
    std::cout << "  Number of iterations: " << iterations << std::endl
              << "  " << label << ": " << std::scientific << value << std::fixed << std::endl;
}

void print_solver_report(int iterations, double error) { print_iteration_report(iterations, "Estimated error", error); }

void print_total_time(stage_clock::time_point run_start)
{
    auto const run_end = stage_clock::now();
    // setw pads the single space to 40 columns and three backspaces step back to column 37, where
    // padded stage lines put DONE.
    std::cout << std::endl
              << std::setw(40) << " "
              << "\b\b\b TOTAL TIME: " << elapsed_seconds(run_start, run_end) << " seconds" << std::endl
              << std::endl;
}

void print_warning(std::string const& line)
{
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
}

void report_out_of_memory(announced_counts const& counts, double bytes_needed)
{
    std::cout << std::endl;
    // With no nodes counted there is no mesh size to quote, so the tables are named instead. 2.5e9
    // bytes print as 2.50 GB.
    if (counts.nodes > 0)
        std::fprintf(stderr,
                     "out of memory in stage '%s': the mesh of %d nodes and %d elements needs about %.2f GB before "
                     "the solve, and the solver more\n",
                     current_stage_name().c_str(), counts.nodes, counts.elements, bytes_needed / 1e9);
    else
        std::fprintf(stderr, "out of memory in stage '%s': the tables need more memory than this process may use\n",
                     current_stage_name().c_str());
}
