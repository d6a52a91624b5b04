#include "io/input_table_registry.h"

#include <cstring>
#include <iterator>

namespace {

using role = table_role;
input_table const tables[] = {
    {"general.txt", role::general, 0, 0, 0, 0, false, "one entry a line", "lines", "", &input_tables::general},
    {"connectivity.txt", role::mesh, 2, 1, 0, 0, false, "node ids of an element", "elements", "",
     &input_tables::connectivity},
    {"coordinates.txt", role::mesh, 1, 1, 0, 0, false, "coordinates", "nodes", "", &input_tables::coordinates},
    {"dirichlet_bc.txt", role::dirichlet, 3, 2, 0, 1, false, "node id, value", "Dirichlet conditions", "",
     &input_tables::dirichlet_bc},
    {"material.txt", role::mesh, 2, 1, 0, 1, false, "the element's diffusivity", "elements", "",
     &input_tables::material},
    {"source.txt", role::mesh, 2, 1, 0, 1, false, "the element's source", "elements", "", &input_tables::source},
    {"line_neumann_bc.txt", role::flux, 5, 1, 2, 1, false, "two node ids, flux", "edge Neumann records",
     "line Neumann record count", &input_tables::line_neumann_bc},
    {"surf_neumann_bc.txt", role::flux, 6, 1, 3, 1, false, "three node ids, flux", "surface Neumann records",
     "surface Neumann record count", &input_tables::surf_neumann_bc},
    {"line_robin_bc.txt", role::convection, 7, 1, 2, 2, true, "two node ids, h, ambient value", "convection edges",
     "convection edge count", &input_tables::line_robin_bc},
    {"surf_robin_bc.txt", role::convection, 8, 1, 3, 2, true, "three node ids, h, ambient value", "convection faces",
     "convection face count", &input_tables::surf_robin_bc},
    {"line_radiation_bc.txt", role::radiation, 9, 1, 2, 2, true, "two node ids, emissivity, ambient value",
     "radiation edges", "radiation edge count", &input_tables::line_radiation_bc},
    {"surf_radiation_bc.txt", role::radiation, 10, 1, 3, 2, true, "three node ids, emissivity, ambient value",
     "radiation faces", "radiation face count", &input_tables::surf_radiation_bc},
};

static_assert(std::size(tables) == input_table_count, "input_table_count counts the rows");

}  // namespace

input_table_rows input_table_registry() { return {std::begin(tables), std::end(tables)}; }

input_table const* input_table_named(char const* file)
{
    for (input_table const& t : tables)
        if (std::strcmp(t.file, file) == 0) return &t;
    return nullptr;
}

input_table const& boundary_table(table_role role, int dim)
{
    for (input_table const& t : tables)
        if (t.role == role && t.boundary_dim == dim) return t;
    return tables[0];
}
