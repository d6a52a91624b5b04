#include "named_node_rows.h"

#include "fetch_rows.h"

#include <algorithm>

namespace {

// The distinct ids of `nodes`: found with a marker over the ids' range where
// that range is compact, as in any locally numbered mesh, and by sorting
// otherwise. `at` receives each id's place among them in the compact case.
std::vector<PetscInt> distinct_ids(std::vector<PetscInt> const& nodes, std::vector<PetscInt>& at, PetscInt& low)
{
    std::vector<PetscInt> distinct;
    if (nodes.empty()) return distinct;
    auto const [min, max] = std::minmax_element(nodes.begin(), nodes.end());
    low = *min;
    auto const range = static_cast<std::size_t>(*max - *min) + 1;
    if (range <= 4 * nodes.size()) {
        at.assign(range, -1);
        for (PetscInt node : nodes) at[static_cast<std::size_t>(node - low)] = 0;
        for (std::size_t i = 0; i < range; ++i)
            if (at[i] == 0) {
                at[i] = static_cast<PetscInt>(distinct.size());
                distinct.push_back(low + static_cast<PetscInt>(i));
            }
    } else {
        distinct = nodes;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    }
    return distinct;
}

}  // namespace

// Elements name each node about six (2D) or twenty-four (3D) times, so each
// distinct node is asked once.
PetscErrorCode name_node_rows(MPI_Comm comm, std::vector<naming_table> const& tables, PetscInt block_rows,
                              node_numbering const& numbering, named_node_rows* named)
{
    PetscFunctionBeginUser;
    std::vector<PetscInt> nodes;
    named->offsets.clear();
    for (naming_table const& t : tables) {
        named->offsets.push_back(nodes.size());
        for (PetscInt r = 0; r < t.count; ++r)
            for (int k = 0; k < t.nodes; ++k) nodes.push_back(static_cast<PetscInt>((*t.table)(r, k)));
    }
    std::vector<PetscInt> at;
    PetscInt low = 0;
    std::vector<PetscInt> const distinct = distinct_ids(nodes, at, low);
    std::vector<PetscInt> rows(distinct.size());
    PetscCall(fetch_rows(comm, block_rows, distinct, MPIU_INT, numbering.row_of_block_node.data(), rows.data()));
    named->rows.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto const p = !at.empty() ? at[static_cast<std::size_t>(nodes[i] - low)]
                                   : std::lower_bound(distinct.begin(), distinct.end(), nodes[i]) - distinct.begin();
        named->rows[i] = rows[static_cast<std::size_t>(p)];
    }
    PetscFunctionReturn(0);
}
