// The console program's hook on the pipeline's steps: each step is one
// stage line of the transcript, timed, with what the transcript prints
// after its DONE line (the import summary, the solver report, the total
// time) and the step's warnings on standard error.
#pragma once

#include "poisson_pipeline.h"

// For a run of `pipeline` with the menu's `solver` number; the run's clock
// starts here.
step_hook console_stages(poisson_pipeline const& pipeline, int solver);
