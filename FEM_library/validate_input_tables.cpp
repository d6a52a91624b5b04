/*
 * Decides whether the input tables describe a problem that can be solved, and returns the first
 * obstacle as one line of text, or "" if there is none. The checks build on each other: the
 * element type fixes the dimension, the dimension fixes the column counts, and node ids are proved
 * to be valid indices before the determinants and the connectivity search use them. The sign
 * shared by the element determinants is handed back as the orientation.
 */
#include "validate_input_tables.h"

#include "dimension_of.h"
#include "element_jacobian_determinant.h"
#include "exact_text.h"

#include <cmath>
#include <numeric>
#include <vector>

namespace {

std::string at(char const* file, Eigen::Index row)
{
    return std::string(file) + " line " + std::to_string(row + 1) + ": ";
}

// Checks the node columns [0, columns) of rows [0, rows) of a table: whole
// numbers (a fraction would be truncated to another node) within 0..n-1.
std::string node_references(Eigen::MatrixXd const& table, char const* file, Eigen::Index rows, int columns,
                            int node_count)
{
    for (Eigen::Index r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) {
            double const reference = table(r, k);
            // A NaN is caught here, since it differs from its own truncation. An infinity equals
            // its truncation and falls to the range test below.
            if (reference != std::trunc(reference))
                return at(file, r) + "node id " + exact_text(reference) + " (column " + std::to_string(k + 1) +
                       ") is not a whole number";
            if (!(reference >= 0.0 && reference < node_count))
                return at(file, r) + "node id " + exact_text(reference) + " (column " + std::to_string(k + 1) +
                       ") is outside 0.." + std::to_string(node_count - 1);
        }
    return "";
}

// A record count must be a non-negative number that its table can serve.
std::string record_table(Eigen::MatrixXd const& table, char const* file, double announced, int entry,
                         int columns_needed, int node_columns, int node_count)
{
    // Written as a negated comparison so that NaN is refused along with negative counts.
    if (!(announced >= 0.0))
        return "general.txt line " + std::to_string(entry + 1) + ": record count " + exact_text(announced) +
               " is not a count";
    // A count such as 0.5 truncates to no records, so the table is not looked at and may have any
    // shape.
    if (announced < 1.0) return "";
    // The count is truncated as in the cast below: 3.7 needs three rows. An infinite count fails
    // here too, so the cast only sees values bounded by the row count.
    if (static_cast<double>(table.rows()) < std::trunc(announced))
        return std::string(file) + ": general.txt announces " + exact_text(announced) + " records, but the table has " +
               std::to_string(table.rows()) + " rows";
    if (table.cols() < columns_needed)
        return std::string(file) + ": " + std::to_string(table.cols()) + " columns, but a record needs " +
               std::to_string(columns_needed);
    // Only the announced rows are checked; rows beyond the count may hold anything.
    return node_references(table, file, static_cast<Eigen::Index>(announced), node_columns, node_count);
}

// Every node must be tied to a prescribed value through the elements: a node
// in no element, or a connected part of the mesh without a Dirichlet node,
// leaves the system singular, and no solver can give it a value.
std::string undetermined_part(Eigen::MatrixXd const& connectivity, Eigen::MatrixXd const& dirichlet_bc, int node_count)
{
    // Union-find over the nodes: nodes with the same root belong to one connected part. With
    // elements (0,1,2) and (2,3,4), the first hangs 1 and 2 under 0, the second finds root 0
    // through node 2 and hangs 3 and 4 there, so one Dirichlet value on node 4 covers all five.
    // The ids index these arrays unchecked, so both tables must have passed node_references.
    std::vector<int> parent(static_cast<std::size_t>(node_count));
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&parent](int x) {
        while (parent[static_cast<std::size_t>(x)] != x) {
            int& up = parent[static_cast<std::size_t>(x)];
            // Points each visited node at its grandparent, which shortens the path for later
            // searches.
            up = parent[static_cast<std::size_t>(up)];
            x = up;
        }
        return x;
    };
    // Does not affect the verdict; it only selects which of the two messages fits an undetermined
    // node.
    std::vector<char> in_element(static_cast<std::size_t>(node_count), 0);
    for (Eigen::Index e = 0; e < connectivity.rows(); ++e) {
        int const first = find(static_cast<int>(connectivity(e, 0)));
        for (Eigen::Index k = 0; k < connectivity.cols(); ++k) {
            int const node = static_cast<int>(connectivity(e, k));
            in_element[static_cast<std::size_t>(node)] = 1;
            // Hangs the root, not the node itself, under `first`, so everything already joined to
            // the node moves along. `first` stays a root throughout the element, because the only
            // link ever written to it is to itself.
            parent[static_cast<std::size_t>(find(node))] = first;
        }
    }
    // Marks roots, so it has to wait until all elements are joined; a root marked earlier could
    // end up below another one and its mark would be missed.
    std::vector<char> prescribed(static_cast<std::size_t>(node_count), 0);
    for (Eigen::Index r = 0; r < dirichlet_bc.rows(); ++r)
        prescribed[static_cast<std::size_t>(find(static_cast<int>(dirichlet_bc(r, 0))))] = 1;
    for (int node = 0; node < node_count; ++node) {
        // A node outside every element is its own root, so it passes if it has a Dirichlet value
        // itself. The scan reports the lowest undetermined node.
        if (prescribed[static_cast<std::size_t>(find(node))]) continue;
        if (!in_element[static_cast<std::size_t>(node)])
            return "coordinates.txt line " + std::to_string(node + 1) + ": node " + std::to_string(node) +
                   " belongs to no element and has no Dirichlet value, so the system cannot determine it";
        return "dirichlet_bc.txt: the part of the mesh that holds node " + std::to_string(node) +
               " has no Dirichlet node, so its solution is not determined";
    }
    return "";
}

}  // namespace

// Returns "" when the tables pass, and only then sets `orientation` to 1 or -1; after any refusal
// it is 0. The two unnamed tables are not examined. `general` is read at rows 0, 5 and 6 without a
// size check, so the caller must supply at least seven rows.
std::string validate_input_tables(Eigen::MatrixXd const& general, Eigen::MatrixXd const& connectivity,
                                  Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& dirichlet_bc,
                                  Eigen::MatrixXd const&, Eigen::MatrixXd const&,
                                  Eigen::MatrixXd const& line_neumann_bc, Eigen::MatrixXd const& surf_neumann_bc,
                                  int& orientation)
{
    orientation = 0;
    double const type = general(0, 0);
    // The bound keeps the cast to int within range. NaN fails the first comparison and infinity
    // the second, and both end as dimension 0.
    int const dim = type == std::trunc(type) && std::fabs(type) < 1e9 ? dimension_of(static_cast<int>(type)) : 0;
    if (dim == 0)
        return "general.txt line 1: element type " + exact_text(type) + " is neither 5 (triangles) nor 10 (tetrahedra)";
    int const nodes_per_element = dim + 1;
    // check_data matched these counts with row counts, so they are whole and positive.
    auto const node_count = static_cast<int>(coordinates.rows());

    if (coordinates.cols() != dim)
        return "coordinates.txt: " + std::to_string(coordinates.cols()) + " columns, but " +
               std::string(dim == 2 ? "triangles" : "tetrahedra") + " need exactly " + std::to_string(dim);
    if (connectivity.cols() != nodes_per_element)
        return "connectivity.txt: " + std::to_string(connectivity.cols()) + " columns, but " +
               std::string(dim == 2 ? "a triangle" : "a tetrahedron") + " has exactly " +
               std::to_string(nodes_per_element) + " nodes";
    std::string problem =
        node_references(connectivity, "connectivity.txt", connectivity.rows(), nodes_per_element, node_count);
    if (!problem.empty()) return problem;

    if (dirichlet_bc.cols() < 2)
        return "dirichlet_bc.txt: " + std::to_string(dirichlet_bc.cols()) +
               " column, but a condition needs 2 (node id, value)";
    // Only column 0 holds node ids; the prescribed values in column 1 are not checked here.
    problem = node_references(dirichlet_bc, "dirichlet_bc.txt", dirichlet_bc.rows(), 1, node_count);
    if (!problem.empty()) return problem;

    // An edge record in a tetrahedron mesh would be loaded as a 2D edge (planar
    // length, the 2D sign), the wrong flux; boundary fluxes in 3D are faces.
    if (dim == 3 && general(5, 0) >= 1.0)
        return "line_neumann_bc.txt: general.txt line 6 announces " + exact_text(general(5, 0)) +
               " edge Neumann records, but a tetrahedron mesh takes its fluxes on faces (surf_neumann_bc.txt)";
    problem = record_table(line_neumann_bc, "line_neumann_bc.txt", general(5, 0), 5, 3, 2, node_count);
    if (!problem.empty()) return problem;
    if (dim == 2 && general(6, 0) >= 1.0)
        return "general.txt line 7: " + exact_text(general(6, 0)) +
               " surface Neumann records, but a triangle mesh has no faces";
    problem = record_table(surf_neumann_bc, "surf_neumann_bc.txt", general(6, 0), 6, 4, 3, node_count);
    if (!problem.empty()) return problem;

    double first_sign = 0.0, first_det = 0.0;
    for (Eigen::Index e = 0; e < connectivity.rows(); ++e) {
        double const det = element_jacobian_determinant(coordinates, connectivity, e, dim);
        // Comes before the sign tests because a NaN would pass the zero test and then be taken for
        // a negative determinant.
        if (!std::isfinite(det))
            return at("connectivity.txt", e) + "element " + std::to_string(e) +
                   ": its Jacobian determinant overflows the range of double (coordinates too large or too far apart)";
        // Only an exact zero is refused; a very thin element with a tiny determinant passes.
        if (det == 0.0)
            return at("connectivity.txt", e) + "element " + std::to_string(e) +
                   " is degenerate (Jacobian determinant " + exact_text(det) + ")";
        double const sign = det > 0.0 ? 1.0 : -1.0;
        // Element 0 sets the reference sign. Either sign is accepted as long as the others match
        // it.
        if (e == 0) {
            first_sign = sign;
            first_det = det;
        } else if (sign != first_sign) {
            return at("connectivity.txt", e) + "element " + std::to_string(e) + " is oriented opposite to element 0 " +
                   "(Jacobian determinant " + exact_text(det) + " against " + exact_text(first_det) +
                   "); all elements must share one orientation";
        }
    }
    // Runs last, once the ids in both tables are known to be whole and in range.
    problem = undetermined_part(connectivity, dirichlet_bc, node_count);
    if (problem.empty()) orientation = first_sign > 0.0 ? 1 : -1;
    return problem;
}
