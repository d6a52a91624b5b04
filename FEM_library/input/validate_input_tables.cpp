#include "input/validate_input_tables.h"

#include "input/element_orientation_problem.h"
#include "input/node_references.h"
#include "input/undetermined_node_problem.h"
#include "input/validate_table_structure.h"
#include "io/input_table_registry.h"
#include "io/input_tables.h"
#include "mesh/boundary_role.h"
#include "mesh/element_jacobian_determinant.h"
#include "mesh/element_kind.h"
#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"

#include <cmath>
#include <vector>

namespace {

// Every node must be tied to a prescribed value through the elements
// (undetermined_node_problem.h): the whole mesh's nodes joined by its
// elements, anchored by the Dirichlet nodes and by each boundary record
// whose terms anchor (record_anchors, judged on its vertices' edge or
// face), through every node it touches.
std::string undetermined_part(input_tables const& t, element_kind const& kind, int node_count)
{
    Eigen::MatrixXd const& connectivity = t.connectivity;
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
    auto const dirichlet_rows = static_cast<long long>(t.general(3, 0) + t.general(4, 0));
    for (Eigen::Index r = 0; r < dirichlet_rows; ++r) parts.add(static_cast<std::size_t>(t.dirichlet_bc(r, 0)), anchor);
    for (input_table const& table : input_table_registry()) {
        if (!table.is_boundary()) continue;
        Eigen::MatrixXd const& records = t.*table.table;
        auto const rows = static_cast<long long>(general_entry(t.general, table.count_line));
        int const nodes = node_columns(table, kind);
        Eigen::RowVectorXd values(table.value_columns);
        int const vertices = table.boundary_dim;  // an edge's 2, a face's 3, before any midside node
        for (Eigen::Index r = 0; r < rows; ++r) {
            for (int v = 0; v < table.value_columns; ++v) values(v) = records(r, nodes + v);
            auto const corner = [&](int i, int k) {
                return t.coordinates(static_cast<Eigen::Index>(records(r, i)), static_cast<Eigen::Index>(k));
            };
            if (!record_anchors(boundary_role_of(table), values.data(), p1_facet_measure(corner, vertices), vertices))
                continue;
            for (int k = 0; k < nodes; ++k) parts.add(static_cast<std::size_t>(records(r, k)), anchor);
        }
    }
    return parts.undetermined();
}

// The first record of `table` whose values its role refuses; a role whose
// values are temperatures first needs temperature_unit.txt.
std::string record_value_problem(input_tables const& t, input_table const& table, int node_columns)
{
    boundary_role const& role = boundary_role_of(table);
    auto const rows = static_cast<long long>(general_entry(t.general, table.count_line));
    if (rows > 0 && role.needs_temperature_unit && !t.unit_problem.empty()) return t.unit_problem;
    Eigen::MatrixXd const& records = t.*table.table;
    Eigen::RowVectorXd values(table.value_columns);
    for (long long r = 0; r < rows; ++r) {
        for (int v = 0; v < table.value_columns; ++v) values(v) = records(r, node_columns + v);
        std::string problem = role.value_problem(table.file, r, values.data(), t.kelvin_offset);
        if (!problem.empty()) return problem;
    }
    return "";
}

// The first quadratic element whose edge nodes fold it: det J vanishes or
// takes the other sign than its vertices' at a quadrature point.
std::string folded_element(Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& connectivity, int dim,
                           double first_det)
{
    int const expected = first_det > 0.0 ? 1 : -1;
    for (Eigen::Index e = 0; e < connectivity.rows(); ++e) {
        auto const node = [&](int j, int k) {
            return coordinates(static_cast<Eigen::Index>(connectivity(e, j)), static_cast<Eigen::Index>(k));
        };
        int const sign = dim == 2 ? p2_jacobian_sign<2>(node) : p2_jacobian_sign<3>(node);
        if (sign != expected) return element_fold_problem(e);
    }
    return "";
}

}  // namespace

std::string validate_input_tables(input_tables const& t, int& orientation)
{
    Eigen::MatrixXd const &general = t.general, &connectivity = t.connectivity, &coordinates = t.coordinates;
    orientation = 0;
    input_shapes shapes;
    for (input_table const& table : input_table_registry())
        if (table_shape* shape = shape_field(shapes, table)) *shape = shape_of(t.*table.table);
    std::string problem =
        validate_table_structure(general, shapes, [&](char const* file, long long rows, int columns, int node_count) {
            return node_references(t.*input_table_named(file)->table, file, 0, rows, columns, node_count);
        });
    if (!problem.empty()) return problem;
    // validate_table_structure accepted the element type and the columns.
    element_kind const& kind = *element_kind_of(static_cast<int>(general(0, 0)));
    for (input_table const& table : input_table_registry())
        if (problem.empty() && table.is_boundary()) problem = record_value_problem(t, table, node_columns(table, kind));
    if (!problem.empty()) return problem;

    int const dim = kind.dim;
    auto const node_count = static_cast<int>(coordinates.rows());
    auto const det_of = [&](long long e) {
        return element_jacobian_determinant(coordinates, connectivity, static_cast<Eigen::Index>(e), dim);
    };
    // check_data matched the element count with connectivity's rows: there is an element 0.
    double const first_det = det_of(0);
    problem = lowest_misoriented_element(
                  connectivity.rows(), [](long long e) { return e; }, det_of, first_det)
                  .reason;
    if (!problem.empty()) return problem;
    if (kind.nodes_per_element > kind.vertices) problem = folded_element(coordinates, connectivity, dim, first_det);
    if (!problem.empty()) return problem;
    problem = undetermined_part(t, kind, node_count);
    if (problem.empty()) orientation = first_det > 0.0 ? 1 : -1;
    return problem;
}
