// poisson-mpi: the console program's problem, solved on PETSc across MPI
// ranks without a funnel: every rank reads its own part of each table,
// the checks run distributed, the partitioner runs on the distributed node
// graph, the mesh moves straight to the ranks that own its nodes, and every
// rank writes its own part of the result files.
// Usage: mpirun -np N poisson-mpi FOLDER [PETSc options] (poisson-mpi sets
// the heap up for huge pages and starts this program, poisson-mpi-solver).
#include "poisson_mpi_pipeline.h"
#include "rank_stage.h"
#include "rank_threads.h"
#include "solver_setup.h"

#include "io/folder_lock.h"
#include "io/standard_output_problem.h"
#include "system/solve_warning_text.h"

#include <petscksp.h>

#include <cstdio>
#include <iomanip>
#include <iostream>
#include <string>

namespace {

// Our usage: printed alone by --help, and by PETSc before its own options
// with -help.
char const help[] =
    "Solves the Poisson problem of an input folder with PETSc across MPI ranks.\n"
    "Usage: mpirun -np N poisson-mpi FOLDER [options]\n"
    "       poisson-mpi FOLDER [options]      (one rank)\n"
    "FOLDER holds the console program's tables (general.txt, coordinates.txt, ..., the convection tables);\n"
    "results.vtk and solution.txt (every nodal value with 17 digits, one a line in input order, for\n"
    "heat flows) are written into it, then results.stamp (which tables, by content, they answer and whether\n"
    "the solve passed its checks). On one machine, mpirun --mca pml ob1 --mca btl self,vader\n"
    "starts faster; as root, OpenMPI wants OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1.\n"
    "Options of this program:\n"
    "  -poisson_xdmf                also results.xdmf + results.h5 (double precision, for ParaView and meshio)\n"
    "  -poisson_dump_solution FILE  solution.txt's values into FILE instead (not one of the run's tables or results)\n"
    "  -poisson_solution_txt false  no solution.txt\n"
    "  -poisson_residual_limit L    the largest relative residual ||f - K x|| / ||f|| accepted (1e-8);\n"
    "                               above it the run warns and ends with status 1\n"
    "  -poisson_threads N           threads per rank for the partitioner, OpenMP and BLAS (1: the ranks\n"
    "                               are the parallelism; the environment's thread variables are replaced)\n"
    "  -poisson_show_threads        each rank's thread settings in effect, on standard error\n"
    "  -poisson_partition graph     the ranks' parts by PT-Scotch on the node graph (fewer links between the\n"
    "                               ranks, for several machines) instead of runs of a space-filling curve\n"
    "Solver (PETSc options): default -ksp_type cg -pc_type gamg -ksp_rtol 1e-10 (unpreconditioned\n"
    "residual norm); others: -pc_type hypre | -ksp_type preonly -pc_type lu -pc_factor_mat_solver_type mumps;\n"
    "-mat_partitioning_ptscotch_strategy quality balances PT-Scotch's parts better (default speed)\n"
    "Nonlinear folders (material_curves.txt + element_curves.txt, radiation tables): Newton's method on SNES\n"
    "(newtonls, -snes_* options; 50 steps, -snes_rtol 1e-10) from the linear solution, each step on standard\n"
    "error; its linear solves default to -ksp_type gmres (right-preconditioned) -pc_type gamg, as -ksp_* choose\n"
    "(-newton_ksp_* and -newton_pc_* for the steps' solves alone)\n"
    "  --help  this text\n"
    "  -help   this text, then every PETSc option of the solver\n";

// -poisson_partition curve (the default) or graph.
PetscErrorCode partition_option(partition_method* method, std::string* problem)
{
    char value[16] = "";
    PetscBool set = PETSC_FALSE;
    PetscFunctionBeginUser;
    PetscCall(PetscOptionsGetString(nullptr, nullptr, "-poisson_partition", value, sizeof value, &set));
    std::string const name = value;
    if (!set || name == "curve")
        *method = partition_method::curve;
    else if (name == "graph")
        *method = partition_method::graph;
    else
        *problem = "-poisson_partition must be curve or graph";
    PetscFunctionReturn(0);
}

// The folder and this program's options, or the reason they are refused
// (`done` when --help or -help answered the call); `status` is the exit
// status then.
PetscErrorCode read_options(MPI_Comm comm, int argc, char** argv, poisson_mpi_options* options, bool* done, int* status)
{
    PetscBool asked = PETSC_FALSE, limit_set = PETSC_FALSE, show_threads = PETSC_FALSE;
    PetscFunctionBeginUser;
    *done = true;
    *status = 0;
    if (argc > 1 && std::string(argv[1]) == "--help") {
        PetscCall(PetscPrintf(comm, "%s", help));
        PetscFunctionReturn(0);
    }
    // An empty folder would name /general.txt.
    if (argc < 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        PetscCall(PetscOptionsHasHelp(nullptr, &asked));
        // PETSc has printed our usage; its own options for the solver come
        // from setting one up, as a run would.
        if (asked)
            PetscCall(show_solver_options(comm));
        else
            PetscCall(PetscFPrintf(comm, PETSC_STDERR,
                                   "usage: mpirun -np N poisson-mpi FOLDER [options]; --help describes them\n"));
        *status = asked ? 0 : 1;
        PetscFunctionReturn(0);
    }
    options->folder = argv[1];
    options->residual_limit = default_residual_limit;
    PetscCall(PetscOptionsGetBool(nullptr, nullptr, "-poisson_xdmf", &options->xdmf, nullptr));
    PetscCall(PetscOptionsGetReal(nullptr, nullptr, "-poisson_residual_limit", &options->residual_limit, &limit_set));
    std::string problem;
    PetscCall(solution_dump_target(comm, options->folder, &options->dump_target, &problem));
    if (limit_set && !(options->residual_limit > 0.0)) problem = "-poisson_residual_limit must be a positive number";
    if (problem.empty()) PetscCall(rank_threads_option(&options->threads, &problem));
    if (problem.empty()) PetscCall(partition_option(&options->partition, &problem));
    if (!problem.empty()) {
        PetscCall(PetscFPrintf(comm, PETSC_STDERR, "%s\n", problem.c_str()));
        *status = 1;
        PetscFunctionReturn(0);
    }
    PetscCall(PetscOptionsGetBool(nullptr, nullptr, "-poisson_show_threads", &show_threads, nullptr));
    if (show_threads) PetscCall(show_rank_threads(comm));
    *done = false;
    PetscFunctionReturn(0);
}

// The stages of a run, each one timed transcript line; a refused input
// ends the run with status 1.
PetscErrorCode run(MPI_Comm comm, poisson_mpi_options const& options, int* status)
{
    PetscBool refused = PETSC_FALSE;
    PetscFunctionBeginUser;
    std::cout << std::fixed << std::setprecision(3);
    // Shared with the other ranks and solvers while the tables are read:
    // poisson-prep rewrites the folder only before or after. (The results
    // are written under the folder's exclusive lock.)
    folder_lock lock;
    lock.acquire(options.folder, false, true);
    auto const run_start = stage_clock::now();
    poisson_mpi_pipeline p(comm, options);
    *status = 1;
    PetscCall(run_rank_stage(comm, "Importing data: ...", [&] { return p.import_tables(); }));
    lock.release();
    PetscCall(run_checked_rank_stage(comm, "Checking input data consistency: ...", &refused,
                                     [&](std::string* reason) { return p.check(reason); }));
    if (refused) PetscFunctionReturn(0);
    PetscCall(p.report_input());
    // Two stages: partitioning is only done by more than one rank, distributing always.
    PetscCall(run_rank_stage(comm, "Partitioning the nodes: ...", [&] { return p.partition(); }));
    PetscCall(p.report_partition());
    PetscCall(run_rank_stage(comm, "Distributing the mesh: ...", [&] { return p.distribute(); }));
    PetscCall(run_checked_rank_stage(comm, "Checking the distributed mesh: ...", &refused,
                                     [&](std::string* reason) { return p.check_mesh(reason); }));
    if (refused) PetscFunctionReturn(0);
    // As in the console program, a refused mesh gets no warning about its conditions.
    PetscCall(p.report_distribution());
    PetscCall(run_rank_stage(comm, "Assembling owned rows: ...", [&] { return p.assemble(); }));
    PetscCall(p.report_assembly());
    PetscCall(run_rank_stage(comm, "Setting up the solver: ...", [&] { return p.set_up_solver(); }));
    PetscCall(p.report_solver_setup());
    PetscCall(run_rank_stage(comm, "Solving linear system of equations: ...", [&] { return p.solve(); }));
    PetscCall(p.report_solve());
    if (p.wants_newton()) {
        PetscCall(
            run_rank_stage(comm, "Solving the nonlinear problem (SNES): ...", [&] { return p.solve_nonlinear(); }));
        PetscCall(p.report_nonlinear());
    }
    PetscCall(run_rank_stage(comm, "Reordering the solution: ...", [&] { return p.transfer_solution(); }));
    PetscCall(run_rank_stage(comm, "Exporting to results in vtk format: ...", [&] { return p.export_results(); }));
    if (p.wants_xdmf())
        PetscCall(
            run_rank_stage(comm, "Exporting to results.xdmf and results.h5: ...", [&] { return p.export_xdmf(); }));
    PetscCall(p.stamp_results());
    PetscCall(p.report_end(run_start, status));
    PetscFunctionReturn(0);
}

}  // namespace

int main(int argc, char** argv)
{
    poisson_mpi_options options;
    bool done = false;
    int status = 0;
    PetscCall(PetscInitialize(&argc, &argv, nullptr, help));
    PetscCall(read_options(PETSC_COMM_WORLD, argc, argv, &options, &done, &status));
    if (!done) PetscCall(run(PETSC_COMM_WORLD, options, &status));
    PetscCall(PetscFinalize());
    // A transcript or help text that did not arrive is a failed run; only
    // the rank that prints has anything to lose.
    std::string const output = standard_output_problem();
    if (output.empty()) return status;
    std::fprintf(stderr, "poisson-mpi: %s\n", output.c_str());
    return 1;
}
