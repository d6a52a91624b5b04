// One rank's share of the distributed mesh: the nodes it owns (a contiguous
// block of renumbered rows), every element, Neumann and convection record
// touching them, and the other nodes those reach (ghosts), all as flat arrays in
// local node ids. Built from the ranks' slices of the input, never whole on
// any rank.
#pragma once

#include "io/input_table_registry.h"
#include "mesh/element_kind.h"

#include <petscsys.h>
#include <vector>

struct mesh_share {
    int dim = 0;
    element_kind const* kind = nullptr;  // of every element
    PetscInt node_count = 0;             // of the whole mesh
    std::vector<PetscInt> first_rows;    // rank r owns rows [first_rows[r], first_rows[r+1])
    PetscInt first_row = 0;              // this rank's first row
    PetscInt owned = 0;                  // local nodes 0 .. owned-1 are this rank's rows, in row order

    // Per local node (owned first, then ghosts): renumbered row, input id,
    // coordinates (dim each), and its Dirichlet condition if it has one.
    std::vector<PetscInt> row_of_local;
    std::vector<PetscInt> input_of_local;
    std::vector<double> coordinates;
    std::vector<char> prescribed;
    std::vector<double> prescribed_value;

    // Elements: kind->nodes_per_element local node ids each, with the input row, diffusivity and source.
    std::vector<PetscInt> element_nodes;
    std::vector<PetscInt> element_row;
    std::vector<double> material, source;
    std::vector<int> element_curve;  // per element: its D(u) curve or -1; empty without curves

    // Neumann records: edges (2 local ids, 3 on quadratic meshes) in 2D,
    // faces (3, or 6) in 3D, with the value and the record's 0-based row of
    // its table.
    std::vector<PetscInt> line_nodes, surf_nodes;
    std::vector<double> line_values, surf_values;
    std::vector<PetscInt> line_row, surf_row;
    // Convection records likewise, with h and u_inf (two values a record)
    // and the record's 0-based row of its table.
    std::vector<PetscInt> line_convection_nodes, surf_convection_nodes;
    std::vector<double> line_convection, surf_convection;
    std::vector<PetscInt> line_convection_row, surf_convection_row;

    // Radiation records of the mesh's kind: dim local ids, eps and u_inf,
    // and the record's 0-based row of its table.
    std::vector<PetscInt> radiation_nodes, radiation_row;
    std::vector<double> radiation;

    // Where the records of a boundary table of the registry go: node ids,
    // values and table rows.
    template <class vector_of_ids, class vector_of_values>
    struct lists {
        vector_of_ids* nodes;
        vector_of_values* values;
        vector_of_ids* rows;
    };
    using boundary_lists = lists<std::vector<PetscInt>, std::vector<double>>;
    using const_boundary_lists = lists<std::vector<PetscInt> const, std::vector<double> const>;
    boundary_lists lists_of(input_table const& table) { return lists_in<boundary_lists>(*this, table); }
    const_boundary_lists lists_of(input_table const& table) const
    {
        return lists_in<const_boundary_lists>(*this, table);
    }

    // Every list of local node ids (elements and records), for renumbering.
    std::vector<std::vector<PetscInt>*> node_lists()
    {
        return {&element_nodes,         &line_nodes,     &surf_nodes, &line_convection_nodes,
                &surf_convection_nodes, &radiation_nodes};
    }

    PetscInt local_count() const { return static_cast<PetscInt>(row_of_local.size()); }
    std::size_t nodes_per_element() const { return static_cast<std::size_t>(kind->nodes_per_element); }
    PetscInt element_count() const { return static_cast<PetscInt>(element_row.size()); }

private:
    template <class result, class share_type>
    static result lists_in(share_type& share, input_table const& table)
    {
        // Radiation records of the mesh's kind: the other kind has none.
        if (table.role == table_role::radiation)
            return result{&share.radiation_nodes, &share.radiation, &share.radiation_row};
        if (table.role == table_role::flux)
            return table.boundary_dim == 2 ? result{&share.line_nodes, &share.line_values, &share.line_row}
                                           : result{&share.surf_nodes, &share.surf_values, &share.surf_row};
        return table.boundary_dim == 2
                   ? result{&share.line_convection_nodes, &share.line_convection, &share.line_convection_row}
                   : result{&share.surf_convection_nodes, &share.surf_convection, &share.surf_convection_row};
    }
};
