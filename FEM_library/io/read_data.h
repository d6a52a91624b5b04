// Reads one input table file into a dense matrix.
#pragma once

#include "io/content_digest.h"

#include <Eigen/Dense>
#include <string>

// A missing, unreadable or empty file reads as the 1x1 table holding 0; a
// file that is not a table as the empty (0x0) table.
Eigen::MatrixXd read_data(std::string const& path);

// A table file read with its reasons.
struct table_file_read {
    // A file that exists and is not a well-formed table is refused: the
    // table is empty (0x0) and `problem` says why ("" on success). Only
    // regular files are read: a FIFO would block the run and a device such
    // as /dev/zero never ends, so both are refused like a directory.
    Eigen::MatrixXd table;
    std::string problem;
    // Why the file could not be opened ("" when it was); the table is then
    // the placeholder, which is fine where the folder announces no records,
    // but not where it announces some.
    std::string unopened;
};

// With `digest`, also what the bytes parsed held, for the result stamp; it
// is set only when they were read, and `*digested` then says so.
table_file_read read_table_file(std::string const& path, content_digest* digest = nullptr, bool* digested = nullptr);
