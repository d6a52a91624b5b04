#include "mesh/element_tri_lin_class.h"

// N0 = xi, N1 = eta, N2 = 1 - xi - eta; one point at the centroid with the
// reference area 0.5 as weight.
element_tri_lin_class::element_tri_lin_class()
{
    dim = 2;
    nodes_per_element = 3;
    paraview_type = 5;
    n_quadrature_points = 1;
    quadrature_weights.resize(1);
    quadrature_weights(0) = 0.5;
    double const xi = 0.3333333333333333, eta = 0.3333333333333333;
    shape_values.resize(n_quadrature_points, nodes_per_element);
    shape_derivatives.resize(dim, nodes_per_element);
    // Evaluated left to right in double: the third value is 0.3333333333333334.
    shape_values << xi, eta, (1.0 - xi) - eta;
    shape_derivatives << 1.0, 0.0, -1.0, 0.0, 1.0, -1.0;
}

element_tri_lin_class::~element_tri_lin_class() = default;
