// Loading a Gmsh model (.geo, meshed here) or mesh (.msh) through the Gmsh
// library into MeshData, with Gmsh's quality measure of every cell. The only
// part of poisson-prep that touches Gmsh.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mesh_data.h"
#include "progress.h"

namespace prep {

struct ReadSettings {
    // Meshes a .geo model with this element size everywhere, overriding the
    // sizes written in the model.
    std::optional<double> size;
    // Lets a .geo model run programs and write files (see geo_commands.h).
    bool allow_geo_commands = false;
};

struct ModelRead {
    MeshData mesh;
    // Gmsh's SICN of each of mesh.cells; empty when Gmsh could not measure it.
    std::vector<double> quality;
    // Gmsh's warnings, one line each.
    std::vector<std::string> warnings;
};

// Throws PrepError, also for every error Gmsh reports. Names its stages on
// `progress`.
ModelRead read_model(const std::string& path, const ReadSettings& settings, Progress& progress);

}  // namespace prep
