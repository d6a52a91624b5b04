// From a meshed model and the group mapping to solver input tables.
#include "build_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "cell_orientation.h"
#include "face_key.h"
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
// the same value covers too. Cells of one block share their groups, so the
// mapping is resolved once per block.
std::vector<double> element_values(const MeshData& mesh, const std::vector<NamedValue>& mapping, double fallback,
                                   const std::string& option, std::vector<MappingCount>& counts)
{
    std::map<std::size_t, std::size_t> group_to_entry;  // group index -> mapping entry
    for (std::size_t k = 0; k < mapping.size(); ++k)
        for (std::size_t g : find_groups(mesh, mapping[k].name, mesh.dim, mesh.dim, option))
            group_to_entry[g] = k;  // a repeated name: the conflict check below decides

    // The mapping entries of each block's groups, in the order of its groups.
    std::vector<std::vector<std::size_t>> block_entries(mesh.block_groups.size());
    for (std::size_t b = 0; b < mesh.block_groups.size(); ++b)
        for (std::size_t g : mesh.block_groups[b]) {
            auto it = group_to_entry.find(g);
            if (it == group_to_entry.end()) continue;
            auto& entries = block_entries[b];
            if (std::find(entries.begin(), entries.end(), it->second) == entries.end()) entries.push_back(it->second);
        }

    std::vector<std::vector<std::size_t>> cells(mapping.size());
    std::vector<double> values(mesh.cell_count(), fallback);
    std::vector<bool> checked(block_entries.size(), false);
    for (std::size_t c = 0; c < mesh.cell_count(); ++c) {
        const std::size_t b = mesh.cell_block[c];
        const auto& entries = block_entries[b];
        if (entries.empty()) continue;
        if (!checked[b]) {
            for (std::size_t k : entries)
                if (mapping[k].value != mapping[entries[0]].value)
                    throw PrepError("--" + option + ": an element lies in both '" + mapping[entries[0]].name +
                                    "' and '" + mapping[k].name + "', which are given different values");
            checked[b] = true;
        }
        for (std::size_t k : entries) cells[k].push_back(c);
        values[c] = mapping[entries[0]].value;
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
    const char* facet_word = dim == 2 ? "edge" : "face";
    if (dim != 2 && dim != 3) throw PrepError("the model must be 2D or 3D");
    if (mesh.cell_count() == 0)
        throw PrepError(std::string("the model has no ") + cell_word + " (linear " + std::to_string(dim) +
                        "D elements)");
    const std::size_t per = static_cast<std::size_t>(dim) + 1;  // nodes per cell
    const std::size_t per_facet = per - 1;

    InputTables t;
    t.dim = dim;

    // Dense renumbering of the nodes the cells use, keeping the model's order.
    std::vector<std::size_t> new_id(mesh.points.size(), kUnused);
    for (std::size_t n : mesh.cells) new_id[n] = 0;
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

    t.connectivity.reserve(mesh.cell_count());
    for (std::size_t first = 0; first < mesh.cells.size(); first += per) {
        std::vector<std::size_t> c(mesh.cells.begin() + first, mesh.cells.begin() + first + per);
        const std::size_t before_second = c[1];
        if (!orient_positive(mesh.points, c, dim))
            throw PrepError(std::string("degenerate element (zero ") + (dim == 2 ? "area" : "volume") + ") near " +
                            where(mesh.points[c[0]], dim));
        if (c[1] != before_second) ++t.reoriented_cells;
        for (std::size_t& n : c) n = new_id[n];
        t.connectivity.push_back(std::move(c));
    }

    // A facet of a group in new ids, as one key: the same edge or face whichever group lists it.
    auto facet_key = [&](const std::vector<std::size_t>& facets, std::size_t first) {
        std::size_t ids[3];
        for (std::size_t k = 0; k < per_facet; ++k) ids[k] = new_id[facets[first + k]];
        return face_key(ids, per_facet);
    };

    // Dirichlet: per node the first mapping that fixes it; a second, different value is an error.
    constexpr std::size_t kFree = kUnused;
    std::vector<std::size_t> fixed_by(t.coordinates.size(), kFree);  // index into options.dirichlet
    std::vector<std::pair<FaceKey, std::size_t>> dirichlet_facets;   // facet -> mapping, when Neumann needs it
    for (std::size_t k = 0; k < options.dirichlet.size(); ++k) {
        const NamedValue& nv = options.dirichlet[k];
        std::vector<std::size_t> nodes;
        for (std::size_t g : find_groups(mesh, nv.name, 0, dim - 1, "dirichlet")) {
            for (std::size_t n : mesh.groups[g].nodes)
                if (new_id[n] != kUnused) nodes.push_back(new_id[n]);
            if (!options.neumann.empty() && mesh.groups[g].dim == dim - 1)
                for (std::size_t f = 0; f + per_facet <= mesh.groups[g].facets.size(); f += per_facet)
                    dirichlet_facets.emplace_back(facet_key(mesh.groups[g].facets, f), k);
        }
        std::sort(nodes.begin(), nodes.end());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        for (std::size_t n : nodes) {
            std::size_t& by = fixed_by[n];
            if (by == kFree) {
                by = k;
            } else if (options.dirichlet[by].value != nv.value) {
                std::ostringstream s;
                s.precision(17);
                s << "node at " << where(t.coordinates[n], dim) << " gets Dirichlet value "
                  << options.dirichlet[by].value << " from '" << options.dirichlet[by].name << "' and " << nv.value
                  << " from '" << nv.name << "'";
                throw PrepError(s.str());
            }
        }
        t.mappings.push_back({"dirichlet", nv.name, nv.value, std::move(nodes), nv.position});
    }
    for (std::size_t n = 0; n < fixed_by.size(); ++n)
        if (fixed_by[n] != kFree) t.dirichlet.emplace_back(n, options.dirichlet[fixed_by[n]].value);
    if (t.dirichlet.empty())
        throw PrepError("no Dirichlet node: give --dirichlet NAME=VALUE for at least one boundary group");

    // Neumann: one record per boundary facet; a facet must lie on the boundary
    // (exactly one cell has it) and belong to one mapped group only.
    if (!options.neumann.empty()) {
        std::vector<std::size_t> renumbered(mesh.cells.size());
        for (std::size_t i = 0; i < mesh.cells.size(); ++i) renumbered[i] = new_id[mesh.cells[i]];
        const std::vector<FaceKey> boundary = boundary_facets(renumbered, per);
        std::vector<std::size_t>().swap(renumbered);
        // The first Dirichlet mapping of each facet, found by binary search.
        std::stable_sort(dirichlet_facets.begin(), dirichlet_facets.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::map<FaceKey, std::size_t> taken;  // facet -> index into options.neumann
        for (std::size_t k = 0; k < options.neumann.size(); ++k) {
            const NamedValue& nv = options.neumann[k];
            std::vector<std::size_t> records;
            for (std::size_t g : find_groups(mesh, nv.name, dim - 1, dim - 1, "neumann")) {
                const std::vector<std::size_t>& facets = mesh.groups[g].facets;
                for (std::size_t f = 0; f + per_facet <= facets.size(); f += per_facet) {
                    auto near = [&] { return where(mesh.points[facets[f]], dim); };
                    const FaceKey key = facet_key(facets, f);
                    if (!std::binary_search(boundary.begin(), boundary.end(), key))
                        throw PrepError("--neumann " + nv.name + ": the group holds a " + facet_word + " near " +
                                        near() + " that is not on the boundary of the mesh");
                    // Its nodes' values are prescribed, so a flux there would be
                    // reported (groups.json, fluxes) but never take effect.
                    auto fixed = std::lower_bound(dirichlet_facets.begin(), dirichlet_facets.end(), key,
                                                  [](const auto& e, FaceKey v) { return e.first < v; });
                    if (fixed != dirichlet_facets.end() && fixed->first == key)
                        throw PrepError("--neumann " + nv.name + ": the boundary " + facet_word + " near " + near() +
                                        " also belongs to '" + options.dirichlet[fixed->second].name +
                                        "', given --dirichlet; a boundary takes one condition");
                    auto [it, inserted] = taken.emplace(key, k);
                    if (!inserted)
                        throw PrepError("--neumann: a boundary " + std::string(facet_word) + " near " + near() +
                                        " belongs to both '" + options.neumann[it->second].name + "' and '" + nv.name +
                                        "'");
                    NeumannRecord r;
                    for (std::size_t j = 0; j < per_facet; ++j) r.nodes.push_back(new_id[facets[f + j]]);
                    r.value = nv.value;
                    records.push_back(t.neumann.size());
                    t.neumann.push_back(std::move(r));
                }
            }
            t.mappings.push_back({"neumann", nv.name, nv.value, std::move(records), nv.position});
        }
    }

    // Boundary groups that no Dirichlet or Neumann mapping names have no
    // condition; they are listed (by their nodes, groups of one name merged)
    // so that reports can name the insulated boundary.
    auto named = [](const std::vector<NamedValue>& mapping, const std::string& name) {
        return std::any_of(mapping.begin(), mapping.end(), [&](const NamedValue& nv) { return nv.name == name; });
    };
    for (const Group& g : mesh.groups) {
        if (g.dim != dim - 1 || named(options.dirichlet, g.name) || named(options.neumann, g.name)) continue;
        auto same = std::find_if(t.insulated.begin(), t.insulated.end(),
                                 [&](const MappingCount& m) { return m.name == g.name; });
        if (same == t.insulated.end()) same = t.insulated.insert(same, {"insulated", g.name, 0.0, {}, 0});
        for (std::size_t n : g.nodes)
            if (new_id[n] != kUnused) same->ids.push_back(new_id[n]);
    }
    for (MappingCount& m : t.insulated) {
        std::sort(m.ids.begin(), m.ids.end());
        m.ids.erase(std::unique(m.ids.begin(), m.ids.end()), m.ids.end());
    }

    t.diffusivity = element_values(mesh, options.diffusivity, options.default_diffusivity, "diffusivity", t.mappings);
    t.source = element_values(mesh, options.source, options.default_source, "source", t.mappings);
    std::stable_sort(t.mappings.begin(), t.mappings.end(),
                     [](const MappingCount& a, const MappingCount& b) { return a.position < b.position; });
    return t;
}

}  // namespace prep
