// The console driver: the dialogue, then one timed stage per step of the
// library's pipeline, from reading the eight tables to results.vtk, then the
// element inspection and the teardown. Only this file talks to the user.
#include "driver/answer_input.h"
#include "driver/command_line.h"
#include "driver/dialogue.h"
#include "driver/reserve_memory.h"
#include "driver/run_stage.h"
#include "driver/transcript.h"

#include "input/diffusivity_contrast.h"
#include "poisson_pipeline.h"

#include <Eigen/Core>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

void print_warning(std::string const& line)
{
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
}

// Element reports on request until -1; end of input or a word that is not a
// whole number ("3.7", "0x1") leaves the loop the same way.
void inspect_elements(answer_input& input, std::vector<general_element_class*> const& elements)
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

// The run; returns the exit status: 0 only when results.vtk holds a solution
// that passed the residual check.
int run(poisson_pipeline& pipeline)
{
    answer_input input;
    run_answers answers;
    if (!run_dialogue(input, answers)) return 1;
    Eigen::setNbThreads(usable_threads(answers.threads));

    auto const run_start = stage_clock::now();
    run_stage("Importing data: ...", [&] { pipeline.import_tables(answers.folder); });
    print_summary(pipeline.counts());
    if (!run_checked_stage("Checking input data consistency: ...", [&] { return pipeline.check(); })) return 1;
    for (std::string const& warning : pipeline.input_warnings()) print_warning(warning);

    run_stage("Creating objects: ...", [&] {
        reserve_memory(pipeline.object_bytes());
        pipeline.create_objects();
    });
    run_stage("Populating nodes: ...", [&] { pipeline.populate_nodes(); });
    if (!run_checked_stage("Populating Dirichlet BC's: ...", [&] { return pipeline.populate_line_records(); }))
        return 1;
    if (!run_checked_stage("Populating Neumann BC's: ...", [&] { return pipeline.populate_surface_records(); }))
        return 1;
    run_stage("Populating elements: ...", [&] { pipeline.populate_elements(); });
    if (!run_checked_stage("Comptuting local K's' and f's: ...", [&] { return pipeline.compute_local_systems(); }))
        return 1;
    if (!run_checked_stage("Assembling Global K and f: ...", [&] {
            reserve_memory(pipeline.assembly_bytes());
            return pipeline.assemble();
        }))
        return 1;
    if (!run_checked_stage("Applying Neumann BC's: ...", [&] { return pipeline.apply_neumann(); })) return 1;
    if (!run_checked_stage("Applying Dirichlet BC's: ...", [&] {
            std::string const problem = pipeline.apply_dirichlet(answers.method);
            std::cout << pipeline.notice();
            return problem;
        }))
        return 1;
    print_warning(pipeline.solver().get_dirichlet_warning());
    run_stage("Solving linear system of equations: ...", [&] {
        pipeline.solve(answers.solver);
        std::cout << pipeline.notice();
    });
    print_solver_report(pipeline.iterations(), pipeline.estimated_error());
    print_warning(pipeline.solve_warning());
    print_warning(console_contrast_warning(pipeline.tables().material, answers.solver));
    run_stage("Transfering solution to nodes: ...", [&] { pipeline.transfer_solution(); });
    std::string export_problem;
    run_stage("Exporting to results in vtk format: ...",
              [&] { export_problem = pipeline.export_results(answers.folder); });
    print_total_time(run_start);
    print_warning(export_problem);

    inspect_elements(input, pipeline.elements());

    run_teardown_stage("Deallocating pointers: ...", [&] { pipeline.release_elements(); });
    return pipeline.solve_warning().empty() && export_problem.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    command_line_verdict const command_line = read_command_line(argc, argv);
    if (command_line.action == command_line_action::show_help) {
        std::cout << help_text();
        return 0;
    }
    print_warning(command_line.note);
    keep_freed_memory();
    std::cout << std::fixed << std::setprecision(3);
    poisson_pipeline pipeline;
    try {
        return run(pipeline);
    } catch (std::bad_alloc const&) {
        report_out_of_memory(pipeline.counts(), poisson_pipeline::bytes_needed(pipeline.counts()));
        return 1;
    }
}
