// Parses one run of whole lines of a table's text on its own, as the MPI
// tool's ranks each read their byte range of a file. Reports, beside the
// rows, what combining the runs of all ranks into the console program's
// verdict needs: where the values start, blank lines, the first row's length
// and the first fault of the run judged alone.
#pragma once

#include "io/table_text_problem.h"

#include <cstddef>
#include <vector>

struct table_text_slice {
    std::vector<double> values;       // rows x columns, row-major
    long long rows = 0;               // values lines read (up to the fault, if any)
    long long columns = 0;            // values on the first values line of the run
    long long lines = 0;              // lines in the run (an unterminated last line counts)
    long long first_values_line = 0;  // first line holding a word, 0 when none
    // First blank line the run's values do not follow: before
    // first_values_line it leads the run, after it the run ends in blank lines.
    long long first_blank_line = 0;
    // The run's first fault, its first values line standing for line 1. Line
    // numbers count from 1 at the run's start.
    table_text_fault fault;
};

// `at_file_start`: the run starts the file, which may begin with a
// byte-order mark.
table_text_slice parse_table_slice(char const* text, std::size_t size, bool at_file_start);
