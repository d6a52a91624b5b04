// One wording for an undetermined node, whoever finds it, and the parts
// that find it.
#include "input/undetermined_node_problem.h"

#include <numeric>
#include <vector>

std::string undetermined_node_problem(long long const node, bool const in_element)
{
    if (!in_element)
        return "coordinates.txt line " + std::to_string(node + 1) + ": node " + std::to_string(node) +
               " belongs to no element and has no Dirichlet value, so the system cannot determine it";
    return "dirichlet_bc.txt: the part of the mesh that holds node " + std::to_string(node) +
           " has no Dirichlet node and no convection record whose terms (h times its size) are non-zero, so its "
           "solution is not determined";
}

bool record_anchors(boundary_role const& role, double const* values, double const measure, int const nodes)
{
    if (!role.has_matrix || !role.anchors(values)) return false;
    auto const n = static_cast<std::size_t>(nodes);
    std::vector<double> matrix(n * n), load(n);
    role.terms(values, measure, nodes, matrix.data(), load.data());
    // k * n + k walks the diagonal, entries 0, 4 and 8 for a face. A single entry that is zero or
    // NaN rejects the whole record.
    for (std::size_t k = 0; k < n; ++k)
        if (!(matrix[k * n + k] > 0.0)) return false;
    return true;
}

namespace {

void merge(part_summary& whole, part_summary const& piece)
{
    whole.anchored = whole.anchored || piece.anchored;
    // in_element describes the lowest node, so the two change together. A piece with lowest -1,
    // such as a bare anchor, can only set the flag.
    if (piece.lowest >= 0 && (whole.lowest < 0 || piece.lowest < whole.lowest)) {
        whole.lowest = piece.lowest;
        whole.in_element = piece.in_element;
    }
}

}  // namespace

anchored_parts::anchored_parts(std::size_t const items) : parent(items), summaries(items)
{
    // Each item starts as its own root, a part of one.
    std::iota(parent.begin(), parent.end(), std::size_t{0});
}

std::size_t anchored_parts::find(std::size_t x)
{
    while (parent[x] != x) {
        std::size_t& up = parent[x];
        // Path halving: x is hung on its grandparent, which shortens later searches. Because
        // lookups write to parent, find and of cannot be const.
        up = parent[up];
        x = up;
    }
    return x;
}

void anchored_parts::join(std::size_t const a, std::size_t const b)
{
    std::size_t const root = find(a), other = find(b);
    if (root == other) return;
    // The root of a survives whatever the part sizes. The absorbed root's summary is merged below
    // and never read again, so joins and adds may come in any order.
    parent[other] = root;
    merge(summaries[root], summaries[other]);
}

void anchored_parts::add(std::size_t const item, part_summary const& what) { merge(summaries[find(item)], what); }

part_summary anchored_parts::lowest_undetermined() const
{
    part_summary worst;
    for (std::size_t item = 0; item < parent.size(); ++item) {
        part_summary const& part = summaries[item];
        // Summaries at non-roots are stale, and a part with lowest -1 has no node to name. If {0,
        // 1} is anchored but {2, 5} and {3} are not, the part with lowest 2 is returned.
        if (parent[item] != item || part.anchored || part.lowest < 0) continue;
        if (worst.lowest < 0 || part.lowest < worst.lowest) worst = part;
    }
    return worst;
}

std::string anchored_parts::undetermined() const
{
    part_summary const worst = lowest_undetermined();
    return worst.lowest < 0 ? "" : undetermined_node_problem(worst.lowest, worst.in_element);
}
