// The heat flux q = -D grad u of a solved mesh, one vector per element,
// with its magnitude; and the element groups a result file labels the
// elements with.
#pragma once

#include "mesh/element_kind.h"
#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"

#include <Eigen/Dense>

#include <vector>

struct element_flux_field {
    std::vector<double> q;          // dim values per element, element-major
    std::vector<double> magnitude;  // |q| per element
};

// q of one element of `kind` from its nodal values u (local node order),
// `node(j, k)` being coordinate k of its node j: the P1 gradient, constant
// over a linear element, or a quadratic element's gradient at its centroid.
// Both programs' flux fields are made of it.
template <int dim, class node_type>
void element_flux_of(element_kind const& kind, node_type const& node, double diffusivity, double const* u,
                     double (&q)[dim])
{
    if (kind.nodes_per_element > kind.vertices)
        p2_element_flux<dim>(node, diffusivity, u, q);
    else
        p1_simplex<dim>(node).flux(diffusivity, u, q);
}

// `connectivity`: one row of the kind's node ids per element; `coordinates`:
// one row per node; `diffusivity`: D of each element (at its temperature,
// when D depends on it); `u`: the nodal solution.
element_flux_field element_fluxes(element_kind const& kind, Eigen::MatrixXd const& connectivity,
                                  Eigen::MatrixXd const& coordinates, std::vector<double> const& diffusivity,
                                  std::vector<double> const& u);

// One number per element: elements of the same material (`material`, a D or
// a curve id) and the same source share it, numbered 0, 1, ... in the order
// the pairs first occur in the element list.
std::vector<int> element_groups(std::vector<double> const& material, std::vector<double> const& source);
