/*
 * Gathers the foreign ids of all lists before rewriting any, so one id gets the same local number
 * in every list.
 */
#include "localize_ids.h"

#include <algorithm>

std::vector<PetscInt> localize_ids(PetscInt const first, PetscInt const count,
                                   std::initializer_list<std::vector<PetscInt>*> const ids)
{
    auto const own = [&](PetscInt id) { return id >= first && id < first + count; };
    std::vector<PetscInt> others;
    for (std::vector<PetscInt> const* list : ids)
        for (PetscInt id : *list)
            if (!own(id)) others.push_back(id);
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    // The binary search needs others sorted and free of duplicates. With first 10 and count 3, ids
    // {11, 20, 5} give others {5, 20} and become {1, 4, 3}.
    for (std::vector<PetscInt>* list : ids)
        for (PetscInt& id : *list)
            id = own(id) ? id - first
                         : count + static_cast<PetscInt>(std::lower_bound(others.begin(), others.end(), id) -
                                                         others.begin());
    return others;
}
