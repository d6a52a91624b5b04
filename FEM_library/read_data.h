// Reads one input table file into a dense matrix.
#pragma once

#include <Eigen/Dense>
#include <string>

// A missing, unreadable or empty file reads as the 1x1 table holding 0.
Eigen::MatrixXd read_data(std::string const& path);

// Same, but a file that exists and is not a well-formed table is refused:
// the result is empty (0x0) and `problem` says why (empty on success).
Eigen::MatrixXd read_data(std::string const& path, std::string& problem);
