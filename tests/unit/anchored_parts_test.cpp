// Every part of the mesh anchored: the union-find the console program runs
// over the whole mesh and that MPI ranks run over their shares, with rank 0
// joining the ranks' parts, names the same lowest undetermined node.
#include "input/undetermined_node_problem.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Nodes 0..7: triangles {0,1,2}, {1,2,3} (part A), {4,5,6} (part B), node 7
// in no element.
std::vector<std::array<int, 3>> const triangles = {{0, 1, 2}, {1, 2, 3}, {4, 5, 6}};
constexpr int nodes = 8;

std::string whole_mesh(std::vector<int> const& anchors)
{
    anchored_parts parts(nodes);
    std::vector<bool> in_element(nodes, false);
    for (auto const& t : triangles)
        for (int node : t) {
            in_element[static_cast<std::size_t>(node)] = true;
            parts.join(static_cast<std::size_t>(t[0]), static_cast<std::size_t>(node));
        }
    for (int node = 0; node < nodes; ++node)
        parts.add(static_cast<std::size_t>(node), {false, node, in_element[static_cast<std::size_t>(node)]});
    for (int node : anchors) parts.add(static_cast<std::size_t>(node), {true, -1, false});
    return parts.undetermined();
}

// Two "ranks", one holding triangle 0 and nodes 0..2, the other triangles 1
// and 2 and nodes 3..7, each summing up its own parts; "rank 0" joins the
// parts through the nodes both hold (1 and 2).
std::string split_mesh(std::vector<int> const& anchors)
{
    std::vector<part_summary> summaries;
    // Rank 0: one part {0,1,2}.
    part_summary a{false, 0, true};
    // Rank 1: parts {1,2,3} (lowest owned 3), {4,5,6} (4), {7} (7).
    part_summary b{false, 3, true}, c{false, 4, true}, d{false, 7, false};
    for (int node : anchors) {
        if (node <= 2) a.anchored = true;
        if (node >= 1 && node <= 3) b.anchored = true;
        if (node >= 4 && node <= 6) c.anchored = true;
        if (node == 7) d.anchored = true;
    }
    anchored_parts merged(4);
    for (std::size_t p = 0; p < 4; ++p) merged.add(p, std::array<part_summary, 4>{a, b, c, d}[p]);
    merged.join(0, 1);  // nodes 1 and 2 link rank 0's part with rank 1's first
    return merged.undetermined();
}

}  // namespace

TEST(AnchoredParts, ShareByShareAgreesWithTheWholeMesh)
{
    struct anchoring {
        std::vector<int> anchors;
        char const* reason;  // "" when every part is anchored
    };
    std::vector<anchoring> const cases = {
        {{0, 4, 7}, ""},
        {{3, 5, 7}, ""},  // part A anchored on the other rank's side
        {{},
         "dirichlet_bc.txt: the part of the mesh that holds node 0 has no Dirichlet node and no convection "
         "record whose terms (h times its size) are non-zero, so its solution is not determined"},
        {{2, 7},
         "dirichlet_bc.txt: the part of the mesh that holds node 4 has no Dirichlet node and no convection "
         "record whose terms (h times its size) are non-zero, so its solution is not determined"},
        {{1, 6},
         "coordinates.txt line 8: node 7 belongs to no element and has no Dirichlet value, so the system "
         "cannot determine it"},
    };
    for (anchoring const& c : cases) {
        EXPECT_EQ(whole_mesh(c.anchors), c.reason);
        EXPECT_EQ(split_mesh(c.anchors), c.reason);
    }
}
