// Areas, conductances and Biot numbers of the convection groups.
#include "convection_figures.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "mesh/p1_kernel.h"

namespace prep {

namespace {

using Corners = p1_table_corners<std::size_t>;

// Passes pointers into the coordinate table and `nodes`, so both must outlive the result.
// `front()` needs at least one point, which convection_figures checks before any call.
Corners corners_of(const InputTables& t, const std::vector<std::size_t>& nodes)
{
    return {t.coordinates.front().data(), nodes.data(), 3};
}

double facet_measure(const InputTables& t, const std::vector<std::size_t>& nodes)
{
    const Corners c = corners_of(t, nodes);
    return t.dim == 2 ? p1_edge_length(c) : p1_face_area(c);
}

// The element holding every node of `facet`, or the element count when none
// does; `cells_of` lists the elements of each node that matters.
std::size_t owner(const std::vector<std::size_t>& facet, const std::vector<std::vector<std::size_t>>& cells_of,
                  std::size_t none)
{
    // An owner must hold the first node too, so that node's list supplies all the candidates.
    // `facet` must not be empty. The lists are filled in ascending element order, so the
    // lowest-numbered match wins.
    for (std::size_t c : cells_of[facet.front()]) {
        bool all = true;
        for (std::size_t n : facet)
            all = all && std::find(cells_of[n].begin(), cells_of[n].end(), c) != cells_of[n].end();
        if (all) return c;
    }
    return none;
}

}  // namespace

std::vector<ConvectionFigures> convection_figures(const InputTables& t)
{
    std::vector<ConvectionFigures> out;
    if (t.convection.empty() || t.coordinates.empty()) return out;
    // Elements of the nodes on convection facets only: a small part of the mesh.
    std::vector<char> on_film(t.coordinates.size(), 0);
    for (const ConvectionRecord& r : t.convection)
        for (std::size_t n : r.nodes) on_film[n] = 1;
    std::vector<std::vector<std::size_t>> cells_of(t.coordinates.size());
    double domain = 0;
    const double reference = t.dim == 2 ? 0.5 : 1.0 / 6.0;
    for (std::size_t c = 0; c < t.connectivity.size(); ++c) {
        // The kernel's determinant is negative for a positively oriented tetrahedron, so without
        // abs the volumes would sum to a negative domain. A right triangle with legs of 1 has
        // determinant 1 and adds 0.5.
        domain += std::abs(p1_determinant(t.dim, corners_of(t, t.connectivity[c]))) * reference;
        for (std::size_t n : t.connectivity[c])
            if (on_film[n]) cells_of[n].push_back(c);
    }
    for (const MappingCount& m : t.mappings) {
        if (m.option != "convection") continue;
        ConvectionFigures f;
        f.name = m.name;
        f.h = m.value;
        double weighted = 0;
        for (std::size_t row : m.ids) {
            const ConvectionRecord& r = t.convection[row];
            const double a = facet_measure(t, r.nodes);
            f.area += a;
            const std::size_t cell = owner(r.nodes, cells_of, t.connectivity.size());
            // The bound also keeps owner's "none" value, the element count, from indexing a table
            // with one entry per element.
            if (cell < t.diffusivity.size()) weighted += a * t.diffusivity[cell];
        }
        f.conductance = f.h * f.area;
        // With no area, length and diffusivity stay 0, which makes the Biot number 0 and keeps
        // biot_warning silent. Example: a 2 by 1 rectangle with a film on one long side has domain
        // 2 and area 2, so length 1; h 10 and k 50 then give 0.2.
        if (f.area > 0) {
            f.length = domain / f.area;
            f.diffusivity = weighted / f.area;
        }
        f.biot = f.diffusivity > 0 ? f.h * f.length / f.diffusivity : 0;
        out.push_back(f);
    }
    return out;
}

std::optional<std::string> biot_warning(const ConvectionFigures& f)
{
    // Both cases give a Biot number of 0, which the range test below would otherwise report as too
    // small.
    if (f.h == 0 || f.diffusivity <= 0) return std::nullopt;  // an insulated film, or nothing to judge by
    if (f.biot >= kLowestPlausibleBiot && f.biot <= kHighestPlausibleBiot) return std::nullopt;
    std::ostringstream s;
    s.precision(3);
    s << "warning: --convection " << f.name << ": Biot number h L / k = " << f.biot << " (h " << f.h << ", L "
      << f.length << ", k " << f.diffusivity << ") is "
      << (f.biot < kLowestPlausibleBiot ? "so small that the film hardly holds the body"
                                        : "so large that the film acts as a fixed value")
      << "; is h in the unit of the model's lengths and k?";
    return s.str();
}

}  // namespace prep
