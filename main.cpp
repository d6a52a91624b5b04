// The console driver: the dialogue, then the pipeline's steps as timed
// stages (driver/console_stages.h), from reading the eight tables to
// results.vtk, then the element inspection and the teardown.
#include "driver/answer_input.h"
#include "driver/command_line.h"
#include "driver/console_stages.h"
#include "driver/dialogue.h"
#include "driver/reserve_memory.h"
#include "driver/run_stage.h"
#include "driver/transcript.h"

#include "io/folder_lock.h"
#include "io/standard_output_problem.h"
#include "poisson_pipeline.h"

#include <Eigen/Core>
#include <cerrno>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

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
        general_element_class& element = *elements[static_cast<std::size_t>(id)];
        // The run freed each element's K and f once they were summed.
        if (element.get_local_K().size() == 0) element.compute_local_K_and_f();
        std::cout << element << std::endl;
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

    // Shared while the tables are read: poisson-prep rewrites the folder
    // only before or after. (The results are written under the folder's
    // exclusive lock.) A folder that cannot be opened is left to the
    // reading step to report.
    folder_lock lock;
    if (lock.acquire(answers.folder, false, false) == EWOULDBLOCK) {
        std::fprintf(stderr, "waiting for %s: poisson-prep is rewriting it\n", answers.folder.c_str());
        lock.acquire(answers.folder, false, true);
    }
    step_hook const stages = console_stages(pipeline, answers.solver);
    run_outcome const outcome = pipeline.run({answers.folder, answers.method, answers.solver},
                                             [&](pipeline_step const& step, step_work const& work) {
                                                 step_result result = stages(step, work);
                                                 if (step.id == step_id::import_tables) lock.release();
                                                 return result;
                                             });
    lock.release();
    if (!outcome.problem.empty()) return 1;

    inspect_elements(input, pipeline.elements());

    run_teardown_stage("Deallocating pointers: ...", [&] { pipeline.release_elements(); });
    return outcome.trusted ? 0 : 1;
}

// The whole program but the check of standard output; returns the exit status.
int run_program(int argc, char** argv)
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

}  // namespace

int main(int argc, char** argv)
{
    int const status = run_program(argc, argv);
    // A transcript or help text that did not arrive is a failed run.
    std::string const output = standard_output_problem();
    if (output.empty()) return status;
    std::fprintf(stderr, "poisson: %s\n", output.c_str());
    return 1;
}
