#include "io/print_matrix.h"

#include <iomanip>
#include <iostream>

namespace {

// The frame is raw bytes whatever the terminal's encoding.
void border(char left, char right, Eigen::Index columns)
{
    std::cout << left;
    for (Eigen::Index j = 0; j < columns; ++j) std::cout << "       ";
    for (Eigen::Index j = 0; j + 1 < columns; ++j) std::cout << "  ";
    std::cout << right << std::endl;
}

}  // namespace

void print_matrix(Eigen::MatrixXd const& m)
{
    // The stream keeps precision 4, fixed and right afterwards, by design:
    // later times on the console follow this format.
    std::cout.precision(4);
    std::cout.setf(std::ios::fixed | std::ios::right);
    border('\xDA', '\xBF', m.cols());
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
        std::cout << '\xB3';
        for (Eigen::Index j = 0; j < m.cols(); ++j) {
            std::cout << std::setw(7) << std::right << m(i, j);
            std::cout << (j + 1 < m.cols() ? "  " : "\xB3");
        }
        std::cout << std::endl;
    }
    border('\xC0', '\xD9', m.cols());
}
