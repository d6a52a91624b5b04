// Command line of poisson-prep: the model, the output folder and the mapping
// of physical group names to boundary and material values.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace prep {

struct NamedValue {
    std::string name;
    double value = 0.0;
    int position = 0;  // index of the argument on the command line, for ordering reports
};

// --convection NAME=H,UINF: D du/dn = -h (u - u_inf) on the group's facets.
struct Convection {
    std::string name;
    double h = 0.0;      // film coefficient, not negative
    double u_inf = 0.0;  // ambient value
    int position = 0;
};

// The mesh poisson-prep keeps in every folder it writes, for --reuse-mesh.
constexpr const char* kSavedMeshName = "mesh.msh";

// --diffusivity NAME=u1:D1,u2:D2,...: a D(u) through the points, u
// increasing, every D positive; constant beyond the first and the last.
struct DiffusivityCurve {
    std::string name;
    std::vector<std::pair<double, double>> points;  // (u, D)
    int position = 0;
};

// --radiation NAME=EPS,UINF: eps sigma (T^4 - T_inf^4) lost on the group's facets.
struct Radiation {
    std::string name;
    double emissivity = 0.0;  // 0 to 1
    double u_inf = 0.0;       // surroundings, in the folder's unit
    int position = 0;
};

struct Options {
    std::string model;
    std::string outdir;
    std::optional<double> size;  // uniform target element size for .geo models
    std::optional<int> order;    // --order: 1 (linear) or 2 (quadratic) elements
    int split = 0;               // --split N: every element split N times after meshing (a .geo model)
    std::vector<NamedValue> dirichlet;
    std::vector<NamedValue> neumann;
    std::vector<Convection> convection;
    std::vector<Radiation> radiation;
    // --temperature-unit K|C: what turns u into kelvin (0 or 273.15).
    std::optional<double> kelvin_offset;
    std::vector<NamedValue> diffusivity;
    std::vector<DiffusivityCurve> diffusivity_curves;
    std::vector<NamedValue> source;
    double default_diffusivity = 1.0;
    double default_source = 0.0;
    std::vector<NamedValue> set_numbers;  // --setnumber: model variables or Gmsh options, before reading
    std::vector<NamedValue> size_in;      // --size-in: target element size inside and on a group
    std::optional<double> size_band;      // --size-band: width over which --size-in sizes grow back
    bool reuse_mesh = false;              // --reuse-mesh FOLDER: model FOLDER/mesh.msh, written back to FOLDER
    bool allow_geo_commands = false;      // let a .geo model run programs and write files
    bool help = false;
};

// Parses argv[1..argc-1]; throws UsageError with a one-line reason.
Options parse_options(int argc, const char* const* argv);

std::string usage_text();

}  // namespace prep
