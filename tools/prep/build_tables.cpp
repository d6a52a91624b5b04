// From a meshed model and the group mapping to solver input tables.
#include "build_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "cell_orientation.h"
#include "point_text.h"
#include "prep_error.h"

namespace prep {

namespace {

constexpr std::size_t kUnused = std::numeric_limits<std::size_t>::max();

std::string describe_groups(const MeshData& mesh)
{
    if (mesh.groups.empty()) return "the model has no physical groups";
    std::ostringstream s;
    s << "the model has:";
    for (const Group& g : mesh.groups) s << " '" << g.name << "' (dim " << g.dim << ")";
    return s.str();
}

// Indices of the groups called `name` whose dimension lies in [lo, hi].
std::vector<std::size_t> find_groups(const MeshData& mesh, const std::string& name, int lo, int hi,
                                     const std::string& option)
{
    std::vector<std::size_t> found;
    bool other_dim = false;
    for (std::size_t i = 0; i < mesh.groups.size(); ++i) {
        if (mesh.groups[i].name != name) continue;
        if (mesh.groups[i].dim >= lo && mesh.groups[i].dim <= hi)
            found.push_back(i);
        else
            other_dim = true;
    }
    if (found.empty()) {
        std::ostringstream s;
        s << "--" << option << " " << name << ": ";
        if (other_dim)
            s << "the group exists but not with dimension "
              << (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi));
        else
            s << "no physical group of that name";
        s << "; " << describe_groups(mesh);
        throw PrepError(s.str());
    }
    return found;
}

// Points in messages: precise enough to find the node.
std::string where(const Point& p, int dim) { return point_text(p, dim, 10); }

// Per-element value from domain groups: a cell in two mapped groups with
// different values is an error, a cell in none gets the default. Each
// mapping lists every cell of its groups, also those another mapping with
// the same value covers too.
std::vector<double> element_values(const MeshData& mesh, const std::vector<NamedValue>& mapping, double fallback,
                                   const std::string& option, std::vector<MappingCount>& counts)
{
    std::map<std::size_t, std::size_t> group_to_entry;  // group index -> mapping entry
    for (std::size_t k = 0; k < mapping.size(); ++k)
        for (std::size_t g : find_groups(mesh, mapping[k].name, mesh.dim, mesh.dim, option))
            group_to_entry[g] = k;  // a repeated name: the conflict check below decides

    std::vector<std::vector<std::size_t>> cells(mapping.size());
    std::vector<double> values(mesh.cells.size(), fallback);
    for (std::size_t c = 0; c < mesh.cells.size(); ++c) {
        std::optional<std::size_t> chosen;
        for (std::size_t g : mesh.cell_groups[c]) {
            auto it = group_to_entry.find(g);
            if (it == group_to_entry.end()) continue;
            const NamedValue& nv = mapping[it->second];
            if (chosen && mapping[*chosen].value != nv.value)
                throw PrepError("--" + option + ": an element lies in both '" + mapping[*chosen].name + "' and '" +
                                nv.name + "', which are given different values");
            chosen = it->second;
            auto& list = cells[it->second];
            if (list.empty() || list.back() != c) list.push_back(c);
        }
        if (chosen) values[c] = mapping[*chosen].value;
    }
    for (std::size_t k = 0; k < mapping.size(); ++k)
        counts.push_back({option, mapping[k].name, mapping[k].value, std::move(cells[k]), mapping[k].position});
    return values;
}

}  // namespace

InputTables build_tables(const MeshData& mesh, const Options& options)
{
    const int dim = mesh.dim;
    const char* cell_word = dim == 2 ? "triangles" : "tetrahedra";
    if (dim != 2 && dim != 3) throw PrepError("the model must be 2D or 3D");
    if (mesh.cells.empty())
        throw PrepError(std::string("the model has no ") + cell_word + " (linear " + std::to_string(dim) +
                        "D elements)");

    InputTables t;
    t.dim = dim;

    // Dense renumbering of the nodes the cells use, keeping the model's order.
    std::vector<std::size_t> new_id(mesh.points.size(), kUnused);
    for (const auto& cell : mesh.cells)
        for (std::size_t n : cell) new_id[n] = 0;
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        if (new_id[i] == kUnused) {
            ++t.dropped_nodes;
            continue;
        }
        new_id[i] = t.coordinates.size();
        t.coordinates.push_back(mesh.points[i]);
    }

    if (dim == 2) {
        double extent = 0.0;
        for (const Point& p : t.coordinates) extent = std::max({extent, std::abs(p[0]), std::abs(p[1])});
        for (const Point& p : t.coordinates)
            if (std::abs(p[2]) > 1e-12 * std::max(extent, 1.0))
                throw PrepError("a 2D model must lie in the plane z = 0; node at " + where(p, 3) + " does not");
    }

    for (const auto& cell : mesh.cells) {
        std::vector<std::size_t> c = cell;
        std::vector<std::size_t> before = c;
        if (!orient_positive(mesh.points, c, dim))
            throw PrepError(std::string("degenerate element (zero ") + (dim == 2 ? "area" : "volume") + ") near " +
                            where(mesh.points[cell[0]], dim));
        if (c != before) ++t.reoriented_cells;
        for (std::size_t& n : c) n = new_id[n];
        t.connectivity.push_back(c);
    }

    // A facet's nodes in new ids, sorted: the same edge or face whichever group lists it.
    auto facet_key = [&](const std::vector<std::size_t>& facet) {
        std::vector<std::size_t> key;
        for (std::size_t n : facet) key.push_back(new_id[n]);
        std::sort(key.begin(), key.end());
        return key;
    };

    // Dirichlet: node -> (value, group name); a second, different value is an error.
    std::map<std::size_t, std::pair<double, std::string>> fixed;
    std::map<std::vector<std::size_t>, std::string> dirichlet_facets;  // facet -> Dirichlet group
    for (const NamedValue& nv : options.dirichlet) {
        std::set<std::size_t> nodes;
        for (std::size_t g : find_groups(mesh, nv.name, 0, dim - 1, "dirichlet")) {
            for (std::size_t n : mesh.groups[g].nodes)
                if (new_id[n] != kUnused) nodes.insert(new_id[n]);
            for (const auto& facet : mesh.groups[g].facets) dirichlet_facets.emplace(facet_key(facet), nv.name);
        }
        for (std::size_t n : nodes) {
            auto [it, inserted] = fixed.emplace(n, std::make_pair(nv.value, nv.name));
            if (!inserted && it->second.first != nv.value) {
                std::ostringstream s;
                s.precision(17);
                s << "node at " << where(t.coordinates[n], dim) << " gets Dirichlet value " << it->second.first
                  << " from '" << it->second.second << "' and " << nv.value << " from '" << nv.name << "'";
                throw PrepError(s.str());
            }
        }
        t.mappings.push_back({"dirichlet", nv.name, nv.value, {nodes.begin(), nodes.end()}, nv.position});
    }
    for (const auto& [n, v] : fixed) t.dirichlet.emplace_back(n, v.first);
    if (t.dirichlet.empty())
        throw PrepError("no Dirichlet node: give --dirichlet NAME=VALUE for at least one boundary group");

    // Neumann: one record per boundary facet; a facet must lie on the boundary
    // (exactly one cell has it) and belong to one mapped group only.
    if (!options.neumann.empty()) {
        std::map<std::vector<std::size_t>, int> facet_uses;
        for (const auto& c : t.connectivity)
            for (std::size_t skip = 0; skip < c.size(); ++skip) {
                std::vector<std::size_t> f;
                for (std::size_t k = 0; k < c.size(); ++k)
                    if (k != skip) f.push_back(c[k]);
                std::sort(f.begin(), f.end());
                ++facet_uses[f];
            }
        std::map<std::vector<std::size_t>, std::string> taken;
        for (const NamedValue& nv : options.neumann) {
            std::vector<std::size_t> records;
            for (std::size_t g : find_groups(mesh, nv.name, dim - 1, dim - 1, "neumann")) {
                for (const auto& facet : mesh.groups[g].facets) {
                    NeumannRecord r;
                    for (std::size_t n : facet) r.nodes.push_back(new_id[n]);
                    const std::vector<std::size_t> key = facet_key(facet);
                    auto use = facet_uses.find(key);
                    if (use == facet_uses.end() || use->second != 1)
                        throw PrepError("--neumann " + nv.name + ": the group holds a " + (dim == 2 ? "edge" : "face") +
                                        " near " + where(mesh.points[facet[0]], dim) +
                                        " that is not on the boundary of the mesh");
                    // Its nodes' values are prescribed, so a flux there would be
                    // reported (groups.json, fluxes) but never take effect.
                    if (auto fixed_by = dirichlet_facets.find(key); fixed_by != dirichlet_facets.end())
                        throw PrepError("--neumann " + nv.name + ": the boundary " + (dim == 2 ? "edge" : "face") +
                                        " near " + where(mesh.points[facet[0]], dim) + " also belongs to '" +
                                        fixed_by->second + "', given --dirichlet; a boundary takes one condition");
                    auto [it, inserted] = taken.emplace(key, nv.name);
                    if (!inserted)
                        throw PrepError("--neumann: a boundary " + std::string(dim == 2 ? "edge" : "face") + " near " +
                                        where(mesh.points[facet[0]], dim) + " belongs to both '" + it->second +
                                        "' and '" + nv.name + "'");
                    r.value = nv.value;
                    records.push_back(t.neumann.size());
                    t.neumann.push_back(r);
                }
            }
            t.mappings.push_back({"neumann", nv.name, nv.value, std::move(records), nv.position});
        }
    }

    t.diffusivity = element_values(mesh, options.diffusivity, options.default_diffusivity, "diffusivity", t.mappings);
    t.source = element_values(mesh, options.source, options.default_source, "source", t.mappings);
    std::stable_sort(t.mappings.begin(), t.mappings.end(),
                     [](const MappingCount& a, const MappingCount& b) { return a.position < b.position; });
    return t;
}

}  // namespace prep
