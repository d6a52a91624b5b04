// Turns a meshed model plus the command-line group mapping into solver input
// tables: drops unused nodes, renumbers densely, orients cells, resolves
// Dirichlet, Neumann, convection and material values per group, and refuses
// anything ambiguous with a PrepError naming the cause.
#pragma once

#include "mesh_data.h"
#include "prep_options.h"
#include "prep_tables.h"

namespace prep {

InputTables build_tables(const MeshData& mesh, const Options& options);

}  // namespace prep
