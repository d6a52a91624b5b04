// Facet keys and the boundary by one sort of every cell's facets.
#include "face_key.h"

#include <algorithm>

namespace prep {

FaceKey face_key(const std::size_t* nodes, std::size_t count)
{
    // At most three ids fit; the bound also tells the compiler so.
    std::size_t const n = std::min<std::size_t>(count, 3);
    std::size_t sorted[3] = {};
    std::copy(nodes, nodes + n, sorted);
    std::sort(sorted, sorted + n);
    FaceKey key = 0;
    for (std::size_t k = 0; k < n; ++k) key = (key << 42) | static_cast<FaceKey>(sorted[k]);
    return key;
}

std::vector<FaceKey> boundary_facets(const std::vector<std::size_t>& cells, std::size_t per)
{
    std::vector<FaceKey> keys;
    keys.reserve(cells.size());  // `per` facets of `per - 1` nodes per cell
    std::size_t facet[3];
    for (std::size_t c = 0; c + per <= cells.size(); c += per)
        for (std::size_t skip = 0; skip < per; ++skip) {
            std::size_t n = 0;
            for (std::size_t k = 0; k < per; ++k)
                if (k != skip) facet[n++] = cells[c + k];
            keys.push_back(face_key(facet, per - 1));
        }
    std::sort(keys.begin(), keys.end());
    // Keep the keys that occur once; an inner facet occurs twice.
    std::size_t out = 0;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i + 1;
        while (j < keys.size() && keys[j] == keys[i]) ++j;
        if (j == i + 1) keys[out++] = keys[i];
        i = j;
    }
    keys.resize(out);
    keys.shrink_to_fit();
    return keys;
}

}  // namespace prep
