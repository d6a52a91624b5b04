// The heat flux q = -D grad u of a solved mesh, one constant vector per
// element from the P1 kernel's gradients, with its magnitude; and the
// element groups a result file labels the elements with.
#pragma once

#include <Eigen/Dense>

#include <vector>

struct element_flux_field {
    std::vector<double> q;          // dim values per element, element-major
    std::vector<double> magnitude;  // |q| per element
};

// `connectivity`: one row of dim + 1 node ids per element; `coordinates`: one
// row per node; `diffusivity`: D of each element (at its temperature, when D
// depends on it); `u`: the nodal solution.
element_flux_field element_fluxes(int dim, Eigen::MatrixXd const& connectivity, Eigen::MatrixXd const& coordinates,
                                  std::vector<double> const& diffusivity, std::vector<double> const& u);

// One number per element: elements of the same material (`material`, a D or
// a curve id) and the same source share it, numbered 0, 1, ... in the order
// the pairs first occur in the element list.
std::vector<int> element_groups(std::vector<double> const& material, std::vector<double> const& source);
