#include "general_element_class.h"

#include <cmath>
#include <utility>

general_element_class::general_element_class()
    : id(0), dim(0), diff(0.0), paraview_type(0), source(0.0), nodes_per_element(0), n_quadrature_points(0)
{
}

general_element_class::~general_element_class() = default;

void general_element_class::set_id(int const& new_id) { id = new_id; }
void general_element_class::set_diff(double const& new_diff) { diff = new_diff; }
void general_element_class::set_source(double const& new_source) { source = new_source; }
void general_element_class::set_local_conectivity(Eigen::VectorXd const& conectivity) { local_conectivity = conectivity; }
void general_element_class::set_local_coordinates(Eigen::MatrixXd const& coordinates) { local_coordinates = coordinates; }

Eigen::VectorXd general_element_class::get_local_conectivity() const { return local_conectivity; }
Eigen::MatrixXd general_element_class::get_local_K() const { return local_K; }
Eigen::MatrixXd general_element_class::get_local_f() const { return local_f; }
double general_element_class::get_dim() const { return static_cast<double>(dim); }
double general_element_class::get_nodes_per_element() const { return static_cast<double>(nodes_per_element); }
int general_element_class::get_paraview_type() const { return paraview_type; }

bool general_element_class::has_finite_local_system() const { return local_K.allFinite() && local_f.allFinite(); }

namespace {

using small_matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, 4, 4>;

// LU decomposition with partial pivoting of the d x d Jacobian (d <= 3),
// giving its signed determinant and its inverse. Written out because the
// library's general routines cost several times more than the arithmetic
// for matrices this small, and this runs once per element.
void lu_determinant_and_inverse(small_matrix lu, double& determinant, small_matrix& inverse)
{
    int const d = static_cast<int>(lu.rows());
    int permutation[3] = {0, 1, 2};
    bool odd = false;
    for (int k = 0; k < d; ++k) {
        int pivot = k;
        for (int i = k + 1; i < d; ++i)
            if (std::abs(lu(i, k)) > std::abs(lu(pivot, k))) pivot = i;
        if (lu(pivot, k) != 0.0) {
            if (pivot != k) {
                lu.row(k).swap(lu.row(pivot));
                std::swap(permutation[k], permutation[pivot]);
                odd = !odd;
            }
            for (int i = k + 1; i < d; ++i) lu(i, k) /= lu(k, k);
        }
        for (int i = k + 1; i < d; ++i)
            for (int j = k + 1; j < d; ++j) lu(i, j) -= lu(i, k) * lu(k, j);
    }
    double product = lu(0, 0);
    for (int k = 1; k < d; ++k) product *= lu(k, k);
    determinant = odd ? -product : product;
    inverse.resize(d, d);
    for (int column = 0; column < d; ++column) {
        double x[3];
        for (int i = 0; i < d; ++i) x[i] = permutation[i] == column ? 1.0 : 0.0;
        for (int i = 0; i < d; ++i)  // forward substitution with the unit lower factor, column by column
            for (int r = i + 1; r < d; ++r) x[r] -= x[i] * lu(r, i);
        for (int i = d - 1; i >= 0; --i) {  // back substitution with the upper factor, column by column
            x[i] *= 1.0 / lu(i, i);
            for (int r = 0; r < i; ++r) x[r] -= x[i] * lu(r, i);
        }
        for (int i = 0; i < d; ++i) inverse(i, column) = x[i];
    }
}

}  // namespace

// The Jacobian determinant keeps its sign: the sign conventions of the whole
// system (element matrices, negative face loads in 3D) rest on it. The order
// of the products is fixed so that results are reproducible to the last bit.
// Temporaries live on the stack (at most 4 x 4): this runs once per element.
void general_element_class::compute_local_K_and_f()
{
    using small_row = Eigen::Matrix<double, 1, Eigen::Dynamic, Eigen::RowMajor, 1, 4>;
    int const n = nodes_per_element;
    int const d = dim;
    small_matrix K_acc = small_matrix::Zero(n, n);
    small_matrix f_acc = small_matrix::Zero(n, 1);
    for (int g = 0; g < n_quadrature_points; ++g) {
        small_matrix const R_g = shape_derivatives.block(d * g, 0, d, n);
        small_matrix const J = R_g * small_matrix(local_coordinates);
        double det_J = 0.0;
        small_matrix J_inverse;
        lu_determinant_and_inverse(J, det_J, J_inverse);
        double const omega = det_J * quadrature_weights(g);
        small_matrix const B = J_inverse * R_g;
        small_row const B_x = B.row(0);
        small_row const B_y = B.row(1);
        small_matrix outer = B_x.transpose() * B_x + B_y.transpose() * B_y;
        if (d == 3) {
            small_row const B_z = B.row(2);
            outer += B_z.transpose() * B_z;
        }
        K_acc = (outer * diff) * omega + K_acc;
        f_acc = (shape_values.row(g).transpose() * source) * omega + f_acc;
    }
    local_K = K_acc;
    local_f = f_acc;
}
