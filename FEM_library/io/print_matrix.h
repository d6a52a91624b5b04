// Draws a matrix as a box on a stream: four decimals, columns of seven
// characters, frame bytes of code page 437 (0xDA 0xBF 0xB3 0xC0 0xD9).
#pragma once

#include <Eigen/Dense>
#include <ostream>

// Leaves `out` at precision 4, fixed and right-adjusted (see the .cpp).
void print_matrix(Eigen::MatrixXd const& m, std::ostream& out);
