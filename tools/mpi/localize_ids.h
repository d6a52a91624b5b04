// Global node ids as a rank's local ids: the rank's own consecutive block
// first, then every other id it meets, in id order. Both the node graph's
// rows and a rank's share of the mesh number their nodes this way.
#pragma once

#include <petscsys.h>

#include <vector>

// Rewrites every id in `ids` in place: an id in [first, first + count)
// becomes id - first, any other count + its place among the distinct
// others. Returns those others, sorted: local id count + i stands for
// others[i].
std::vector<PetscInt> localize_ids(PetscInt first, PetscInt count, std::vector<std::vector<PetscInt>*> const& ids);
