// Radiation boundaries: a boundary edge (triangle meshes) or face
// (tetrahedron meshes) with emissivity eps and surroundings at u_inf loses
// eps sigma (T^4 - T_inf^4) per unit area, T the absolute temperature. The
// records are the rows of the registry's radiation tables (node ids, eps,
// u_inf); temperature_unit.txt says how u becomes kelvin: 0 (u in K) or
// 273.15 (u in degrees Celsius), and radiation without it is refused.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

constexpr double stefan_boltzmann = 5.670374419e-8;  // W / (m^2 K^4)

struct radiation_record {
    Eigen::Index ids[3];
    double emissivity, ambient;  // u_inf in the folder's unit
    int row;                     // 0-based row of its table
};

// "" or why FOLDER's temperature_unit.txt cannot be read (offset set on success).
std::string read_temperature_unit(std::string const& folder, double& offset);

// "" or why row `row` (0-based) of `file` cannot hold emissivity `eps` and
// surroundings `ambient`: 0 <= eps <= 1, ambient finite and not below
// absolute zero (ambient + kelvin_offset >= 0).
std::string radiation_value_problem(char const* file, long long row, double eps, double ambient, double kelvin_offset);

// The first `count` rows of a checked radiation table of `nodes` node ids.
std::vector<radiation_record> radiation_records_of(Eigen::MatrixXd const& table, long long count, int nodes);
