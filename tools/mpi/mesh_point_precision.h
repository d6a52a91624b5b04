// Whether results.vtk must write its points as double (see
// io/vtk_precision.h), decided on the distributed mesh while it is still
// held: each rank judges the nodes and the edges of the elements of its
// share, whose nodes are all at hand in local ids, so the decision needs no
// sort and no fetch of the elements' nodes.
#pragma once

#include "mesh_share.h"

#include <mpi.h>
#include <petscsys.h>

// Collective; the same answer on every rank. Every element is in the share
// of some rank, and every node is owned by one, so the ranks together judge
// the whole mesh as the console program does.
PetscErrorCode mesh_points_need_double(MPI_Comm comm, mesh_share const& share, bool* doubles);
