#include "input/input_warnings.h"

#include "input/node_set.h"
#include "input/repeated_rows.h"
#include "input/warning_texts.h"
#include "io/input_table_registry.h"
#include "io/input_tables.h"
#include "mesh/boundary_role.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::string non_positive_diffusivities(Eigen::MatrixXd const& material)
{
    std::size_t count = 0;
    Eigen::Index first = -1;
    for (Eigen::Index e = 0; e < material.rows(); ++e)
        if (non_positive_diffusivity(material(e, 0)) && count++ == 0) first = e;
    return non_positive_diffusivity_warning(first, count > 0 ? material(first, 0) : 0.0, count);
}

// An element listed twice (by its vertices, the first `vertices` columns):
// the mesh then holds its stiffness twice.
std::string duplicate_elements(Eigen::MatrixXd const& connectivity, int vertices, int node_count)
{
    repeated_rows const found = find_repeated_rows(connectivity, connectivity.rows(), vertices, node_count);
    if (found.count == 0) return "";
    return "warning: connectivity.txt line " + std::to_string(found.first + 1) + ": element " +
           std::to_string(found.first) + " has the same nodes as element " + std::to_string(found.twin) +
           and_more(found.count, "repeated elements") + "; its stiffness is counted twice";
}

// A Neumann or convection edge or face listed twice (the same vertices,
// its first `vertices` nodes): each listing's `term` (flux, convection) is
// applied, as each listing of an element counts.
std::string duplicate_records(Eigen::MatrixXd const& records, double announced, int record_nodes, int vertices,
                              int node_count, char const* file, char const* term)
{
    auto const record_count = static_cast<Eigen::Index>(announced);
    if (record_count < 2) return "";
    repeated_rows const found = find_repeated_rows(records, record_count, vertices, node_count);
    if (found.count == 0) return "";
    std::string nodes;
    for (int k = 0; k < record_nodes; ++k) nodes += " " + std::to_string(static_cast<int>(records(found.first, k)));
    return repeated_record_warning(file, found.first, nodes, found.twin, found.count, vertices, term);
}

// A Neumann or convection record belongs on a boundary edge (of exactly one
// triangle) or face (of exactly one tetrahedron); elsewhere its term acts
// inside the mesh.
std::string records_off_the_boundary(Eigen::MatrixXd const& records, double announced, int record_nodes, int vertices,
                                     Eigen::MatrixXd const& connectivity, int element_vertices, int node_count,
                                     char const* file, char const* term)
{
    auto const record_count = static_cast<Eigen::Index>(announced);
    if (record_count < 1) return "";
    // The records' node sets, sorted: an element side finds its record by
    // binary search, and a record listed twice sits beside its twin.
    std::vector<std::pair<node_set, int>> keys;  // (sorted nodes, row)
    keys.reserve(static_cast<std::size_t>(record_count));
    std::vector<char> on_record(static_cast<std::size_t>(node_count), 0);
    for (Eigen::Index r = 0; r < record_count; ++r) {
        keys.emplace_back(sorted_nodes(records, r, vertices), static_cast<int>(r));
        for (int k = 0; k < vertices; ++k) on_record[static_cast<std::size_t>(records(r, k))] = 1;
    }
    std::sort(keys.begin(), keys.end());
    std::vector<int> uses(keys.size(), 0);  // elements having the side, counted at the first key of a node set
    int const per_element = element_vertices;
    for (Eigen::Index e = 0; e < connectivity.rows(); ++e) {
        // Each side of the element leaves out one of its vertices.
        for (int skipped = 0; skipped < per_element; ++skipped) {
            node_set side{-1, -1, -1, -1};
            int placed = 0;
            bool candidate = true;
            for (int k = 0; k < per_element && candidate; ++k) {
                if (k == skipped) continue;
                int const node = static_cast<int>(connectivity(e, k));
                candidate = on_record[static_cast<std::size_t>(node)] != 0;
                side[static_cast<std::size_t>(placed++)] = node;
            }
            if (!candidate) continue;
            sort_first(side, placed);
            auto const found = std::lower_bound(keys.begin(), keys.end(), std::make_pair(side, -1));
            if (found != keys.end() && found->first == side) ++uses[static_cast<std::size_t>(found - keys.begin())];
        }
    }
    std::vector<int> uses_of_row(keys.size(), 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0 && keys[i].first == keys[i - 1].first) uses[i] = uses[i - 1];
        uses_of_row[static_cast<std::size_t>(keys[i].second)] = uses[i];
    }
    std::size_t off = 0;
    Eigen::Index first = -1;
    int first_uses = 0;
    for (Eigen::Index r = 0; r < record_count; ++r) {
        int const used = uses_of_row[static_cast<std::size_t>(r)];
        if (used != 1 && off++ == 0) first = r, first_uses = used;
    }
    if (off == 0) return "";
    std::string nodes;
    for (int k = 0; k < record_nodes; ++k) nodes += " " + std::to_string(static_cast<int>(records(first, k)));
    return record_off_boundary_warning(file, first, nodes, first_uses, off, vertices, term);
}

}  // namespace

std::vector<std::string> input_warnings(input_tables const& t)
{
    std::vector<std::string> lines;
    auto const node_count = static_cast<int>(t.coordinates.rows());
    element_kind const& kind = *element_kind_of(static_cast<int>(t.general(0, 0)));
    for (std::string line :
         {non_positive_diffusivities(t.material), duplicate_elements(t.connectivity, kind.vertices, node_count)})
        if (!line.empty()) lines.push_back(std::move(line));
    for (input_table const& r : input_table_registry()) {
        if (!r.is_boundary()) continue;
        Eigen::MatrixXd const& records = t.*r.table;
        double const announced = general_entry(t.general, r.count_line);
        // Matched by their vertices; a quadratic record names its edge nodes too.
        int const record_nodes = node_columns(r, kind), vertices = facet_nodes(r);
        for (std::string line : {records_off_the_boundary(records, announced, record_nodes, vertices, t.connectivity,
                                                          kind.vertices, node_count, r.file, boundary_role_of(r).word),
                                 duplicate_records(records, announced, record_nodes, vertices, node_count, r.file,
                                                   boundary_role_of(r).word)})
            if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}
