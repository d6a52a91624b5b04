#include "mesh/element_tri_lin_class.h"

#include "mesh/p1_kernel.h"

// N0 = xi, N1 = eta, N2 = 1 - xi - eta; one point at the centroid with the
// reference area 0.5 as weight (the kernel's one-point rule).
element_tri_lin_class::element_tri_lin_class()
{
    using rule = p1_reference<2>;
    dim = 2;
    nodes_per_element = 3;
    paraview_type = 5;
    n_quadrature_points = 1;
    quadrature_weights.resize(1);
    quadrature_weights(0) = rule::weight;
    shape_values.resize(n_quadrature_points, nodes_per_element);
    shape_derivatives.resize(dim, nodes_per_element);
    shape_values << rule::shape_value(0), rule::shape_value(1), rule::shape_value(2);
    shape_derivatives << 1.0, 0.0, -1.0, 0.0, 1.0, -1.0;
}

element_tri_lin_class::~element_tri_lin_class() = default;
