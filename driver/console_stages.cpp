/*
 * Runs each pipeline step inside one checked stage. The hook first reserves the heap the step will
 * need, then runs the work and prints its notice while the stage line is still open. Only a step
 * that passed gets its reports and warnings; either way the result goes back to the pipeline.
 */
#include "driver/console_stages.h"

#include "driver/reserve_memory.h"
#include "driver/run_stage.h"
#include "driver/transcript.h"

#include "input/diffusivity_contrast.h"
#include "input/film_contrast.h"

#include <iostream>

namespace {

// Heap the step is about to take in small pieces, prepared in one block
// inside its stage (driver/reserve_memory.h).
std::size_t bytes_ahead(step_id id, poisson_pipeline const& pipeline)
{
    if (id == step_id::create_objects) return pipeline.object_bytes();
    if (id == step_id::compute_local_systems) return pipeline.assembly_bytes();
    return 0;
}

// What follows a step's DONE line.
void report_after(step_id id, step_result const& result, poisson_pipeline const& pipeline, int solver,
                  stage_clock::time_point run_start)
{
    if (id == step_id::import_tables) print_summary(pipeline.counts());
    if (id == step_id::solve) print_solver_report(pipeline.iterations(), pipeline.estimated_error());
    if (id == step_id::export_results) print_total_time(run_start);
    for (std::string const& warning : result.warnings) print_warning(warning);
    // These follow the result's own warnings; an empty text prints nothing.
    if (id == step_id::solve) {
        print_warning(console_contrast_warning(pipeline.tables().material, solver));
        print_warning(console_film_contrast_warning(pipeline.tables(), solver));
    }
}

}  // namespace

step_hook console_stages(poisson_pipeline const& pipeline, int solver)
{
    auto const run_start = stage_clock::now();
    // The pipeline is held by reference and must outlive the hook; the solver number and start
    // time are copied, because both are locals of this call.
    return [&pipeline, solver, run_start](pipeline_step const& step, step_work const& work) {
        step_result result;
        bool const passed = run_checked_stage(step.message, [&] {
            std::size_t const bytes = bytes_ahead(step.id, pipeline);
            if (bytes > 0) reserve_memory(bytes);
            result = work();
            std::cout << result.notice;
            return result.problem;
        });
        // A problem has already been printed by run_checked_stage, and that step's warnings are
        // dropped.
        if (passed) report_after(step.id, result, pipeline, solver, run_start);
        return result;
    };
}
