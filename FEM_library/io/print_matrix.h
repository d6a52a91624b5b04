// Draws a matrix as a box on standard output: four decimals, columns of
// seven characters, frame bytes of code page 437 (0xDA 0xBF 0xB3 0xC0 0xD9).
#pragma once

#include <Eigen/Dense>

void print_matrix(Eigen::MatrixXd const& m);
