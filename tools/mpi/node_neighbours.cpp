#include "node_neighbours.h"

#include "populate_memory.h"

#include <algorithm>
#include <numeric>

void node_neighbours(Eigen::MatrixXd const& connectivity, PetscInt rows, std::size_t node_count, bool with_self,
                     std::vector<PetscInt>& start, std::vector<PetscInt>& columns)
{
    auto const elements = connectivity.rows();
    auto const per_element = static_cast<int>(connectivity.cols());
    // The elements of each of the first `rows` nodes.
    std::vector<PetscInt> first(static_cast<std::size_t>(rows) + 1, 0);
    for (Eigen::Index e = 0; e < elements; ++e)
        for (int j = 0; j < per_element; ++j) {
            auto const l = static_cast<PetscInt>(connectivity(e, j));
            if (l < rows) ++first[static_cast<std::size_t>(l) + 1];
        }
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<PetscInt> element_of;
    reserve_prepared(element_of, static_cast<std::size_t>(first.back()));
    element_of.resize(static_cast<std::size_t>(first.back()));
    std::vector<PetscInt> next(first.begin(), first.end() - 1);
    for (Eigen::Index e = 0; e < elements; ++e)
        for (int j = 0; j < per_element; ++j) {
            auto const l = static_cast<PetscInt>(connectivity(e, j));
            if (l < rows)
                element_of[static_cast<std::size_t>(next[static_cast<std::size_t>(l)]++)] = static_cast<PetscInt>(e);
        }

    // Distinct neighbours by marking; in 3D a node has about a hundred
    // candidates and some fifteen neighbours.
    std::vector<PetscInt> mark(node_count, -1);
    start.assign(1, 0);
    start.reserve(static_cast<std::size_t>(rows) + 1);
    columns.clear();
    // An upper bound that is mostly never touched: growing instead would
    // copy the whole list several times over.
    reserve_prepared(columns, static_cast<std::size_t>(first.back()) * static_cast<std::size_t>(per_element));
    for (PetscInt row = 0; row < rows; ++row) {
        if (!with_self) mark[static_cast<std::size_t>(row)] = row;
        for (PetscInt i = first[static_cast<std::size_t>(row)]; i < first[static_cast<std::size_t>(row) + 1]; ++i)
            for (int k = 0; k < per_element; ++k) {
                auto const column = static_cast<PetscInt>(connectivity(element_of[static_cast<std::size_t>(i)], k));
                if (mark[static_cast<std::size_t>(column)] == row) continue;
                mark[static_cast<std::size_t>(column)] = row;
                columns.push_back(column);
            }
        std::sort(columns.begin() + start.back(), columns.end());
        start.push_back(static_cast<PetscInt>(columns.size()));
    }
}
