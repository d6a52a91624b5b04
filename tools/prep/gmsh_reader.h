// Loading a Gmsh model (.geo, meshed here) or mesh (.msh) through the Gmsh
// library into MeshData. The only part of poisson-prep that touches Gmsh.
#pragma once

#include <optional>
#include <string>

#include "mesh_data.h"

namespace prep {

// `size`, when given, meshes a .geo model with that element size everywhere,
// overriding the sizes written in the model. Throws PrepError.
MeshData read_model(const std::string& path, std::optional<double> size);

}  // namespace prep
