// The stage protocol: every stage of a run is one console line, its message
// padded to 40 characters, then "\b\b\b DONE in <seconds> seconds".
#pragma once

#include <chrono>
#include <string>
#include <utility>

using stage_clock = std::chrono::system_clock;

// Seconds between two readings, in the single precision the transcript uses.
double elapsed_seconds(stage_clock::time_point start, stage_clock::time_point end);

// One running stage: the constructor starts the clock and writes the padded
// message, done() writes the DONE line.
class stage {
public:
    explicit stage(char const* message, bool padded = true);
    void done();
    stage_clock::time_point started() const { return start; }

private:
    stage_clock::time_point start;
};

// The message of the stage begun last (without its dots), for a report of a
// failure that ends the run from inside a stage; "" before the first.
std::string const& current_stage_name();

template <class work_type>
void run_stage(char const* message, work_type&& work)
{
    stage current(message);
    std::forward<work_type>(work)();
    current.done();
}

// The teardown stage: its message is written without padding, and its
// DONE line is followed by one more blank line.
void end_teardown();
template <class work_type>
void run_teardown_stage(char const* message, work_type&& work)
{
    stage current(message, false);
    std::forward<work_type>(work)();
    current.done();
    end_teardown();
}

// Ends a stage with "\b\b\b BAD" and the request to check the input.
void print_bad_data_ending();

// The same, and the reason on standard error.
void report_bad_data(std::string const& reason);

// A stage whose work returns "" or the reason why the input cannot be
// processed. Returns false, after the bad-data ending, in the latter case.
template <class work_type>
bool run_checked_stage(char const* message, work_type&& work)
{
    stage current(message);
    std::string const problem = std::forward<work_type>(work)();
    if (!problem.empty()) {
        report_bad_data(problem);
        return false;
    }
    current.done();
    return true;
}
