// Turns the text of one input table into a dense matrix, or says exactly
// why the text is not a table. read_data wraps it for files; the fuzz
// targets use it on raw bytes.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <string>

// Parses `size` bytes at `text`. On success fills `table` and returns "".
// On malformed text leaves `table` empty (0x0) and returns a one-line reason
// that starts with the 1-based line number. Text with no values at all
// (empty, or only whitespace) is the 1x1 table 0.
std::string parse_table(char const* text, std::size_t size, Eigen::MatrixXd& table);
