// Loading a Gmsh model (.geo, meshed here) or mesh (.msh) through the Gmsh
// library into MeshData, with Gmsh's quality measure of every cell. The only
// part of poisson-prep that touches Gmsh.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mesh_data.h"
#include "prep_options.h"
#include "progress.h"

namespace prep {

struct ReadSettings {
    // Meshes a .geo model with this element size everywhere, overriding the
    // sizes written in the model.
    std::optional<double> size;
    // Lets a .geo model run programs and write files (see geo_commands.h).
    bool allow_geo_commands = false;
    // Numbers set before the model is read, as Gmsh's -setnumber: a model
    // variable the model leaves alone when it exists, or a Gmsh option.
    std::vector<NamedValue> set_numbers;
    // Target element size inside and on the named physical groups.
    std::vector<NamedValue> size_in;
    // Width of the band around them in which sizes grow back to the bulk's.
    std::optional<double> size_band;
    // Element order (1 or 2) for a .geo model, over its Mesh.ElementOrder;
    // for a .msh mesh, the order it must have.
    std::optional<int> order;
    // Where to save the mesh (binary MSH 4.1, every element), "" for nowhere.
    std::string save_mesh;
    // Times every element of a .geo model's mesh is split (Gmsh's refine:
    // edges halved, the new nodes of curved boundaries put on the model).
    int split = 0;
};

struct ModelRead {
    MeshData mesh;
    // Gmsh's quality measure SICN of each cell of mesh (simplex_quality.h).
    std::vector<double> quality;
    // Gmsh's warnings, one line each.
    std::vector<std::string> warnings;
    // Settings that change nothing (a variable the model never uses, a
    // --size-in coarser than --size), one line each.
    std::vector<std::string> notes;
};

// Throws PrepError, also for every error Gmsh reports. Names its stages on
// `progress`.
ModelRead read_model(const std::string& path, const ReadSettings& settings, Progress& progress);

}  // namespace prep
