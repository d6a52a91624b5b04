// The console transcript's fixed lines beyond the stage lines: the import
// summary, the solver report, the total time, and the out-of-memory ending.
#pragma once

#include "driver/run_stage.h"

#include "io/input_tables.h"

#include <string>

// The five summary lines after the import.
void print_summary(announced_counts const& counts);

// "  Number of iterations: " and "  Estimated error: " (scientific notation,
// then back to fixed).
void print_solver_report(int iterations, double error);

// The blank line after the export's DONE line and the padded TOTAL TIME
// line, timed from `run_start` to now, with its blank line.
void print_total_time(stage_clock::time_point run_start);

// One line on standard error; nothing for "".
void print_warning(std::string const& line);

// Ends a run that ran out of memory: closes the open stage line and says on
// standard error in which stage, and what the mesh needs by its counts.
void report_out_of_memory(announced_counts const& counts, double bytes_needed);
