/*
 * Builds a rank's mesh_share by running the distribution steps in the order they depend on each
 * other. Node ids become rows first, then nodes, conditions, elements and boundary records go to
 * the owners, then ghosts are added, and last the elements are sorted. A table's place in `tables`
 * ties the steps together: 0 is the connectivity, 1 the Dirichlet table, and b + 2 boundary table
 * b.
 */
#include "distribute_mesh.h"

#include "distribute_conditions.h"
#include "distribute_elements.h"
#include "distribute_nodes.h"
#include "distribute_records.h"
#include "element_node_order.h"
#include "named_node_rows.h"

#include "mesh/boundary_role.h"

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
    // dim, kind and the row range are set before any sending, since the steps below read them from
    // the share.
    share->dim = dim;
    // The check accepted general.txt's element type, of this dimension.
    share->kind = element_kind_of(static_cast<int>(slices.general(0, 0)));
    share->node_count = slices.coordinates.total_rows;
    share->first_rows = numbering.first_rows;
    share->first_row = share->first_rows[static_cast<std::size_t>(rank)];
    // With first_rows = {0, 40, 100}, rank 1 starts at row 40 and owns 60 nodes.
    share->owned = share->first_rows[static_cast<std::size_t>(rank) + 1] - share->first_row;
    // The elements, the Dirichlet conditions, then the boundary tables in the
    // registry's order; records of the mesh's dimension only (the check
    // refused others).
    std::vector<naming_table> tables = {
        {&slices.connectivity, slices.connectivity.rows, share->kind->nodes_per_element},
        {&slices.dirichlet_bc, record_rows(slices.dirichlet_bc), 1}};
    std::vector<input_table const*> boundary;
    for (input_table const& t : input_table_registry())
        if (t.is_boundary()) {
            table_slice const& slice = *slices.slice_of(t);
            // A table of another dimension is entered with count 0 instead of being left out, so
            // both vectors keep matching places and its send_records call still takes place.
            tables.push_back({&slice, t.boundary_dim == dim ? record_rows(slice) : 0, node_columns(t, *share->kind)});
            boundary.push_back(&t);
        }
    PetscCall(name_node_rows(comm, tables, slices.coordinates.rows, numbering, &named));
    PetscCall(receive_owned_nodes(comm, slices.coordinates, numbering, share));
    PetscCall(
        send_conditions(comm, slices.dirichlet_bc, record_rows(slices.dirichlet_bc), named.of(1), share, disagreement));
    PetscCall(send_elements(comm, slices, named.of(0), share));
    for (std::size_t b = 0; b < boundary.size(); ++b) {
        naming_table const& named_table = tables[b + 2];
        mesh_share::boundary_lists const lists = share->lists_of(*boundary[b]);
        PetscCall(send_records(comm, share->first_rows, *named_table.table, named_table.count, named.of(b + 2),
                               named_table.nodes, boundary[b]->value_columns, lists.nodes, lists.values, lists.rows));
    }
    // Frees the renumbered rows before the ghosts are fetched; pointers from named.of() are
    // invalid from here on.
    named = named_node_rows();
    // Has to follow all the sends: the ghosts are found in the node lists of elements and records,
    // and their conditions are copied from the owners, where send_conditions set them.
    PetscCall(fetch_ghosts(comm, share));
    // Assembly walks each row's elements: in row order they are read from neighbouring memory.
    std::vector<std::size_t> const order =
        element_order_by_lowest_node(share->element_nodes, share->kind->nodes_per_element, share->local_count());
    // Every array with an entry for each element must go through the same order, or an element
    // would end up with another's nodes or values. A new such array in mesh_share needs a line
    // here too.
    rearrange_elements(share->element_nodes, share->nodes_per_element(), order);
    for (std::vector<double>* values : {&share->material, &share->source}) rearrange_elements(*values, 1, order);
    rearrange_elements(share->element_row, 1, order);
    if (!share->element_curve.empty()) rearrange_elements(share->element_curve, 1, order);
    PetscFunctionReturn(0);
}
