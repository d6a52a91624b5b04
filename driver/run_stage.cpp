/*
 * Times and prints the stage lines. A stage records its start and name when constructed and leaves
 * its console line open; done() or the bad-data ending then closes that line. The name outlives
 * the stage object, so it can still be reported after an exception has unwound it.
 */
#include "run_stage.h"

#include <cstdio>
#include <iomanip>
#include <iostream>

double elapsed_seconds(stage_clock::time_point start, stage_clock::time_point end)
{
    auto const ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    return static_cast<double>(static_cast<float>(ticks) / 1e9f);
}

namespace {

std::string& last_stage_name()
{
    static std::string name;
    return name;
}

}  // namespace

std::string const& current_stage_name() { return last_stage_name(); }

stage::stage(char const* message, bool padded) : start(stage_clock::now())
{
    std::string name(message);
    // "Populating nodes: ..." is stored as "Populating nodes"; a message without ": ..." is stored
    // whole, since find then returns npos.
    last_stage_name() = name.substr(0, name.find(": ..."));
    if (padded)
        // Flushed, so that a reader behind a pipe sees which stage is running.
        std::cout << std::left << std::setw(40) << message << std::flush;
    else
        std::cout << message << std::flush;
}

void print_bad_data_ending()
{
    std::cout << "\b\b\b BAD" << std::endl
              << "Please check input data.." << std::endl
              << "Exiting execution.." << std::endl
              << std::endl;
}

void report_bad_data(std::string const& reason)
{
    print_bad_data_ending();
    std::fprintf(stderr, "%s\n", reason.c_str());
}

void stage::done()
{
    std::cout << "\b\b\b DONE in " << elapsed_seconds(start, stage_clock::now()) << " seconds" << std::endl;
}

void end_teardown() { std::cout << std::endl; }
