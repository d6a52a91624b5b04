// The layout rules of the tables, in the order the input check applies them.
#include "input/validate_table_structure.h"

#include "io/exact_text.h"
#include "io/input_table_registry.h"
#include "io/input_tables.h"
#include "mesh/boundary_role.h"
#include "mesh/element_kind.h"

#include <cmath>

namespace {

// Every table has a fixed number of columns, and a value past them would be
// dropped unread ("D s" in material.txt would lose s): any other count is
// refused. Line 1 holds the first row, whose length every line matched.
std::string column_rule(table_shape const& table, char const* file, int expected, std::string const& layout)
{
    if (table.cols == expected) return "";
    return std::string(file) + " line 1: " + std::to_string(table.cols) + (table.cols == 1 ? " column" : " columns") +
           ", but " + std::to_string(expected) + " expected (" + layout + ")";
}

// "neither 5 (triangles) nor 10 (tetrahedra)", from the element kinds.
std::string known_element_types()
{
    std::string list;
    element_kind_rows const kinds = element_kinds();
    for (element_kind const* kind = kinds.begin(); kind != kinds.end(); ++kind) {
        bool const last = kind + 1 == kinds.end();
        list += kind == kinds.begin() ? "neither " : last ? " nor " : ", ";
        list += std::to_string(kind->type_code) + " (" + kind->plural + ")";
    }
    return list;
}

// A record count must be a non-negative number that its table can serve.
std::string record_table(table_shape const& table, char const* file, double announced, int entry,
                         std::string const& layout, int node_columns, int value_columns, int node_count,
                         node_reference_check const& references)
{
    if (!(announced >= 0.0))
        return "general.txt line " + std::to_string(entry + 1) + ": record count " + exact_text(announced) +
               " is not a count";
    if (announced < 1.0) return "";
    if (static_cast<double>(table.rows) < std::trunc(announced))
        return std::string(file) + ": general.txt announces " + exact_text(announced) + " records, but the table has " +
               std::to_string(table.rows) + " rows";
    std::string const problem = column_rule(table, file, node_columns + value_columns, layout);
    if (!problem.empty()) return problem;
    return references(file, static_cast<long long>(announced), node_columns, node_count);
}

// The element tables (coordinates, connectivity, material, source) and the
// Dirichlet table of a `dim`-dimensional mesh.
std::string mesh_table_problem(Eigen::MatrixXd const& general, input_shapes const& s, element_kind const& kind,
                               int node_count, node_reference_check const& references)
{
    int const nodes_per_element = kind.nodes_per_element;
    std::string problem = column_rule(s["coordinates.txt"], "coordinates.txt", kind.dim, kind.coordinates);
    if (problem.empty())
        problem = column_rule(s["connectivity.txt"], "connectivity.txt", nodes_per_element,
                              std::string("node ids of a ") + kind.name);
    if (problem.empty()) problem = column_rule(s["material.txt"], "material.txt", 1, "the element's diffusivity");
    if (problem.empty()) problem = column_rule(s["source.txt"], "source.txt", 1, "the element's source");
    if (!problem.empty()) return problem;
    problem = references("connectivity.txt", s["connectivity.txt"].rows, nodes_per_element, node_count);
    if (!problem.empty()) return problem;

    // Without Dirichlet conditions (convection anchors the problem) the table
    // is the placeholder 0.
    if (!(general(3, 0) + general(4, 0) > 0.0)) return "";
    problem = column_rule(s["dirichlet_bc.txt"], "dirichlet_bc.txt", 2, "node id, value");
    if (!problem.empty()) return problem;
    return references("dirichlet_bc.txt", s["dirichlet_bc.txt"].rows, 1, node_count);
}

// A boundary table's layout on `mesh`: the registry's words, or for the
// quadratic kinds' records (more node columns than the linear facet's) the
// count of node ids, vertices first ("6 node ids, vertices then edge nodes, flux").
std::string record_layout(input_table const& table, element_kind const& mesh)
{
    int const columns = node_columns(table, mesh);
    if (columns == facet_nodes(table)) return table.layout;
    std::string const layout = table.layout;
    std::string::size_type const values = layout.find("node ids, ");
    return std::to_string(columns) + " node ids, vertices then edge nodes, " +
           (values == std::string::npos ? layout : layout.substr(values + 10));
}

// The boundary tables on a mesh of `mesh` elements. An edge
// record in a tetrahedron mesh would be taken as a 2D edge (planar length,
// the 2D sign), the wrong term; boundary terms in 3D are on faces.
std::string record_tables_problem(Eigen::MatrixXd const& general, input_shapes const& s, element_kind const& mesh,
                                  int node_count, node_reference_check const& references)
{
    int const dim = mesh.dim;
    for (input_table const& k : input_table_registry()) {
        if (!k.is_boundary()) continue;
        double const announced = general_entry(general, k.count_line);
        std::string const line = std::to_string(k.count_line + 1);
        if (k.boundary_dim < dim && announced >= 1.0)
            return std::string(k.file) + ": general.txt line " + line + " announces " + exact_text(announced) + " " +
                   k.records + ", but a " + mesh.name + " mesh takes its " + boundary_role_of(k).plural + " on " +
                   mesh.facet_plural + " (" + boundary_table(k.role, dim).file + ")";
        if (k.boundary_dim > dim && announced >= 1.0)
            return "general.txt line " + line + ": " + exact_text(announced) + " " + k.records + ", but a " +
                   mesh.name + " mesh has no " + element_kind_of_dimension(k.boundary_dim).facet_plural;
        std::string const problem =
            record_table(*shape_field(s, k), k.file, announced, k.count_line, record_layout(k, mesh),
                         node_columns(k, mesh), k.value_columns, node_count, references);
        if (!problem.empty()) return problem;
    }
    return "";
}

}  // namespace

std::string validate_table_structure(Eigen::MatrixXd const& general, input_shapes const& s,
                                     node_reference_check const& references)
{
    std::string const problem = column_rule(shape_of(general), "general.txt", 1, "one entry a line");
    if (!problem.empty()) return problem;
    double const type = general(0, 0);
    element_kind const* kind =
        type == std::trunc(type) && std::fabs(type) < 1e9 ? element_kind_of(static_cast<int>(type)) : nullptr;
    if (!kind) return "general.txt line 1: element type " + exact_text(type) + " is " + known_element_types();
    // explain_check_failure matched these counts with row counts, so they are whole and positive.
    auto const node_count = static_cast<int>(s["coordinates.txt"].rows);
    std::string const mesh = mesh_table_problem(general, s, *kind, node_count, references);
    return mesh.empty() ? record_tables_problem(general, s, *kind, node_count, references) : mesh;
}
