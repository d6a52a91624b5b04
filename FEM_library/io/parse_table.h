// Turns the text of one input table into a dense matrix, or says exactly
// why the text is not a table. The driver and the fuzz targets use it on
// raw bytes; read_data wraps it for files.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <string>

// Parses `size` bytes at `text`. On success fills `table` and returns true.
// On malformed text returns false, leaves `table` empty (0x0) and sets
// `problem` to a one-line reason that starts with the 1-based line number.
// Text with no values at all (empty, or only whitespace) is the 1x1 table 0.
bool parse_table(char const* text, std::size_t size, Eigen::MatrixXd& table, std::string& problem);
