#include "mesh/element_tet_lin_class.h"

// N0 = xi, N1 = eta, N2 = zeta, N3 = 1 - xi - eta - zeta; one point at the
// centroid with the reference volume 1/6 as weight.
element_tet_lin_class::element_tet_lin_class()
{
    dim = 3;
    nodes_per_element = 4;
    paraview_type = 10;
    n_quadrature_points = 1;
    quadrature_weights.resize(1);
    quadrature_weights(0) = 0.16666666666666666;
    double const xi = 0.25, eta = 0.25, zeta = 0.25;
    shape_values.resize(n_quadrature_points, nodes_per_element);
    shape_derivatives.resize(dim, nodes_per_element);
    shape_values << xi, eta, zeta, ((1.0 - xi) - eta) - zeta;
    shape_derivatives << 1.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 1.0, -1.0;
}

element_tet_lin_class::~element_tet_lin_class() = default;
