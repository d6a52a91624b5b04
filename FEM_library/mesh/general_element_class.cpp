#include "mesh/general_element_class.h"

#include "mesh/small_lu.h"

general_element_class::general_element_class()
    : id(0), dim(0), diff(0.0), paraview_type(0), source(0.0), nodes_per_element(0), n_quadrature_points(0)
{}

general_element_class::~general_element_class() = default;

void general_element_class::set_id(int new_id) { id = new_id; }
void general_element_class::set_diff(double new_diff) { diff = new_diff; }
void general_element_class::set_source(double new_source) { source = new_source; }
void general_element_class::set_local_conectivity(Eigen::VectorXd const& conectivity)
{
    local_conectivity = conectivity;
}
void general_element_class::set_local_coordinates(Eigen::MatrixXd const& coordinates)
{
    local_coordinates = coordinates;
}

Eigen::VectorXd const& general_element_class::get_local_conectivity() const { return local_conectivity; }
Eigen::MatrixXd const& general_element_class::get_local_K() const { return local_K; }
Eigen::MatrixXd const& general_element_class::get_local_f() const { return local_f; }
int general_element_class::get_dim() const { return dim; }
int general_element_class::get_nodes_per_element() const { return nodes_per_element; }
int general_element_class::get_paraview_type() const { return paraview_type; }

bool general_element_class::has_finite_local_system() const { return local_K.allFinite() && local_f.allFinite(); }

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
        small_lu const factors = factor_small(J);
        double const det_J = determinant_of(factors);
        small_matrix const J_inverse = inverse_of(factors);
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
