/*
 * Looks for input that can be processed but is doubtful: diffusivities that are not positive,
 * elements listed twice, and Neumann records that are not on the boundary. Each check scans its
 * table, quotes the lowest row at fault and gives the number of findings, so input_warnings
 * returns at most one line per check and table. Elements and records are compared as sorted node
 * sets, which makes the order of their nodes irrelevant. Node ids are used as array indices
 * without a range check, so the tables must have been validated first.
 */
#include "input_warnings.h"

#include "and_more.h"
#include "non_positive_diffusivity_warning.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

namespace {

using node_set = std::array<int, 4>;  // sorted node ids; unused places hold -1

// Insertion sort of the first `count` ids: at most four.
void sort_first(node_set& nodes, int count)
{
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && nodes[static_cast<std::size_t>(j - 1)] > nodes[static_cast<std::size_t>(j)]; --j)
            std::swap(nodes[static_cast<std::size_t>(j - 1)], nodes[static_cast<std::size_t>(j)]);
}

// count may be at most 4, the size of the array. Sorting only the first count places keeps the -1
// padding at the end, so row "7 2 5" becomes {2, 5, 7, -1} and sets of different sizes never
// compare equal.
node_set sorted_nodes(Eigen::MatrixXd const& table, Eigen::Index row, int count)
{
    node_set nodes{-1, -1, -1, -1};
    for (int k = 0; k < count; ++k) nodes[static_cast<std::size_t>(k)] = static_cast<int>(table(row, k));
    sort_first(nodes, count);
    return nodes;
}

struct node_set_hash {
    std::size_t operator()(node_set const& s) const
    {
        std::size_t h = 0;
        // Adding 1 maps the padding value -1 to 0 before the conversion to unsigned.
        for (int n : s) h = h * 1000003u ^ static_cast<std::size_t>(n + 1);
        return h;
    }
};

std::string non_positive_diffusivities(Eigen::MatrixXd const& material)
{
    std::size_t count = 0;
    Eigen::Index first = -1;
    // count++ runs only for a diffusivity that draws the warning, so first is set once, at the
    // lowest such row.
    for (Eigen::Index e = 0; e < material.rows(); ++e)
        if (non_positive_diffusivity(material(e, 0)) && count++ == 0) first = e;
    return non_positive_diffusivity_warning(first, count > 0 ? material(first, 0) : 0.0, count);
}

int smallest_node(Eigen::MatrixXd const& connectivity, Eigen::Index e)
{
    double smallest = connectivity(e, 0);
    for (Eigen::Index k = 1; k < connectivity.cols(); ++k) smallest = std::min(smallest, connectivity(e, k));
    return static_cast<int>(smallest);
}

// Elements with the same node set share their smallest node, so comparing
// within the groups of equal smallest node finds every duplicate. Only the
// groups are stored (an int per element and per node); the sorted node sets
// are made for one group at a time, so a big mesh's check stays cheap.
std::string duplicate_elements(Eigen::MatrixXd const& connectivity, int node_count)
{
    auto const count = connectivity.rows();
    int const per_element = static_cast<int>(connectivity.cols());
    // A counting sort by smallest node: counts go one place to the right, so that the running sum
    // makes start[n] the beginning of group n and start[n + 1] its end. Elements with smallest
    // nodes 0, 1, 0 and two nodes give start {0, 2, 3} and order {0, 2, 1}.
    std::vector<int> start(static_cast<std::size_t>(node_count) + 1, 0);
    for (Eigen::Index e = 0; e < count; ++e) ++start[static_cast<std::size_t>(smallest_node(connectivity, e)) + 1];
    for (std::size_t n = 0; n < static_cast<std::size_t>(node_count); ++n) start[n + 1] += start[n];
    std::vector<int> order(static_cast<std::size_t>(count));
    {
        // next is a copy that advances as groups fill, because start is still needed for the group
        // bounds. Going through e upwards leaves each group in ascending element order, which the
        // search for twins relies on.
        std::vector<int> next(start.begin(), start.end() - 1);
        for (Eigen::Index e = 0; e < count; ++e)
            order[static_cast<std::size_t>(next[static_cast<std::size_t>(smallest_node(connectivity, e))]++)] =
                static_cast<int>(e);
    }

    std::size_t duplicates = 0;
    int first = -1, first_twin = -1;
    std::vector<node_set> group;
    for (std::size_t n = 0; n < static_cast<std::size_t>(node_count); ++n) {
        if (start[n + 1] - start[n] < 2) continue;
        group.clear();
        for (int i = start[n]; i < start[n + 1]; ++i)
            group.push_back(sorted_nodes(connectivity, order[static_cast<std::size_t>(i)], per_element));
        // Each element is compared with the earlier ones of its group and leaves at the first
        // match, so it counts once however many twins it has: three equal elements make two
        // duplicates, both with the lowest one as twin.
        for (std::size_t i = 1; i < group.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) {
                if (group[i] != group[j]) continue;
                int const later = order[static_cast<std::size_t>(start[n]) + i];
                int const earlier = order[static_cast<std::size_t>(start[n]) + j];
                ++duplicates;
                // Groups are visited by node, not by element, so a later group can still hold a
                // lower repeated element.
                if (first < 0 || later < first) first = later, first_twin = earlier;
                break;
            }
    }
    if (duplicates == 0) return "";
    return "warning: connectivity.txt line " + std::to_string(first + 1) + ": element " + std::to_string(first) +
           " has the same nodes as element " + std::to_string(first_twin) + and_more(duplicates, "repeated elements") +
           "; its stiffness is counted twice";
}

// A Neumann record belongs on a boundary edge (of exactly one triangle) or
// face (of exactly one tetrahedron); elsewhere its flux goes into the mesh.
std::string records_off_the_boundary(Eigen::MatrixXd const& records, double announced, int record_nodes,
                                     Eigen::MatrixXd const& connectivity, int node_count, char const* file)
{
    auto const record_count = static_cast<Eigen::Index>(announced);
    if (record_count < 1) return "";
    // Keyed by the records' own node sets, so its size follows the records and not the mesh.
    // emplace leaves an existing key alone, so repeated records share one counter.
    std::unordered_map<node_set, int, node_set_hash> uses;
    // Marks the nodes that occur in some record, so that most sides of a large mesh can be dropped
    // before any sorting or hashing.
    std::vector<char> on_record(static_cast<std::size_t>(node_count), 0);
    for (Eigen::Index r = 0; r < record_count; ++r) {
        uses.emplace(sorted_nodes(records, r, record_nodes), 0);
        for (int k = 0; k < record_nodes; ++k) on_record[static_cast<std::size_t>(records(r, k))] = 1;
    }
    int const per_element = static_cast<int>(connectivity.cols());
    for (Eigen::Index e = 0; e < connectivity.rows(); ++e) {
        // Each side of the element leaves out one of its nodes.
        for (int skipped = 0; skipped < per_element; ++skipped) {
            // A three-node element gives sides {a, b, -1, -1} and a four-node one {a, b, c, -1}. A
            // two-node record on four-node elements therefore matches no side and keeps the count
            // 0.
            node_set side{-1, -1, -1, -1};
            int placed = 0;
            bool candidate = true;
            for (int k = 0; k < per_element && candidate; ++k) {
                if (k == skipped) continue;
                int const node = static_cast<int>(connectivity(e, k));
                // One node outside all records rules the side out and ends the inner loop; side is
                // then incomplete and must not be looked up.
                candidate = on_record[static_cast<std::size_t>(node)] != 0;
                side[static_cast<std::size_t>(placed++)] = node;
            }
            if (!candidate) continue;
            sort_first(side, placed);
            auto const found = uses.find(side);
            if (found != uses.end()) ++found->second;
        }
    }
    std::size_t off = 0;
    Eigen::Index first = -1;
    int first_uses = 0;
    for (Eigen::Index r = 0; r < record_count; ++r) {
        // at finds every key, since the first loop entered the set of each of these records.
        int const used = uses.at(sorted_nodes(records, r, record_nodes));
        if (used != 1 && off++ == 0) first = r, first_uses = used;
    }
    if (off == 0) return "";
    char const* const side = record_nodes == 2 ? "edge" : "face";
    std::string nodes;
    for (int k = 0; k < record_nodes; ++k) nodes += " " + std::to_string(static_cast<int>(records(first, k)));
    return std::string("warning: ") + file + " line " + std::to_string(first + 1) + ": nodes" + nodes + " are " +
           (first_uses == 0
                ? std::string("not an ") + side + " of the mesh"
                : std::string("an inner ") + side + " (shared by " + std::to_string(first_uses) + " elements)") +
           ", not a boundary " + side + and_more(off, "such records") + "; its flux is applied there anyway";
}

}  // namespace

std::vector<std::string> input_warnings(input_tables const& t)
{
    std::vector<std::string> lines;
    auto const node_count = static_cast<int>(t.coordinates.rows());
    // The list fixes the order of the warnings. line is a copy because the elements of an
    // initializer list are const and could not be moved from.
    for (std::string line : {non_positive_diffusivities(t.material), duplicate_elements(t.connectivity, node_count),
                             records_off_the_boundary(t.line_neumann_bc, t.general(5, 0), 2, t.connectivity, node_count,
                                                      "line_neumann_bc.txt"),
                             records_off_the_boundary(t.surf_neumann_bc, t.general(6, 0), 3, t.connectivity, node_count,
                                                      "surf_neumann_bc.txt")})
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}
