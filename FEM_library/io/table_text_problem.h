// Why a table text is not a table, as data: where the single pass over the
// text meets the fault and what it saw. The console program and the MPI
// tool, which reads a table in slices and combines their faults, word the
// reason with one function.
#pragma once

#include <string>

struct table_text_fault {
    // In the order one line meets them: a bad word (or a word after a bare
    // carriage return) stops the line, then a values line is judged for an
    // earlier blank line, then for its length.
    enum kind_t { none, not_a_number, too_large, blank_line, column_count, carriage_return } kind = none;
    long long line = 0;     // 1-based line where the pass meets the fault
    std::string word;       // the word at fault, quoted (not_a_number, too_large)
    long long blank = 0;    // the first blank line before `line` (blank_line)
    long long values = 0;   // values on `line` (column_count)
    long long columns = 0;  // values on line 1 (column_count)

    // Orders faults as one pass over the whole text would meet them.
    long long order() const
    {
        return line * 4 + (kind == too_large || kind == carriage_return ? not_a_number : kind) - not_a_number;
    }
};

// The one-line reason, starting with "line N: "; "" for no fault.
std::string table_text_problem(table_text_fault const& fault);
