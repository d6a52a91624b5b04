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

// Above this many nodes a 3D folder is solved by poisson-mpi when it is
// installed: measured on Gmsh meshes of a block with a hole (bench/mpi/
// RESULTS.md), poisson-mpi took 0.32 s against the console's LDLT 0.15 s at
// 7e3 nodes, and 0.50 s against 1.09 s at 1.3e4.
constexpr std::size_t kParallelNodes3D = 10000;

// poisson-mpi's ranks: one per this many nodes, at least one, at most the
// cores. Fewer nodes a rank cost more in communication than they save
// (2.4e4 nodes: 0.43 s at 2 ranks, 0.70 s at 8; 1.1e5: 0.80 s at 4).
constexpr std::size_t kNodesPerRank = 25000;

// Matrix entries a row of the global system holds, on average, by
// dimension and element order: an element of order 2 couples more nodes.
// Measured on Gmsh's meshes of the examples' block and plate with a hole:
// 14.1 (order 1) and 27.6 (order 2) in 3D, 6.8 and 11.4 in 2D.
double entries_per_row(int dim, int order);

// The node count of a linear mesh whose system costs the solvers what these
// tables' system does: their nodes, weighted at order 2 by the longer rows.
// The thresholds above, measured on linear meshes, apply to it.
double linear_equivalent_nodes(const InputTables& tables);

// poisson-mpi as found on this machine, and the processors this process may
// use (usable_processors: its affinity mask, not the machine's core count).
struct ParallelSolver {
    std::string program;
    unsigned processors = 1;
};

// How many ranks of poisson-mpi poisson-prep suggests for these tables with
// `processors` usable, or 0 where the console program is the better choice:
// the one place the suggestion's thresholds live.
unsigned suggested_ranks(const InputTables& tables, unsigned processors);

// The shell command (POSIX sh) that solves the folder: for large 3D meshes
// `parallel` under mpirun when given (ranks as suggested_ranks says), else one that pipes the folder, on
// its own line, and the solver answers into `solver`: row substitution,
// then LDLT, or CG for large 3D meshes.
std::string solve_command(const InputTables& tables, const std::string& outdir, const std::string& solver,
                          const std::optional<ParallelSolver>& parallel = std::nullopt);

// `solver` is the path of the solver executable to show in the solve command.
void print_summary(std::ostream& out, const InputTables& tables, const std::optional<QualityReport>& quality,
                   const std::string& model, const std::string& outdir, const std::string& solver,
                   const std::optional<ParallelSolver>& parallel = std::nullopt);

// One line for standard error when the mesh holds slivers, else nullopt.
std::optional<std::string> sliver_warning(const std::optional<QualityReport>& quality, int dim);

}  // namespace prep
