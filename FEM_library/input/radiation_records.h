// Radiation boundaries: a boundary edge (triangle meshes) or face
// (tetrahedron meshes) with emissivity eps and surroundings at u_inf loses
// eps sigma (T^4 - T_inf^4) per unit area, T the absolute temperature. The
// records come from line_radiation_bc.txt / surf_radiation_bc.txt (node ids,
// eps, u_inf), announced by general.txt's lines 10 and 11 after the
// convection counts; temperature_unit.txt says how u becomes kelvin: 0 (u in
// K) or 273.15 (u in degrees Celsius), and radiation without it is refused.
#pragma once

#include "io/input_tables.h"

#include <string>
#include <vector>

constexpr double stefan_boltzmann = 5.670374419e-8;  // W / (m^2 K^4)

struct radiation_record {
    Eigen::Index ids[3];
    double emissivity, ambient;  // u_inf in the folder's unit
    int row;                     // 0-based row of its table
};

struct radiation_input {
    std::vector<radiation_record> records;  // of the mesh's kind: edges in 2D, faces in 3D
    char const* file = "";                  // their table
    Eigen::MatrixXd table;                  // as read, for the record warnings
    int nodes_per_record = 2;
    double kelvin_offset = 0.0;  // T = u + kelvin_offset
    std::string problem;         // why the tables cannot be used, naming file, line and value

    bool empty() const { return records.empty(); }
};

// Reads FOLDER's radiation tables (a missing one holds no records) for
// tables that passed the input check (so general.txt has its first
// nine entries and `dim` is 2 or 3): the counts on lines 10 and 11 must be
// whole and not negative; the table of the mesh's kind holds exactly its
// count of rows of dim node ids, eps and u_inf, the other kind none; node
// ids whole and below the node count, 0 <= eps <= 1, u_inf finite with an
// absolute temperature not below 0.
radiation_input read_radiation(std::string const& folder, input_tables const& tables, int dim);
