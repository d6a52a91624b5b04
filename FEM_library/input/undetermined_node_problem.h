// The rule that every node is tied to a prescribed value through the
// elements: a node in no element, or a connected part of the mesh without a
// Dirichlet node or a convection record whose terms are not zero, leaves
// the system singular, and no solver can give it a value. A convection
// record anchors the part of every node it touches: its boundary mass
// matrix is positive definite on them, also across two parts it bridges. Written once for the console
// program, which joins the whole mesh's nodes, and the MPI tool, whose ranks
// join their own elements' nodes and whose rank 0 then joins the ranks'
// parts: both end in anchored_parts::undetermined.
#pragma once

#include "mesh/boundary_role.h"

#include <cstddef>
#include <string>
#include <vector>

// The reason given for a node the system cannot determine: no element holds
// it, or its connected part of the mesh has no Dirichlet node. `node` is
// 0-based, the lowest such node; `in_element` false when the node belongs to
// no element.
std::string undetermined_node_problem(long long node, bool in_element);

// Whether a boundary record anchors the parts of its nodes: its role
// anchors (convection with h > 0) and its diagonal terms in K, as the kernel
// assembles them from its values and measure, are above zero. A record of
// zero size, or an h whose terms underflow, anchors nothing.
bool record_anchors(boundary_role const& role, double const* values, double measure, int nodes);

// What a part of the mesh holds, as far as its caller sees it.
struct part_summary {
    bool anchored = false;    // a Dirichlet node, or a convection record's terms
    long long lowest = -1;    // its lowest node (0-based input id), -1 for none seen
    bool in_element = false;  // whether that node belongs to an element
};

// Items (nodes, or parts of a rank's share) joined into connected parts
// by union-find, each part with the summary of all its items.
class anchored_parts {
public:
    explicit anchored_parts(std::size_t items);
    std::size_t find(std::size_t item);
    void join(std::size_t a, std::size_t b);
    // Merges `what` into the summary of item's part.
    void add(std::size_t item, part_summary const& what);
    part_summary const& of(std::size_t item) { return summaries[find(item)]; }
    // The summary of the part that nothing anchors with the lowest node
    // (lowest -1 when every part is anchored).
    part_summary lowest_undetermined() const;
    // undetermined_node_problem for that part; "" when every part is anchored.
    std::string undetermined() const;

private:
    std::vector<std::size_t> parent;
    std::vector<part_summary> summaries;  // meaningful at the roots
};
