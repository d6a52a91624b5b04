// Fills the mesh objects from validated input tables: node coordinates,
// Neumann records (with their nodal loads) and elements (with their node
// coordinates). One code path for 2D and 3D.
#pragma once

#include "io/input_tables.h"
#include "mesh/general_element_class.h"
#include "mesh/node_class.h"

#include <vector>

void populate_nodes(std::vector<node_class>& nodes, Eigen::MatrixXd const& coordinates);

// Records 0..count-1 from their table rows: node ids, the values after
// them (a flux; or a film coefficient and ambient value), and the
// dim x dim coordinate matrix whose first rows are the nodes' coordinates
// (a row per node for a quadratic record of more nodes than dim);
// `determinant_sign` is the sign of the mesh's Jacobian determinants.
template <class record_type>
void populate_records(std::vector<record_type>& records, Eigen::MatrixXd const& table, int count, int nodes_per_record,
                      int dim, std::vector<node_class> const& nodes, int determinant_sign)
{
    for (int r = 0; r < count; ++r) {
        record_type& record = records[static_cast<std::size_t>(r)];
        record.set_nodes(table.block(r, 0, 1, nodes_per_record));
        record.set_values(table.block(r, nodes_per_record, 1, table.cols() - nodes_per_record));
        // A quadratic record has more nodes than dimensions, one row each.
        int const coordinate_rows = nodes_per_record > dim ? nodes_per_record : dim;
        Eigen::MatrixXd coordinates = Eigen::MatrixXd::Zero(coordinate_rows, dim);
        Eigen::MatrixXd const& ids = record.get_nodes();
        for (int k = 0; k < nodes_per_record && k < coordinate_rows; ++k)
            coordinates.row(k) = nodes[static_cast<std::size_t>(ids(0, k))].get_coordinates().transpose();
        record.set_coordinates(coordinates);
        record.set_determinant_sign(determinant_sign);
        record.compute_contribution();
    }
}

void populate_elements(std::vector<general_element_class*> const& elements, input_tables const& tables,
                       std::vector<node_class> const& nodes);
