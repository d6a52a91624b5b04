#include "mesh/general_element_class.h"

#include "mesh/element_kind.h"

general_element_class::general_element_class()
    : id(0), dim(0), diff(0.0), paraview_type(0), source(0.0), nodes_per_element(0), n_quadrature_points(0)
{}

general_element_class::~general_element_class() = default;

void general_element_class::set_kind(int const type_code, int const quadrature_points)
{
    element_kind const& kind = *element_kind_of(type_code);
    dim = kind.dim;
    nodes_per_element = kind.nodes_per_element;
    paraview_type = kind.type_code;
    n_quadrature_points = quadrature_points;
}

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
Eigen::MatrixXd const& general_element_class::get_local_coordinates() const { return local_coordinates; }
Eigen::MatrixXd const& general_element_class::get_local_K() const { return local_K; }
Eigen::MatrixXd const& general_element_class::get_local_f() const { return local_f; }
int general_element_class::get_dim() const { return dim; }
int general_element_class::get_nodes_per_element() const { return nodes_per_element; }
int general_element_class::get_paraview_type() const { return paraview_type; }

bool general_element_class::has_finite_local_system() const { return local_K.allFinite() && local_f.allFinite(); }

void general_element_class::compute_local_K_and_f()
{
    element_kind_of(paraview_type)->local_system(local_coordinates, diff, source, local_K, local_f);
}

void general_element_class::release_local_system()
{
    local_K.resize(0, 0);
    local_f.resize(0, 0);
}
