#include "distribute_mesh.h"

#include "distribute_conditions.h"
#include "distribute_elements.h"
#include "distribute_nodes.h"
#include "distribute_records.h"
#include "named_node_rows.h"

namespace {

// Records of a table whose rows are listed, or none for the placeholder.
PetscInt record_rows(table_slice const& table) { return table.placeholder ? 0 : table.rows; }

}  // namespace

PetscErrorCode distribute_mesh(MPI_Comm comm, input_slices const& slices, node_numbering const& numbering, int dim,
                               mesh_share* share, std::string* disagreement)
{
    PetscMPIInt rank = 0;
    named_node_rows named;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    *share = mesh_share();
    share->dim = dim;
    share->node_count = slices.coordinates.total_rows;
    share->first_rows = numbering.first_rows;
    share->first_row = share->first_rows[static_cast<std::size_t>(rank)];
    share->owned = share->first_rows[static_cast<std::size_t>(rank) + 1] - share->first_row;
    // Boundary records of the mesh's dimension only: the check refused others.
    PetscInt const edges = dim == 2 ? 1 : 0, faces = dim == 3 ? 1 : 0;
    PetscCall(name_node_rows(comm,
                             {{&slices.connectivity, slices.connectivity.rows, dim + 1},
                              {&slices.dirichlet_bc, record_rows(slices.dirichlet_bc), 1},
                              {&slices.line_neumann_bc, edges * record_rows(slices.line_neumann_bc), 2},
                              {&slices.surf_neumann_bc, faces * record_rows(slices.surf_neumann_bc), 3},
                              {&slices.line_robin_bc, edges * record_rows(slices.line_robin_bc), 2},
                              {&slices.surf_robin_bc, faces * record_rows(slices.surf_robin_bc), 3}},
                             slices.coordinates.rows, numbering, &named));
    PetscCall(receive_owned_nodes(comm, slices.coordinates, numbering, share));
    PetscCall(
        send_conditions(comm, slices.dirichlet_bc, record_rows(slices.dirichlet_bc), named.of(1), share, disagreement));
    PetscCall(send_elements(comm, slices, named.of(0), share));
    PetscCall(send_records(comm, share->first_rows, slices.line_neumann_bc, edges * record_rows(slices.line_neumann_bc),
                           named.of(2), 2, 1, &share->line_nodes, &share->line_values, &share->line_row));
    PetscCall(send_records(comm, share->first_rows, slices.surf_neumann_bc, faces * record_rows(slices.surf_neumann_bc),
                           named.of(3), 3, 1, &share->surf_nodes, &share->surf_values, &share->surf_row));
    PetscCall(send_records(comm, share->first_rows, slices.line_robin_bc, edges * record_rows(slices.line_robin_bc),
                           named.of(4), 2, 2, &share->line_convection_nodes, &share->line_convection,
                           &share->line_convection_row));
    PetscCall(send_records(comm, share->first_rows, slices.surf_robin_bc, faces * record_rows(slices.surf_robin_bc),
                           named.of(5), 3, 2, &share->surf_convection_nodes, &share->surf_convection,
                           &share->surf_convection_row));
    named = named_node_rows();
    PetscCall(fetch_ghosts(comm, share));
    PetscFunctionReturn(0);
}
