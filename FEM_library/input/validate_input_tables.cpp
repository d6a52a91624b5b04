#include "input/validate_input_tables.h"

#include "input/convection_value_problem.h"
#include "input/dimension_of.h"
#include "input/element_orientation_problem.h"
#include "input/node_references.h"
#include "input/undetermined_node_problem.h"
#include "input/validate_table_structure.h"
#include "io/input_tables.h"
#include "mesh/element_jacobian_determinant.h"
#include "mesh/p1_kernel.h"

#include <cmath>
#include <vector>

namespace {

// Every node must be tied to a prescribed value through the elements
// (undetermined_node_problem.h): the whole mesh's nodes joined by its
// elements, anchored by the Dirichlet nodes and by each convection record
// whose terms are not zero, through every node it touches.
std::string undetermined_part(Eigen::MatrixXd const& connectivity, Eigen::MatrixXd const& coordinates,
                              Eigen::MatrixXd const& dirichlet_bc, long long dirichlet_rows,
                              Eigen::MatrixXd const& line_robin_bc, long long line_rows,
                              Eigen::MatrixXd const& surf_robin_bc, long long surf_rows)
{
    auto const node_count = static_cast<int>(coordinates.rows());
    anchored_parts parts(static_cast<std::size_t>(node_count));
    std::vector<char> in_element(static_cast<std::size_t>(node_count), 0);
    for (Eigen::Index e = 0; e < connectivity.rows(); ++e)
        for (Eigen::Index k = 0; k < connectivity.cols(); ++k) {
            auto const node = static_cast<std::size_t>(connectivity(e, k));
            in_element[node] = 1;
            parts.join(static_cast<std::size_t>(connectivity(e, 0)), node);
        }
    for (int node = 0; node < node_count; ++node)
        parts.add(static_cast<std::size_t>(node), {false, node, in_element[static_cast<std::size_t>(node)] != 0});
    part_summary const anchor{true, -1, false};
    for (Eigen::Index r = 0; r < dirichlet_rows; ++r) parts.add(static_cast<std::size_t>(dirichlet_bc(r, 0)), anchor);
    auto const anchor_records = [&](Eigen::MatrixXd const& table, long long rows, int nodes) {
        for (Eigen::Index r = 0; r < rows; ++r) {
            auto const corner = [&](int i, int k) {
                return coordinates(static_cast<Eigen::Index>(table(r, i)), static_cast<Eigen::Index>(k));
            };
            double const measure = nodes == 3 ? p1_face_area(corner) : p1_edge_length(corner);
            if (!convection_record_anchors(table(r, nodes), measure, nodes)) continue;
            for (int k = 0; k < nodes; ++k) parts.add(static_cast<std::size_t>(table(r, k)), anchor);
        }
    };
    anchor_records(line_robin_bc, line_rows, 2);
    anchor_records(surf_robin_bc, surf_rows, 3);
    return parts.undetermined();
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
    auto const det_of = [&](long long e) {
        return element_jacobian_determinant(coordinates, connectivity, static_cast<Eigen::Index>(e), dim);
    };
    // check_data matched the element count with connectivity's rows: there is an element 0.
    double const first_det = det_of(0);
    problem = lowest_misoriented_element(
                  connectivity.rows(), [](long long e) { return e; }, det_of, first_det)
                  .reason;
    if (!problem.empty()) return problem;
    auto const dirichlet_rows = static_cast<long long>(general(3, 0) + general(4, 0));
    problem = undetermined_part(connectivity, coordinates, dirichlet_bc, dirichlet_rows, line_robin_bc, line_rows,
                                surf_robin_bc, surf_rows);
    if (problem.empty()) orientation = first_det > 0.0 ? 1 : -1;
    return problem;
}
