/*
 * Feeds one vtk_precision with the rank's local nodes, then with node pairs of its elements, and
 * merges the ranks' verdicts into one. What point() returns for a node goes back into edge() with
 * its coordinates, so the node pass must come first.
 */
#include "mesh_point_precision.h"

#include "io/vtk_precision.h"

PetscErrorCode mesh_points_need_double(MPI_Comm comm, mesh_share const& share, bool* doubles)
{
    vtk_precision precision;
    auto const dim = static_cast<std::size_t>(share.dim);
    auto const nodes = static_cast<std::size_t>(share.local_count());
    PetscFunctionBeginUser;
    std::vector<double> shift(nodes);
    for (std::size_t l = 0; l < nodes; ++l) shift[l] = precision.point(share.coordinates.data() + l * dim, dim);
    // Every pair of an element's nodes, edge nodes too, as the console program judges its cells.
    std::size_t const per_element = share.nodes_per_element();
    // Stopping early ends only this rank's loop; it still reaches the reduction below, which all
    // ranks must enter.
    for (std::size_t e = 0; e < static_cast<std::size_t>(share.element_count()) && !precision.points_need_double();
         ++e) {
        PetscInt const* const cell = share.element_nodes.data() + e * per_element;
        for (std::size_t j = 0; j < per_element; ++j)
            for (std::size_t k = j + 1; k < per_element; ++k) {
                auto const a = static_cast<std::size_t>(cell[j]), b = static_cast<std::size_t>(cell[k]);
                precision.edge(share.coordinates.data() + a * dim, shift[a], share.coordinates.data() + b * dim,
                               shift[b], dim);
            }
    }
    int found = precision.points_need_double() ? 1 : 0;
    // A logical or: one rank needing double decides for all.
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &found, 1, MPI_INT, MPI_LOR, comm));
    *doubles = found != 0;
    PetscFunctionReturn(0);
}
