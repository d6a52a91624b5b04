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
#include "mesh/p1_kernel.h"
#include "mesh/p2_kernel.h"
#include "mesh_kind.h"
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

// The --diffusivity curves: each element's curve (-1: none), the points, and
// material.txt's value for a curve element, its curve's first D (the solver
// starts from the curve itself). An element under a constant and a curve
// is refused, as one under two constants is.
void apply_diffusivity_curves(const MeshData& mesh, const Options& options, InputTables& t)
{
    if (options.diffusivity_curves.empty()) return;
    std::vector<NamedValue> mapping;
    for (std::size_t k = 0; k < options.diffusivity_curves.size(); ++k) {
        const DiffusivityCurve& c = options.diffusivity_curves[k];
        mapping.push_back({c.name, static_cast<double>(k), c.position});
    }
    std::vector<MappingCount> counts;
    const std::vector<double> curve_of = element_values(mesh, mapping, -1.0, "diffusivity", counts);
    std::vector<const std::string*> constant_name(mesh.cell_count(), nullptr);
    for (const MappingCount& m : t.mappings)
        if (m.option == "diffusivity")
            for (std::size_t id : m.ids) constant_name[id] = &m.name;
    t.element_curve.assign(mesh.cell_count(), -1);
    for (std::size_t c = 0; c < mesh.cell_count(); ++c) {
        if (curve_of[c] < 0) continue;
        const DiffusivityCurve& curve = options.diffusivity_curves[static_cast<std::size_t>(curve_of[c])];
        if (constant_name[c] != nullptr)
            throw PrepError("--diffusivity: an element lies in both '" + *constant_name[c] + "' and '" + curve.name +
                            "', which are given different values");
        t.element_curve[c] = static_cast<int>(curve_of[c]);
        t.diffusivity[c] = curve.points.front().second;
    }
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const DiffusivityCurve& curve = options.diffusivity_curves[k];
        t.curves.push_back(curve.points);
        counts[k].value = curve.points.front().second;
        counts[k].curve = curve.points;
        t.mappings.push_back(std::move(counts[k]));
    }
}

// Dense renumbering of the nodes the cells use, keeping the model's order:
// the new id of every model node (kUnused for a node no cell uses).
std::vector<std::size_t> renumber_nodes(const MeshData& mesh, InputTables& t)
{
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
    return new_id;
}

void require_plane(const InputTables& t)
{
    double extent = 0.0;
    for (const Point& p : t.coordinates) extent = std::max({extent, std::abs(p[0]), std::abs(p[1])});
    for (const Point& p : t.coordinates)
        if (std::abs(p[2]) > 1e-12 * std::max(extent, 1.0))
            throw PrepError("a 2D model must lie in the plane z = 0; node at " + where(p, 3) + " does not");
}

// Whether the quadratic cell's Jacobian keeps the sign of its vertices'
// (the kernel's frame) at every quadrature point: edge nodes placed on a
// curved boundary can fold a coarse cell.
bool unfolded(const std::vector<Point>& points, const std::vector<std::size_t>& c, int dim)
{
    const auto node = [&](int j, int k) { return points[c[static_cast<std::size_t>(j)]][k]; };
    const int straight = p1_determinant(dim, node) > 0 ? 1 : -1;
    return (dim == 2 ? p2_jacobian_sign<2>(node) : p2_jacobian_sign<3>(node)) == straight;
}

void orient_cells(const MeshData& mesh, const std::vector<std::size_t>& new_id, InputTables& t)
{
    const int dim = mesh.dim;
    const element_kind& kind = mesh_kind(dim, mesh.order);
    const auto per = static_cast<std::size_t>(kind.nodes_per_element);
    t.connectivity.reserve(mesh.cell_count());
    for (std::size_t first = 0; first < mesh.cells.size(); first += per) {
        std::vector<std::size_t> c(mesh.cells.begin() + first, mesh.cells.begin() + first + per);
        const std::size_t before_second = c[1];
        if (!orient_positive(mesh.points, c, dim))
            throw PrepError(std::string("degenerate element (zero ") + kind.measure + ") near " +
                            where(mesh.points[c[0]], dim));
        if (c[1] != before_second) ++t.reoriented_cells;
        if (mesh.order == 2 && !unfolded(mesh.points, c, dim))
            throw PrepError(std::string("element ") + std::to_string(t.connectivity.size()) + " near " +
                            where(mesh.points[c[0]], dim) +
                            " is folded by its curved edges (its Jacobian changes sign inside): refine the mesh "
                            "there or mesh with order 1");
        for (std::size_t& n : c) n = new_id[n];
        t.connectivity.push_back(std::move(c));
    }
}

// The facets of the groups as the boundary conditions see them: one key
// per edge or face in new ids, the same whichever group lists it.
struct Facets {
    const MeshData& mesh;
    const std::vector<std::size_t>& new_id;
    std::size_t per;      // nodes per facet
    std::size_t corners;  // its vertices, the first ones, which name it
    const char* word;     // "edge" or "face"

    FaceKey key(const std::vector<std::size_t>& facets, std::size_t first) const
    {
        std::size_t ids[3];
        for (std::size_t k = 0; k < corners; ++k) ids[k] = new_id[facets[first + k]];
        return face_key(ids, corners);
    }
};

// A facet and the command-line mapping (index) whose group holds it.
using FacetOwner = std::pair<FaceKey, std::size_t>;

// Dirichlet: per node the first mapping that fixes it; a second, different
// value is an error. Returns the facets of the Dirichlet groups, sorted, when
// Neumann or convection mappings must be checked against them.
std::vector<FacetOwner> apply_dirichlet(const Facets& f, const Options& options, InputTables& t)
{
    const int dim = f.mesh.dim;
    const bool facets_needed = !options.neumann.empty() || !options.convection.empty() || !options.radiation.empty();
    std::vector<std::size_t> fixed_by(t.coordinates.size(), kUnused);  // index into options.dirichlet
    std::vector<FacetOwner> dirichlet_facets;
    for (std::size_t k = 0; k < options.dirichlet.size(); ++k) {
        const NamedValue& nv = options.dirichlet[k];
        std::vector<std::size_t> nodes;
        for (std::size_t g : find_groups(f.mesh, nv.name, 0, dim - 1, "dirichlet")) {
            const Group& group = f.mesh.groups[g];
            for (std::size_t n : group.nodes)
                if (f.new_id[n] != kUnused) nodes.push_back(f.new_id[n]);
            if (facets_needed && group.dim == dim - 1)
                for (std::size_t i = 0; i + f.per <= group.facets.size(); i += f.per)
                    dirichlet_facets.emplace_back(f.key(group.facets, i), k);
        }
        std::sort(nodes.begin(), nodes.end());
        nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
        for (std::size_t n : nodes) {
            std::size_t& by = fixed_by[n];
            if (by == kUnused) {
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
        if (fixed_by[n] != kUnused) t.dirichlet.emplace_back(n, options.dirichlet[fixed_by[n]].value);
    // The first Dirichlet mapping of each facet is then found by binary search.
    std::stable_sort(dirichlet_facets.begin(), dirichlet_facets.end(),
                     [](const FacetOwner& a, const FacetOwner& b) { return a.first < b.first; });
    return dirichlet_facets;
}

// A boundary mapping as messages name it: option without dashes, group.
struct Mapping {
    std::string option;
    std::string name;
};

// What holds the boundary facets so far, for Neumann and convection groups.
struct Claims {
    std::vector<FaceKey> boundary;         // sorted: the facets exactly one cell has
    std::vector<FacetOwner> dirichlet;     // sorted by key, owner: index into options.dirichlet
    std::vector<Mapping> mappings;         // the Neumann and convection mappings seen so far
    std::map<FaceKey, std::size_t> taken;  // facet -> index into mappings
};

[[noreturn]] void refuse_second_claim(const Mapping& first, const Mapping& second, const std::string& where_text)
{
    if (first.option == second.option)
        throw PrepError("--" + second.option + ": a boundary " + where_text + " belongs to both '" + first.name +
                        "' and '" + second.name + "'");
    throw PrepError("--" + second.option + " " + second.name + ": the boundary " + where_text + " also belongs to '" +
                    first.name + "', given --" + first.option + "; a boundary takes one condition");
}

// The facets of the groups of boundary mapping `m`, each on the boundary of
// the mesh and under no other condition; their nodes in new ids.
std::vector<std::vector<std::size_t>> claim_facets(const Facets& f, const Options& options, Claims& claims,
                                                   const Mapping& m)
{
    const int dim = f.mesh.dim;
    const std::string label = "--" + m.option + " " + m.name;
    const std::size_t owner = claims.mappings.size();
    claims.mappings.push_back(m);
    std::vector<std::vector<std::size_t>> claimed;
    for (std::size_t g : find_groups(f.mesh, m.name, dim - 1, dim - 1, m.option)) {
        const std::vector<std::size_t>& facets = f.mesh.groups[g].facets;
        for (std::size_t i = 0; i + f.per <= facets.size(); i += f.per) {
            auto near = [&] { return f.word + (" near " + where(f.mesh.points[facets[i]], dim)); };
            const FaceKey key = f.key(facets, i);
            if (!std::binary_search(claims.boundary.begin(), claims.boundary.end(), key))
                throw PrepError(label + ": the group holds a " + near() + " that is not on the boundary of the mesh");
            // Its nodes' values are prescribed, so a flux there would be
            // reported (groups.json, fluxes) but never take effect.
            auto fixed = std::lower_bound(claims.dirichlet.begin(), claims.dirichlet.end(), key,
                                          [](const FacetOwner& e, FaceKey v) { return e.first < v; });
            if (fixed != claims.dirichlet.end() && fixed->first == key)
                refuse_second_claim({"dirichlet", options.dirichlet[fixed->second].name}, m, near());
            auto [it, inserted] = claims.taken.emplace(key, owner);
            if (!inserted) refuse_second_claim(claims.mappings[it->second], m, near());
            std::vector<std::size_t> nodes(f.per);
            for (std::size_t j = 0; j < f.per; ++j) nodes[j] = f.new_id[facets[i + j]];
            claimed.push_back(std::move(nodes));
        }
    }
    return claimed;
}

// Neumann and convection: one record per boundary facet of their groups, a
// facet under one condition only.
void apply_boundary_records(const Facets& f, const Options& options, std::vector<FacetOwner> dirichlet_facets,
                            InputTables& t)
{
    if (options.neumann.empty() && options.convection.empty() && options.radiation.empty()) return;
    Claims claims;
    {
        // The boundary by the cells' vertices.
        const std::size_t vertices = f.corners + 1;
        const element_kind& kind = mesh_kind(f.mesh.dim, f.mesh.order);
        const auto per = static_cast<std::size_t>(kind.nodes_per_element);
        std::vector<std::size_t> renumbered;
        renumbered.reserve(f.mesh.cells.size() / per * vertices);
        for (std::size_t c = 0; c + per <= f.mesh.cells.size(); c += per)
            for (std::size_t k = 0; k < vertices; ++k) renumbered.push_back(f.new_id[f.mesh.cells[c + k]]);
        claims.boundary = boundary_facets(renumbered, vertices);
    }
    claims.dirichlet = std::move(dirichlet_facets);
    for (const NamedValue& nv : options.neumann) {
        std::vector<std::size_t> records;
        for (std::vector<std::size_t>& nodes : claim_facets(f, options, claims, {"neumann", nv.name})) {
            records.push_back(t.neumann.size());
            t.neumann.push_back({std::move(nodes), nv.value});
        }
        t.mappings.push_back({"neumann", nv.name, nv.value, std::move(records), nv.position});
    }
    for (const Convection& c : options.convection) {
        std::vector<std::size_t> records;
        for (std::vector<std::size_t>& nodes : claim_facets(f, options, claims, {"convection", c.name})) {
            records.push_back(t.convection.size());
            t.convection.push_back({std::move(nodes), c.h, c.u_inf});
        }
        t.mappings.push_back({"convection", c.name, c.h, std::move(records), c.position, c.u_inf});
    }
    // Radiation claims its facets apart: it may share them with convection,
    // not with Dirichlet groups nor with another radiation group.
    Claims radiating{claims.boundary, claims.dirichlet, {}, {}};
    for (const Radiation& r : options.radiation) {
        std::vector<std::size_t> records;
        for (std::vector<std::size_t>& nodes : claim_facets(f, options, radiating, {"radiation", r.name})) {
            records.push_back(t.radiation.size());
            t.radiation.push_back({std::move(nodes), r.emissivity, r.u_inf});
        }
        t.mappings.push_back({"radiation", r.name, r.emissivity, std::move(records), r.position, r.u_inf});
    }
}

// Boundary groups that no Dirichlet, Neumann, convection or radiation mapping names
// have no condition; they are listed (by their nodes, groups of one name
// merged) so that reports can name the insulated boundary.
void list_insulated(const MeshData& mesh, const Options& options, const std::vector<std::size_t>& new_id,
                    InputTables& t)
{
    auto named = [&](const std::string& name) {
        auto is = [&](const auto& mapping) { return mapping.name == name; };
        return std::any_of(options.dirichlet.begin(), options.dirichlet.end(), is) ||
               std::any_of(options.neumann.begin(), options.neumann.end(), is) ||
               std::any_of(options.convection.begin(), options.convection.end(), is) ||
               std::any_of(options.radiation.begin(), options.radiation.end(), is);
    };
    for (const Group& g : mesh.groups) {
        if (g.dim != mesh.dim - 1 || named(g.name)) continue;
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
}

// The solution needs an anchor: a Dirichlet node, or convection with h > 0.
void require_anchor(const InputTables& t)
{
    if (!t.dirichlet.empty()) return;
    if (std::any_of(t.convection.begin(), t.convection.end(), [](const ConvectionRecord& r) { return r.h > 0; }))
        return;
    throw PrepError("no Dirichlet node: give --dirichlet NAME=VALUE for at least one boundary group, or --convection "
                    "NAME=H,UINF with H > 0");
}

}  // namespace

InputTables build_tables(const MeshData& mesh, const Options& options)
{
    const int dim = mesh.dim;
    if (dim != 2 && dim != 3) throw PrepError("the model must be 2D or 3D");
    if (mesh.cell_count() == 0)
        throw PrepError(std::string("the model has no ") + element_kind_of_dimension(dim).plural + " (" +
                        std::to_string(dim) + "D elements)");
    InputTables t;
    t.dim = dim;
    t.order = mesh.order;
    const std::vector<std::size_t> new_id = renumber_nodes(mesh, t);
    if (dim == 2) require_plane(t);
    orient_cells(mesh, new_id, t);

    const element_kind& kind = mesh_kind(dim, mesh.order);
    const Facets facets{mesh, new_id, static_cast<std::size_t>(kind.nodes_per_facet), static_cast<std::size_t>(dim),
                        kind.facet_name};
    std::vector<FacetOwner> dirichlet_facets = apply_dirichlet(facets, options, t);
    if (t.dirichlet.empty() &&
        std::none_of(options.convection.begin(), options.convection.end(), [](const Convection& c) { return c.h > 0; }))
        require_anchor(t);  // before the boundary groups' own refusals, as ever
    apply_boundary_records(facets, options, std::move(dirichlet_facets), t);
    require_anchor(t);
    list_insulated(mesh, options, new_id, t);

    t.kelvin_offset = options.kelvin_offset;
    t.diffusivity = element_values(mesh, options.diffusivity, options.default_diffusivity, "diffusivity", t.mappings);
    apply_diffusivity_curves(mesh, options, t);
    t.source = element_values(mesh, options.source, options.default_source, "source", t.mappings);
    std::stable_sort(t.mappings.begin(), t.mappings.end(),
                     [](const MappingCount& a, const MappingCount& b) { return a.position < b.position; });
    return t;
}

}  // namespace prep
