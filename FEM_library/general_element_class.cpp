#include "general_element_class.h"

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

// The Jacobian determinant keeps its sign: the sign conventions of the whole
// system (element matrices, negative face loads in 3D) rest on it. The order
// of the products is fixed so that results are reproducible to the last bit.
void general_element_class::compute_local_K_and_f()
{
    int const n = nodes_per_element;
    int const d = dim;
    Eigen::MatrixXd K_acc = Eigen::MatrixXd::Zero(n, n);
    Eigen::MatrixXd f_acc = Eigen::MatrixXd::Zero(n, 1);
    for (int g = 0; g < n_quadrature_points; ++g) {
        Eigen::MatrixXd const R_g = shape_derivatives.block(d * g, 0, d, n);
        Eigen::MatrixXd const J = R_g * local_coordinates;
        double const det_J = J.determinant();
        double const omega = det_J * quadrature_weights(g);
        Eigen::MatrixXd const B = J.inverse() * R_g;
        Eigen::MatrixXd const B_x = B.row(0);
        Eigen::MatrixXd const B_y = B.row(1);
        Eigen::MatrixXd outer = B_x.transpose() * B_x + B_y.transpose() * B_y;
        if (d == 3) {
            Eigen::MatrixXd const B_z = B.row(2);
            outer += B_z.transpose() * B_z;
        }
        K_acc = (outer * diff) * omega + K_acc;
        f_acc = (shape_values.row(g).transpose() * source) * omega + f_acc;
    }
    local_K = K_acc;
    local_f = f_acc;
}
