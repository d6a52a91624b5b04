#include "io/print_matrix.h"

#include <iomanip>

namespace {

// The frame is raw bytes whatever the terminal's encoding.
void border(std::ostream& out, char left, char right, Eigen::Index columns)
{
    out << left;
    for (Eigen::Index j = 0; j < columns; ++j) out << "       ";
    for (Eigen::Index j = 0; j + 1 < columns; ++j) out << "  ";
    out << right << std::endl;
}

}  // namespace

void print_matrix(Eigen::MatrixXd const& m, std::ostream& out)
{
    // The stream keeps precision 4, fixed and right afterwards, by design:
    // later times on the console follow this format.
    out.precision(4);
    out.setf(std::ios::fixed | std::ios::right);
    border(out, '\xDA', '\xBF', m.cols());
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
        out << '\xB3';
        for (Eigen::Index j = 0; j < m.cols(); ++j) {
            out << std::setw(7) << std::right << m(i, j);
            out << (j + 1 < m.cols() ? "  " : "\xB3");
        }
        out << std::endl;
    }
    border(out, '\xC0', '\xD9', m.cols());
}
