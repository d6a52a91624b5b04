#include "input/validate_input_tables.h"

#include "input/convection_value_problem.h"
#include "input/dimension_of.h"
#include "input/element_orientation_problem.h"
#include "input/node_references.h"
#include "input/undetermined_node_problem.h"
#include "input/validate_table_structure.h"
#include "io/input_tables.h"
#include "mesh/element_jacobian_determinant.h"

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Every node must be tied to a prescribed value through the elements: a node
// in no element, or a connected part of the mesh without a Dirichlet node or
// a convection record with h > 0, leaves the system singular, and no solver
// can give it a value.
std::string undetermined_part(Eigen::MatrixXd const& connectivity, Eigen::MatrixXd const& dirichlet_bc,
                              long long dirichlet_rows, Eigen::MatrixXd const& line_robin_bc, long long line_rows,
                              Eigen::MatrixXd const& surf_robin_bc, long long surf_rows, int node_count)
{
    std::vector<int> parent(static_cast<std::size_t>(node_count));
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&parent](int x) {
        while (parent[static_cast<std::size_t>(x)] != x) {
            int& up = parent[static_cast<std::size_t>(x)];
            up = parent[static_cast<std::size_t>(up)];
            x = up;
        }
        return x;
    };
    std::vector<char> in_element(static_cast<std::size_t>(node_count), 0);
    for (Eigen::Index e = 0; e < connectivity.rows(); ++e) {
        int const first = find(static_cast<int>(connectivity(e, 0)));
        for (Eigen::Index k = 0; k < connectivity.cols(); ++k) {
            int const node = static_cast<int>(connectivity(e, k));
            in_element[static_cast<std::size_t>(node)] = 1;
            parent[static_cast<std::size_t>(find(node))] = first;
        }
    }
    std::vector<char> prescribed(static_cast<std::size_t>(node_count), 0);
    for (Eigen::Index r = 0; r < dirichlet_rows; ++r)
        prescribed[static_cast<std::size_t>(find(static_cast<int>(dirichlet_bc(r, 0))))] = 1;
    // A record's nodes all lie in one part (or in none, off the mesh).
    for (Eigen::Index r = 0; r < line_rows; ++r)
        if (line_robin_bc(r, 2) > 0.0)
            prescribed[static_cast<std::size_t>(find(static_cast<int>(line_robin_bc(r, 0))))] = 1;
    for (Eigen::Index r = 0; r < surf_rows; ++r)
        if (surf_robin_bc(r, 3) > 0.0)
            prescribed[static_cast<std::size_t>(find(static_cast<int>(surf_robin_bc(r, 0))))] = 1;
    for (int node = 0; node < node_count; ++node)
        if (!prescribed[static_cast<std::size_t>(find(node))])
            return undetermined_node_problem(node, in_element[static_cast<std::size_t>(node)] != 0);
    return "";
}

}  // namespace

std::string validate_input_tables(Eigen::MatrixXd const& general, Eigen::MatrixXd const& connectivity,
                                  Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& dirichlet_bc,
                                  Eigen::MatrixXd const& material, Eigen::MatrixXd const& source,
                                  Eigen::MatrixXd const& line_neumann_bc, Eigen::MatrixXd const& surf_neumann_bc,
                                  Eigen::MatrixXd const& line_robin_bc, Eigen::MatrixXd const& surf_robin_bc,
                                  int& orientation)
{
    orientation = 0;
    input_shapes shapes{shape_of(connectivity), shape_of(coordinates),     shape_of(dirichlet_bc),   shape_of(material),
                        shape_of(source),       shape_of(line_neumann_bc), shape_of(surf_neumann_bc)};
    shapes.line_robin_bc = shape_of(line_robin_bc);
    shapes.surf_robin_bc = shape_of(surf_robin_bc);
    std::string problem =
        validate_table_structure(general, shapes, [&](char const* file, long long rows, int columns, int node_count) {
            std::string const name = file;
            Eigen::MatrixXd const& table = name == "connectivity.txt"      ? connectivity
                                           : name == "dirichlet_bc.txt"    ? dirichlet_bc
                                           : name == "line_neumann_bc.txt" ? line_neumann_bc
                                           : name == "surf_neumann_bc.txt" ? surf_neumann_bc
                                           : name == "line_robin_bc.txt"   ? line_robin_bc
                                                                           : surf_robin_bc;
            return node_references(table, file, 0, rows, columns, node_count);
        });
    if (!problem.empty()) return problem;
    auto const line_rows = static_cast<long long>(general_entry(general, 7));
    auto const surf_rows = static_cast<long long>(general_entry(general, 8));
    problem = convection_value_problem(line_robin_bc, "line_robin_bc.txt", 0, line_rows, 2);
    if (problem.empty()) problem = convection_value_problem(surf_robin_bc, "surf_robin_bc.txt", 0, surf_rows, 3);
    if (!problem.empty()) return problem;

    // validate_table_structure accepted the element type and the columns.
    int const dim = dimension_of(static_cast<int>(general(0, 0)));
    auto const node_count = static_cast<int>(coordinates.rows());
    double first_det = 0.0;
    for (Eigen::Index e = 0; e < connectivity.rows(); ++e) {
        double const det = element_jacobian_determinant(coordinates, connectivity, e, dim);
        if (e == 0) first_det = det;
        problem = element_orientation_problem(e, det, first_det);
        if (!problem.empty()) return problem;
    }
    auto const dirichlet_rows = static_cast<long long>(general(3, 0) + general(4, 0));
    problem = undetermined_part(connectivity, dirichlet_bc, dirichlet_rows, line_robin_bc, line_rows, surf_robin_bc,
                                surf_rows, node_count);
    if (problem.empty()) orientation = first_det > 0.0 ? 1 : -1;
    return problem;
}
