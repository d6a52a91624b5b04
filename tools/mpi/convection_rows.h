// The convection terms of a rank's rows: the matrix and load of each record
// of every boundary table whose role adds a matrix (convection: its boundary
// mass matrix and ambient load, mesh/boundary_role.h), listed by the owned
// nodes they reach, so that a matrix row adds the rows of its records as it
// is built.
#pragma once

#include "mesh_share.h"

#include <petscsys.h>
#include <vector>

class convection_rows {
public:
    // Edges in 2D, faces in 3D: the records a share of that dimension holds.
    // Their terms are multiplied by `determinant_sign`, the sign of the
    // elements' Jacobian determinants, as the element terms carry it.
    convection_rows(mesh_share const& share, double determinant_sign);

    // Appends to `pattern` the nodes that row i's records reach and that
    // pattern[from..] does not hold yet. On a boundary edge or face these are
    // the row's element neighbours already; a record off the elements (the
    // console program accepts one with a warning) adds its own columns.
    void add_columns(PetscInt i, std::vector<PetscInt>& pattern, std::size_t from) const;

    // Adds row i's entries, at values[slot[node]] for each node a record of
    // the row reaches, and its ambient load to `load`; the terms of the
    // system with the elements' sign.
    void add_row(PetscInt i, std::vector<PetscInt> const& slot, std::vector<double>& values, double& load) const;

    // Whether a record reaches owned node i.
    bool reaches(PetscInt i) const
    {
        return start[static_cast<std::size_t>(i)] != start[static_cast<std::size_t>(i) + 1];
    }

private:
    int n = 2;                         // nodes a record
    std::vector<PetscInt> nodes;       // n local ids a record
    std::vector<double> matrix, load;  // n x n, n a record
    // Owned node i's places in `nodes` (record x n + position):
    // at[start[i]] .. at[start[i+1]-1].
    std::vector<PetscInt> start, at;
};
