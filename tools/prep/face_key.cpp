// Facet keys, and the boundary as the facets that one cell alone has.
#include "face_key.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace prep {

namespace {

// Sorts 2 or 3 ids in place by compare-exchanges.
void sort_ids(std::size_t* ids, std::size_t count)
{
    auto order = [](std::size_t& a, std::size_t& b) {
        if (b < a) std::swap(a, b);
    };
    order(ids[0], ids[1]);
    if (count == 3) {
        order(ids[1], ids[2]);
        order(ids[0], ids[1]);
    }
}

}  // namespace

FaceKey face_key(const std::size_t* nodes, std::size_t count)
{
    // At most three ids fit; the bound also tells the compiler so.
    std::size_t const n = std::min<std::size_t>(count, 3);
    std::size_t sorted[3] = {};
    std::copy(nodes, nodes + n, sorted);
    sort_ids(sorted, n);
    FaceKey key = 0;
    for (std::size_t k = 0; k < n; ++k) key = (key << 42) | static_cast<FaceKey>(sorted[k]);
    return key;
}

namespace {

// Calls emit for each key that occurs once in the sorted run [first, last):
// a boundary facet; an inner one occurs twice.
template <class Key, class Emit>
void emit_singles(Key* first, Key* last, Emit emit)
{
    for (Key* i = first; i != last;) {
        Key* j = i + 1;
        while (j != last && *j == *i) ++j;
        if (j == i + 1) emit(*i);
        i = j;
    }
}

// Calls visit(ids) for every facet of every cell, its `per - 1` node ids
// sorted ascending.
template <class Visit>
void for_each_facet(const std::vector<std::size_t>& cells, std::size_t per, Visit visit)
{
    std::size_t facet[3];
    for (std::size_t c = 0; c + per <= cells.size(); c += per)
        for (std::size_t skip = 0; skip < per; ++skip) {
            std::size_t m = 0;
            for (std::size_t k = 0; k < per; ++k)
                if (k != skip) facet[m++] = cells[c + k];
            sort_ids(facet, m);
            visit(static_cast<const std::size_t*>(facet));
        }
}

// Every cell's facets as full keys, sorted: for ids too large to pair up.
std::vector<FaceKey> boundary_by_sorting(const std::vector<std::size_t>& cells, std::size_t per)
{
    std::vector<FaceKey> keys;
    keys.reserve(cells.size());  // `per` facets of `per - 1` nodes per cell
    for_each_facet(cells, per, [&](const std::size_t* ids) { keys.push_back(face_key(ids, per - 1)); });
    std::sort(keys.begin(), keys.end());
    std::vector<FaceKey> boundary;
    emit_singles(keys.data(), keys.data() + keys.size(), [&](FaceKey k) { boundary.push_back(k); });
    return boundary;
}

}  // namespace

// The facets bucketed by their smallest node id (a counting sort), then each
// small bucket sorted on its other ids: the buckets come in key order, and
// eight bytes per facet sort many times faster than a sixteen-byte key each.
std::vector<FaceKey> boundary_facets(const std::vector<std::size_t>& cells, std::size_t per)
{
    const std::size_t n = cells.empty() ? 0 : *std::max_element(cells.begin(), cells.end()) + 1;
    if (n >= (std::uint64_t(1) << 32)) return boundary_by_sorting(cells, per);
    std::vector<std::size_t> start(n + 1, 0);  // bucket a: rest[start[a]] to rest[start[a + 1]]
    for_each_facet(cells, per, [&](const std::size_t* ids) { ++start[ids[0] + 1]; });
    for (std::size_t a = 0; a < n; ++a) start[a + 1] += start[a];
    std::vector<std::uint64_t> rest(start[n]);
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        // A facet's other ids packed as one number: b n + c for a face, b for an edge.
        for_each_facet(cells, per, [&](const std::size_t* ids) {
            rest[next[ids[0]]++] = per == 3 ? std::uint64_t(ids[1]) : std::uint64_t(ids[1]) * n + ids[2];
        });
    }
    std::vector<FaceKey> boundary;
    for (std::size_t a = 0; a < n; ++a) {
        std::uint64_t* first = rest.data() + start[a];
        std::uint64_t* last = rest.data() + start[a + 1];
        std::sort(first, last);
        emit_singles(first, last, [&](std::uint64_t r) {
            FaceKey key = static_cast<FaceKey>(a) << 42;
            if (per == 4)
                key = ((key | static_cast<FaceKey>(r / n)) << 42) | static_cast<FaceKey>(r % n);
            else
                key |= static_cast<FaceKey>(r);
            boundary.push_back(key);
        });
    }
    return boundary;
}

}  // namespace prep
