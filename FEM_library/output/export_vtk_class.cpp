/*
 * Exports a mesh and its nodal solution from either of two cell sources: a list of element objects
 * or a connectivity table. Each source is wrapped in a small adapter with the same four methods,
 * so a single template writes both. The template first scans all nodes, and cells as far as
 * needed, to choose the number formats, because the headers already depend on them. It then
 * appends points, cells, cell types and point values in that order through one buffer.
 */
#include "output/export_vtk_class.h"

#include "io/buffered_file.h"
#include "io/result_file_replacement.h"
#include "io/vtk_precision.h"
#include "io/vtk_text.h"

export_vtk_class::export_vtk_class() = default;
export_vtk_class::~export_vtk_class() = default;

namespace {

// The cells as the element objects hold them.
struct element_cells {
    std::vector<general_element_class*> const& elements;
    int count() const { return static_cast<int>(elements.size()); }
    general_element_class::conectivity_view const& connectivity(int e) const
    {
        return elements[static_cast<std::size_t>(e)]->get_local_conectivity();
    }
    int type(int e) const { return elements[static_cast<std::size_t>(e)]->get_paraview_type(); }
    // Reads the first element, so the list must not be empty; write asks only when there are
    // cells.
    int dim() const { return elements[0]->get_dim(); }
};

// The cells as rows of a connectivity table.
struct table_cells {
    Eigen::MatrixXd const& table;
    int paraview_type;
    int dimension;
    int count() const { return static_cast<int>(table.rows()); }
    // Returned by value because a row of a column-major table is not contiguous, while the writer
    // takes a plain pointer through data(). Callers bind the result to a const reference, which
    // keeps the temporary alive for the loop body.
    Eigen::VectorXd connectivity(int e) const { return table.row(e).transpose(); }
    int type(int) const { return paraview_type; }
    int dim() const { return dimension; }
};

// Whether 6 digits would misplace a point on any cell's edge or overflow
// float, for the points and for the values.
template <class cell_source>
vtk_precision precision_of(cell_source const& cells, std::vector<node_class> const& nodes)
{
    vtk_precision precision;
    std::vector<double> shift(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Eigen::VectorXd const& x = nodes[i].get_coordinates();
        // The shift of each point is kept because the edge test below needs it for both ends.
        shift[i] = precision.point(x.data(), static_cast<std::size_t>(x.size()));
        precision.value(nodes[i].get_solution());
    }
    // Stopping early loses nothing: the values were all judged in the loop above, and only the
    // points' precision is still open.
    for (int e = 0; e < cells.count() && !precision.points_need_double(); ++e) {
        auto const& connectivity = cells.connectivity(e);
        // Takes every pair of the cell's nodes, whatever the cell type: 6 pairs for 4 nodes, 15
        // for 6.
        for (Eigen::Index j = 0; j < connectivity.size(); ++j)
            for (Eigen::Index k = j + 1; k < connectivity.size(); ++k) {
                auto const a = static_cast<std::size_t>(connectivity[j]);
                auto const b = static_cast<std::size_t>(connectivity[k]);
                // The writer checks nothing: a cell naming no node has no edge to judge.
                if (!(connectivity[j] >= 0 && connectivity[k] >= 0 && a < nodes.size() && b < nodes.size())) continue;
                Eigen::VectorXd const& xa = nodes[a].get_coordinates();
                precision.edge(xa.data(), shift[a], nodes[b].get_coordinates().data(), shift[b],
                               static_cast<std::size_t>(xa.size()));
            }
    }
    return precision;
}

}  // namespace

std::string export_vtk_class::export_vtk(std::vector<general_element_class*> const& elements,
                                         std::vector<node_class> const& nodes, std::string const& folder)
{
    return write(element_cells{elements}, nodes, folder);
}

std::string export_vtk_class::export_vtk(Eigen::MatrixXd const& connectivity, int paraview_type, int dim,
                                         std::vector<node_class> const& nodes, std::string const& folder)
{
    return write(table_cells{connectivity, paraview_type, dim}, nodes, folder);
}

// The body can stay in this source file because write is private and only the two forms above call
// it.
template <class cell_source>
std::string export_vtk_class::write(cell_source const& cells, std::vector<node_class> const& nodes,
                                    std::string const& folder)
{
    int const N = static_cast<int>(nodes.size());
    int const E = cells.count();
    // The cells header gets a single node count, taken from cell 0, so the cells are expected to
    // have equally many nodes.
    int const P = E > 0 ? static_cast<int>(cells.connectivity(0).size()) : 0;
    // Without cells the dimension comes from the first node's coordinates, and an empty mesh
    // counts as 3D. The order of the tests also keeps dim() and nodes[0] from reading an empty
    // list.
    int const D = E > 0 ? cells.dim() : (N > 0 ? static_cast<int>(nodes[0].get_coordinates().size()) : 3);

    vtk_precision const precision = precision_of(cells, nodes);
    bool const point_doubles = precision.points_need_double();
    bool const value_doubles = precision.values_need_double();
    return write_result_file(folder, "results.vtk", [&](buffered_file& out) {
        std::string& text = out.text();
        vtk_append_header(text, N, point_doubles);
        for (node_class const& node : nodes) {
            Eigen::VectorXd const& coordinates = node.get_coordinates();
            vtk_append_point(text, coordinates.data(), static_cast<std::size_t>(coordinates.size()), D == 2,
                             point_doubles);
            out.settle();
        }
        vtk_append_cells_header(text, E, static_cast<std::size_t>(P));
        for (int e = 0; e < E; ++e) {
            auto const& connectivity = cells.connectivity(e);
            vtk_append_cell(text, connectivity.data(), static_cast<std::size_t>(connectivity.size()));
            out.settle();
        }
        vtk_append_cell_types_header(text, E);
        for (int e = 0; e < E; ++e) {
            vtk_append_cell_type(text, cells.type(e));
            out.settle();
        }
        vtk_append_point_data_header(text, N, value_doubles);
        // Same node order as the points above, which is what ties each value to its point.
        for (node_class const& node : nodes) {
            vtk_append_value(text, node.get_solution(), value_doubles);
            out.settle();
        }
    });
}
