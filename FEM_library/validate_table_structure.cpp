// The layout rules of the tables, in the order the input check applies them.
#include "validate_table_structure.h"

#include "dimension_of.h"
#include "exact_text.h"

#include <cmath>

namespace {

// A record count must be a non-negative number that its table can serve.
std::string record_table(table_shape const& table, char const* file, double announced, int entry, int columns_needed,
                         int node_columns, int node_count, node_reference_check const& references)
{
    if (!(announced >= 0.0))
        return "general.txt line " + std::to_string(entry + 1) + ": record count " + exact_text(announced) +
               " is not a count";
    if (announced < 1.0) return "";
    if (static_cast<double>(table.rows) < std::trunc(announced))
        return std::string(file) + ": general.txt announces " + exact_text(announced) + " records, but the table has " +
               std::to_string(table.rows) + " rows";
    if (table.cols < columns_needed)
        return std::string(file) + ": " + std::to_string(table.cols) + " columns, but a record needs " +
               std::to_string(columns_needed);
    return references(file, static_cast<long long>(announced), node_columns, node_count);
}

}  // namespace

std::string validate_table_structure(Eigen::MatrixXd const& general, input_shapes const& s,
                                     node_reference_check const& references)
{
    double const type = general(0, 0);
    int const dim = type == std::trunc(type) && std::fabs(type) < 1e9 ? dimension_of(static_cast<int>(type)) : 0;
    if (dim == 0)
        return "general.txt line 1: element type " + exact_text(type) + " is neither 5 (triangles) nor 10 (tetrahedra)";
    int const nodes_per_element = dim + 1;
    // explain_check_failure matched these counts with row counts, so they are whole and positive.
    auto const node_count = static_cast<int>(s.coordinates.rows);

    if (s.coordinates.cols != dim)
        return "coordinates.txt: " + std::to_string(s.coordinates.cols) + " columns, but " +
               std::string(dim == 2 ? "triangles" : "tetrahedra") + " need exactly " + std::to_string(dim);
    if (s.connectivity.cols != nodes_per_element)
        return "connectivity.txt: " + std::to_string(s.connectivity.cols) + " columns, but " +
               std::string(dim == 2 ? "a triangle" : "a tetrahedron") + " has exactly " +
               std::to_string(nodes_per_element) + " nodes";
    std::string problem = references("connectivity.txt", s.connectivity.rows, nodes_per_element, node_count);
    if (!problem.empty()) return problem;

    if (s.dirichlet_bc.cols < 2)
        return "dirichlet_bc.txt: " + std::to_string(s.dirichlet_bc.cols) +
               " column, but a condition needs 2 (node id, value)";
    problem = references("dirichlet_bc.txt", s.dirichlet_bc.rows, 1, node_count);
    if (!problem.empty()) return problem;

    // An edge record in a tetrahedron mesh would be loaded as a 2D edge (planar
    // length, the 2D sign), the wrong flux; boundary fluxes in 3D are faces.
    if (dim == 3 && general(5, 0) >= 1.0)
        return "line_neumann_bc.txt: general.txt line 6 announces " + exact_text(general(5, 0)) +
               " edge Neumann records, but a tetrahedron mesh takes its fluxes on faces (surf_neumann_bc.txt)";
    problem = record_table(s.line_neumann_bc, "line_neumann_bc.txt", general(5, 0), 5, 3, 2, node_count, references);
    if (!problem.empty()) return problem;
    if (dim == 2 && general(6, 0) >= 1.0)
        return "general.txt line 7: " + exact_text(general(6, 0)) +
               " surface Neumann records, but a triangle mesh has no faces";
    return record_table(s.surf_neumann_bc, "surf_neumann_bc.txt", general(6, 0), 6, 4, 3, node_count, references);
}
