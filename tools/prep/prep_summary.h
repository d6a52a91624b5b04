// The one-screen report poisson-prep prints after writing an input folder,
// with the command that solves it.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "mesh_quality.h"
#include "prep_tables.h"

namespace prep {

// Above this many nodes a 3D folder is solved with CG rather than LDLT: the
// factorisation's fill-in grows steeply in 3D.
constexpr std::size_t kIterativeNodes3D = 20000;

// The shell command (POSIX sh) that pipes the folder, on its own line, and
// the solver answers into `solver`: row substitution, then LDLT, or CG for
// large 3D meshes.
std::string solve_command(const InputTables& tables, const std::string& outdir, const std::string& solver);

// `solver` is the path of the solver executable to show in the solve command.
void print_summary(std::ostream& out, const InputTables& tables, const std::optional<QualityReport>& quality,
                   const std::string& model, const std::string& outdir, const std::string& solver);

// One line for standard error when the mesh holds slivers, else nullopt.
std::optional<std::string> sliver_warning(const std::optional<QualityReport>& quality, int dim);

}  // namespace prep
