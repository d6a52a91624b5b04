#include "localize_ids.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Sorts (id << 32 | slot) words by their id, stably, with a byte-wise
// radix sort: a few linear passes over the references instead of a
// comparison sort and a binary search per reference, which on a rank whose
// elements name nodes all over the mesh was most of its partitioning and
// distribution time. Passes whose byte is the same in every word are
// skipped.
void sort_by_id(std::vector<std::uint64_t>& words)
{
    std::vector<std::uint64_t> other(words.size());
    for (int shift = 32; shift < 64; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (std::uint64_t w : words) ++start[((w >> shift) & 0xff) + 1];
        if (std::any_of(start.begin() + 1, start.end(), [&](std::size_t c) { return c == words.size(); })) continue;
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        for (std::uint64_t w : words) other[start[(w >> shift) & 0xff]++] = w;
        words.swap(other);
    }
}

}  // namespace

std::vector<PetscInt> localize_ids(PetscInt const first, PetscInt const count,
                                   std::vector<std::vector<PetscInt>*> const& ids)
{
    auto const own = [&](PetscInt id) { return id >= first && id < first + count; };
    std::size_t total = 0;
    for (std::vector<PetscInt> const* list : ids) total += list->size();
    std::vector<PetscInt> others;
    // Slots number the references of all lists in turn; ids and slots each
    // fit 32 bits (PetscInt is 32 bits here), else the plain sort below.
    bool const packed = sizeof(PetscInt) <= 4 && total < (std::size_t{1} << 32);
    if (packed) {
        std::vector<std::uint64_t> words;
        std::vector<std::vector<PetscInt>*> lists(ids);
        std::vector<std::size_t> list_start;
        std::size_t slot = 0;
        for (std::vector<PetscInt>* list : lists) {
            list_start.push_back(slot);
            for (PetscInt& id : *list) {
                if (own(id))
                    id -= first;
                else
                    words.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 32 | slot);
                ++slot;
            }
        }
        list_start.push_back(slot);
        sort_by_id(words);
        for (std::uint64_t const w : words) {
            auto const id = static_cast<PetscInt>(w >> 32);
            if (others.empty() || others.back() != id) others.push_back(id);
            std::size_t const s = w & 0xffffffffu;
            std::size_t l = 0;
            while (s >= list_start[l + 1]) ++l;
            (*lists[l])[s - list_start[l]] = count + static_cast<PetscInt>(others.size()) - 1;
        }
        return others;
    }
    for (std::vector<PetscInt> const* list : ids)
        for (PetscInt id : *list)
            if (!own(id)) others.push_back(id);
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    for (std::vector<PetscInt>* list : ids)
        for (PetscInt& id : *list)
            id = own(id) ? id - first
                         : count + static_cast<PetscInt>(std::lower_bound(others.begin(), others.end(), id) -
                                                         others.begin());
    return others;
}
