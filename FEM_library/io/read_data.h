// Reads one input table file into a dense matrix.
#pragma once

#include <Eigen/Dense>
#include <string>

// A missing, unreadable or empty file reads as the 1x1 table holding 0; a
// file that is not a table as the empty (0x0) table.
Eigen::MatrixXd read_data(std::string const& path);

// Same, but a file that exists and is not a well-formed table is refused:
// the result is empty (0x0) and `problem` says why (empty on success).
// Only regular files are read: a FIFO would block the run and a device
// such as /dev/zero never ends, so both are refused like a directory.
Eigen::MatrixXd read_data(std::string const& path, std::string& problem);

// Same again, and `unopened` receives why the file could not be opened
// ("" when it was). The placeholder table of a missing file is fine where
// the folder announces no records, but not where it announces some.
Eigen::MatrixXd read_data(std::string const& path, std::string& problem, std::string& unopened);
