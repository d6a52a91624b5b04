// Element fluxes and groups; see element_flux.h.
#include "output/element_flux.h"

#include <cmath>
#include <map>
#include <utility>

namespace {

// The dimension is a template argument so that q can be a fixed array of the size element_flux_of
// expects. Diffusivity needs an entry per element, and u one for each node id in the table.
template <int dim>
void fill_fluxes(element_kind const& kind, Eigen::MatrixXd const& connectivity, Eigen::MatrixXd const& coordinates,
                 std::vector<double> const& diffusivity, std::vector<double> const& u, element_flux_field& field)
{
    constexpr int most = 10;  // nodes of the largest kind
    int const n = kind.nodes_per_element;
    auto const elements = static_cast<std::size_t>(connectivity.rows());
    field.q.assign(elements * dim, 0.0);
    field.magnitude.assign(elements, 0.0);
    for (std::size_t e = 0; e < elements; ++e) {
        Eigen::Index ids[most];
        double values[most];
        for (int i = 0; i < n; ++i) {
            ids[i] = static_cast<Eigen::Index>(connectivity(static_cast<Eigen::Index>(e), i));
            values[i] = u[static_cast<std::size_t>(ids[i])];
        }
        double q[dim];
        // The lambda turns a local node number into a global row through ids, so the coordinates
        // are read in place.
        element_flux_of<dim>(
            kind, [&](int i, int k) { return coordinates(ids[i], k); }, diffusivity[e], values, q);
        double squares = 0.0;
        for (int k = 0; k < dim; ++k) {
            // In 3D the components of element 2 land at 6, 7 and 8.
            field.q[e * dim + static_cast<std::size_t>(k)] = q[k];
            squares += q[k] * q[k];
        }
        field.magnitude[e] = std::sqrt(squares);
    }
}

}  // namespace

element_flux_field element_fluxes(element_kind const& kind, Eigen::MatrixXd const& connectivity,
                                  Eigen::MatrixXd const& coordinates, std::vector<double> const& diffusivity,
                                  std::vector<double> const& u)
{
    element_flux_field field;
    if (kind.dim == 2)
        fill_fluxes<2>(kind, connectivity, coordinates, diffusivity, u, field);
    else
        fill_fluxes<3>(kind, connectivity, coordinates, diffusivity, u, field);
    return field;
}

std::vector<int> element_groups(std::vector<double> const& material, std::vector<double> const& source)
{
    std::map<std::pair<double, double>, int> numbers;
    std::vector<int> groups(material.size());
    for (std::size_t e = 0; e < material.size(); ++e) {
        // An existing pair keeps its number, since emplace then inserts nothing and returns the
        // old entry; a new pair takes the map's size before insertion. The pairs (5, 0), (7, 0),
        // (5, 0) give 0, 1, 0. Values are compared exactly, so a difference in the last bit makes
        // a new group.
        auto const inserted = numbers.emplace(std::make_pair(material[e], source[e]), static_cast<int>(numbers.size()));
        groups[e] = inserted.first->second;
    }
    return groups;
}
