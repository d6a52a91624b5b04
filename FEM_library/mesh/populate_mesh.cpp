/*
 * Copies table rows into nodes and elements, the position in the container becoming the id. Nodes
 * must be filled first, because the elements take their corner coordinates from them and not from
 * the table. The loops follow the containers' sizes, so these are sized beforehand and the tables
 * need a row for each entry.
 */
#include "mesh/populate_mesh.h"

void populate_nodes(std::vector<node_class>& nodes, Eigen::MatrixXd const& coordinates)
{
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].set_id(static_cast<int>(i));
        nodes[i].set_coordinates(coordinates.row(static_cast<Eigen::Index>(i)).transpose());
    }
}

void populate_elements(std::vector<general_element_class*> const& elements, input_tables const& t,
                       std::vector<node_class> const& nodes)
{
    // One row and one coordinate matrix serve every element: the setters copy
    // them into the element, so no temporary is allocated per element.
    Eigen::VectorXd row_nodes;
    Eigen::MatrixXd coordinates;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        general_element_class& element = *elements[e];
        auto const row = static_cast<Eigen::Index>(e);
        element.set_id(static_cast<int>(e));
        element.set_diff(t.material(row, 0));
        element.set_source(t.source(row, 0));
        row_nodes = t.connectivity.row(row).transpose();
        // Must come before the coordinate loop, which reads the ids back and uses them directly as
        // zero-based positions in nodes; an id outside that range would read past the vector.
        element.set_local_conectivity(row_nodes);
        auto const& conn = element.get_local_conectivity();
        int const m = element.get_nodes_per_element();
        coordinates.resize(m, element.get_dim());
        for (int k = 0; k < m; ++k)
            coordinates.row(k) = nodes[static_cast<std::size_t>(conn(k))].get_coordinates().transpose();
        element.set_local_coordinates(coordinates);
    }
}
