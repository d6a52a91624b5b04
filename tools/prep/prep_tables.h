// The content of a solver input folder, held in memory with 0-based node ids.
// build_tables fills it, write_tables puts it on disk.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mesh_data.h"

namespace prep {

struct NeumannRecord {
    std::vector<std::size_t> nodes;  // 2 (edge, 2D) or 3 (face, 3D) node ids; 3 or 6 when quadratic
    double value = 0.0;
};

// A convection edge or face: D du/dn = -h (u - u_inf) on it.
struct ConvectionRecord {
    std::vector<std::size_t> nodes;  // 2 (edge, 2D) or 3 (face, 3D) node ids; 3 or 6 when quadratic
    double h = 0.0;
    double u_inf = 0.0;
};

// A radiating edge or face: eps sigma (T^4 - T_inf^4) lost from it.
struct RadiationRecord {
    std::vector<std::size_t> nodes;  // 2 (edge, 2D) or 3 (face, 3D) node ids; 3 or 6 when quadratic
    double emissivity = 0.0;
    double u_inf = 0.0;
};

// What one command-line mapping amounted to, for the summary and groups.json.
struct MappingCount {
    std::string option;  // "dirichlet", "neumann", "convection", "diffusivity", "source" (or "insulated")
    std::string name;
    double value = 0.0;  // h for convection
    // 0-based ids in the written tables: node ids (dirichlet), rows of the
    // Neumann or convection table (neumann, convection) or element rows
    // (diffusivity, source).
    std::vector<std::size_t> ids;
    int position = 0;                                   // command-line position of the mapping
    double u_inf = 0.0;                                 // convection only: the ambient value
    std::vector<std::pair<double, double>> curve = {};  // a D(u) diffusivity: its (u, D) points
};

struct InputTables {
    int dim = 0;
    int order = 1;                   // 2: quadratic cells and records (mesh_kind.h)
    std::vector<Point> coordinates;  // only the first dim entries are written
    std::vector<std::vector<std::size_t>> connectivity;
    std::vector<std::pair<std::size_t, double>> dirichlet;  // node id, value
    std::vector<double> diffusivity;                        // per element
    // D(u) curves (their (u, D) points) and each element's curve, -1 for
    // the constant diffusivity; written only when there are curves.
    std::vector<std::vector<std::pair<double, double>>> curves;
    std::vector<int> element_curve;
    std::vector<double> source;                // per element
    std::vector<NeumannRecord> neumann;        // line records in 2D, surface records in 3D
    std::vector<ConvectionRecord> convection;  // the same, for convection
    std::vector<RadiationRecord> radiation;    // the same, for radiation
    std::optional<double> kelvin_offset;       // temperature_unit.txt, when given

    std::vector<MappingCount> mappings;  // in command-line order
    // Boundary groups (one dimension below the mesh) that no --dirichlet,
    // --neumann or --convection names, so insulated: option "insulated", value 0, ids their
    // nodes. groups.json lists them so that flux reports can name them.
    std::vector<MappingCount> insulated;
    // A file holding the Gmsh mesh the tables came from, copied into the
    // folder as mesh.msh for --reuse-mesh ("" for none).
    std::string saved_mesh;
    std::size_t dropped_nodes = 0;     // model nodes used by no element
    std::size_t reoriented_cells = 0;  // cells whose node order was flipped
};

}  // namespace prep
