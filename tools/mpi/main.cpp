// poisson-mpi: the console program's problem, solved on PETSc across MPI
// ranks without a funnel: every rank reads its own part of each table,
// the checks run distributed, the partitioner runs on the distributed node
// graph, the mesh moves straight to the ranks that own its nodes, and every
// rank writes its own part of the result files.
// Usage: mpirun -np N poisson-mpi FOLDER [PETSc options] (poisson-mpi sets
// the heap up for huge pages and starts this program, poisson-mpi-solver).
#include "assemble_owned_rows.h"
#include "check_distributed_mesh.h"
#include "check_input_slices.h"
#include "distribute_mesh.h"
#include "parallel_contrast_warning.h"
#include "partition_nodes.h"
#include "rank_stage.h"
#include "read_input_slices.h"
#include "slice_warnings.h"
#include "solution_dump.h"
#include "solution_in_input_order.h"
#include "solve_verdict.h"
#include "write_results_parallel.h"
#include "write_xdmf.h"

#include "driver/transcript.h"

#include "input/dimension_of.h"
#include "io/input_tables.h"
#include "system/solve_warning_text.h"

#include <petscksp.h>
#include <sys/resource.h>

#include <cstdio>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Our usage: printed alone by --help, and by PETSc before its own options
// with -help.
char const help[] =
    "Solves the Poisson problem of an input folder with PETSc across MPI ranks.\n"
    "Usage: mpirun -np N poisson-mpi FOLDER [options]\n"
    "       poisson-mpi FOLDER [options]      (one rank)\n"
    "FOLDER holds the console program's eight tables (general.txt, coordinates.txt, ...);\n"
    "results.vtk and solution.txt (every nodal value with 17 digits, one a line in input order, for\n"
    "heat flows) are written into it. On one machine, mpirun --mca pml ob1 --mca btl self,vader\n"
    "starts faster; as root, OpenMPI wants OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1.\n"
    "Options of this program:\n"
    "  -poisson_xdmf                also results.xdmf + results.h5 (double precision, for ParaView and meshio)\n"
    "  -poisson_dump_solution FILE  solution.txt's values into FILE instead\n"
    "  -poisson_solution_txt false  no solution.txt\n"
    "  -poisson_residual_limit L    the largest relative residual ||f - K x|| / ||f|| accepted (1e-8);\n"
    "                               above it the run warns and ends with status 1\n"
    "Solver (PETSc options): default -ksp_type cg -pc_type gamg -ksp_rtol 1e-10 (unpreconditioned\n"
    "residual norm); others: -pc_type hypre | -ksp_type preonly -pc_type lu -pc_factor_mat_solver_type mumps;\n"
    "-mat_partitioning_ptscotch_strategy quality balances the ranks better (default speed)\n"
    "  --help  this text\n"
    "  -help   this text, then every PETSc option of the solver\n";

// Default CG + GAMG to 1e-10 of the unpreconditioned residual norm, so the
// tolerance means the same whatever the preconditioner; options override.
// Multigrid takes a positive definite system for granted: on another one
// GAMG's setup can fail on one rank and leave the others waiting, so
// without `definite` the default preconditioner is Jacobi, with which CG
// stops with a reason.
void set_up_solver(MPI_Comm comm, Mat K, KSP* ksp, bool definite = true)
{
    PC pc;
    PetscCallAbort(comm, KSPCreate(comm, ksp));
    PetscCallAbort(comm, KSPSetOperators(*ksp, K, K));
    PetscCallAbort(comm, KSPSetType(*ksp, KSPCG));
    PetscCallAbort(comm, KSPGetPC(*ksp, &pc));
    PetscCallAbort(comm, PCSetType(pc, definite ? PCGAMG : PCJACOBI));
    PetscCallAbort(comm, KSPSetTolerances(*ksp, 1e-10, PETSC_DEFAULT, PETSC_DEFAULT, 10000));
    PetscCallAbort(comm, KSPSetNormType(*ksp, KSP_NORM_UNPRECONDITIONED));
    PetscCallAbort(comm, KSPSetFromOptions(*ksp));
    // A direct solve (-ksp_type preonly) measures no residual on the way.
    PetscBool preonly = PETSC_FALSE;
    PetscCallAbort(comm, PetscObjectTypeCompare(reinterpret_cast<PetscObject>(*ksp), KSPPREONLY, &preonly));
    if (preonly) PetscCallAbort(comm, KSPSetNormType(*ksp, KSP_NORM_NONE));
    PetscCallAbort(comm, KSPSetUp(*ksp));
}

// With -help: sets up the default solver on a one-row system, so that PETSc
// lists the options of every object a run configures.
PetscErrorCode show_solver_options(MPI_Comm comm)
{
    Mat K;
    KSP ksp;
    PetscFunctionBeginUser;
    PetscCall(MatCreate(comm, &K));
    PetscCall(MatSetSizes(K, PETSC_DECIDE, PETSC_DECIDE, 1, 1));
    PetscCall(MatSetFromOptions(K));
    PetscCall(MatSetUp(K));
    PetscInt first = 0, end = 0;
    PetscCall(MatGetOwnershipRange(K, &first, &end));
    for (PetscInt row = first; row < end; ++row) PetscCall(MatSetValue(K, row, row, 1.0, INSERT_VALUES));
    PetscCall(MatAssemblyBegin(K, MAT_FINAL_ASSEMBLY));
    PetscCall(MatAssemblyEnd(K, MAT_FINAL_ASSEMBLY));
    set_up_solver(comm, K, &ksp);
    PetscCall(KSPDestroy(&ksp));
    PetscCall(MatDestroy(&K));
    PetscFunctionReturn(0);
}

// Peak resident megabytes and CPU seconds of this rank so far; on a shared
// machine the CPU seconds tell what the run cost when wall time cannot.
void own_usage(double& megabytes, double& cpu_seconds)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Ends a run whose input was refused: the stage's bad-data ending, the
// reason once on standard error.
int refuse(MPI_Comm comm, rank_stage& stage, std::string const& reason)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    stage.bad();
    if (rank == 0) std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
}

void print_per_rank(MPI_Comm comm, char const* label, double mine)
{
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    std::vector<double> all(static_cast<std::size_t>(size));
    MPI_Gather(&mine, 1, MPI_DOUBLE, all.data(), 1, MPI_DOUBLE, 0, comm);
    if (rank != 0) return;
    std::cout << label << std::setprecision(1);
    for (double v : all) std::cout << " " << v;
    std::cout << std::setprecision(3) << std::endl;
}

int run(int argc, char** argv)
{
    MPI_Comm const comm = PETSC_COMM_WORLD;
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    if (argc > 1 && std::string(argv[1]) == "--help") {
        PetscCall(PetscPrintf(comm, "%s", help));
        return 0;
    }
    // An empty folder would name /general.txt.
    if (argc < 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        PetscBool asked = PETSC_FALSE;
        PetscCall(PetscOptionsHasHelp(nullptr, &asked));
        if (asked) {
            // PETSc has printed our usage; its own options for the solver
            // come from setting one up, as a run would.
            PetscCall(show_solver_options(comm));
            return 0;
        }
        if (rank == 0)
            std::fprintf(stderr, "usage: mpirun -np N poisson-mpi FOLDER [options]; --help describes them\n");
        return 1;
    }
    std::string const folder = argv[1];
    PetscBool xdmf = PETSC_FALSE;
    PetscCall(PetscOptionsGetBool(nullptr, nullptr, "-poisson_xdmf", &xdmf, nullptr));
    PetscReal residual_limit = default_residual_limit;
    PetscBool limit_set = PETSC_FALSE;
    PetscCall(PetscOptionsGetReal(nullptr, nullptr, "-poisson_residual_limit", &residual_limit, &limit_set));
    solution_target dump_target;
    std::string option_problem = solution_dump_target(comm, folder, dump_target);
    if (limit_set && !(residual_limit > 0.0)) option_problem = "-poisson_residual_limit must be a positive number";
    if (!option_problem.empty()) {
        if (rank == 0) std::fprintf(stderr, "%s\n", option_problem.c_str());
        return 1;
    }
    std::cout << std::fixed << std::setprecision(3);
    auto const run_start = stage_clock::now();

    input_slices slices;
    std::string reason;
    run_rank_stage(comm, "Importing data: ...", [&] { reason = read_input_slices(comm, folder, slices); });
    {
        rank_stage checking(comm, "Checking input data consistency: ...");
        if (reason.empty()) reason = check_input_slices(comm, slices);
        if (!reason.empty()) return refuse(comm, checking, reason);
        checking.done();
    }
    slice_findings const findings = slice_warnings(comm, slices);
    if (rank == 0)
        for (std::string const& warning : findings.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    bool const definite = findings.every_diffusivity_positive;
    double const contrast = slice_diffusivity_contrast(comm, slices.material);
    if (!definite && rank == 0)
        std::fprintf(stderr,
                     "the system is not positive definite (zero or negative diffusivities): CG runs with Jacobi "
                     "instead of multigrid (-pc_type chooses another)\n");
    announced_counts const counts = counts_announced_by(slices.general);
    int const dim = dimension_of(counts.element_type);
    if (rank == 0)
        std::cout << "  Number of nodes:" << counts.nodes << std::endl
                  << "  Number of elements:" << counts.elements << std::endl
                  << "  Number of ranks:" << size << std::endl;

    node_numbering numbering;
    mesh_share share;
    std::string disagreement;
    // Two stages: partitioning is only done by more than one rank, distributing always.
    run_rank_stage(comm, "Partitioning the nodes: ...",
                   [&] { numbering = partition_nodes(comm, slices.connectivity, slices.coordinates); });
    if (rank == 0) {
        std::cout << "  Rows per rank:";
        for (int r = 0; r < size; ++r) std::cout << " " << numbering.first_rows[r + 1] - numbering.first_rows[r];
        std::cout << std::endl;
    }
    run_rank_stage(comm, "Distributing the mesh: ...", [&] {
        share = distribute_mesh(comm, slices, numbering, dim, disagreement);
        // What stays is what the result files need: this rank's nodes and elements in input order.
        for (table_slice* done :
             {&slices.material, &slices.source, &slices.dirichlet_bc, &slices.line_neumann_bc, &slices.surf_neumann_bc})
            *done = table_slice();
    });
    if (rank == 0 && !disagreement.empty()) std::fprintf(stderr, "%s\n", disagreement.c_str());
    int orientation = 0;
    {
        rank_stage checking(comm, "Checking the distributed mesh: ...");
        reason = check_distributed_mesh(comm, share, orientation);
        if (!reason.empty()) return refuse(comm, checking, reason);
        checking.done();
    }

    Mat K;
    Vec f, x;
    run_rank_stage(comm, "Assembling owned rows: ...",
                   [&] { PetscCallAbort(comm, assemble_owned_rows(comm, share, orientation, &K, &f)); });
    if (rank == 0 && orientation < 0) std::cout << "  Element determinants negative: system negated" << std::endl;

    KSP ksp;
    run_rank_stage(comm, "Setting up the solver: ...", [&] { set_up_solver(comm, K, &ksp, definite); });
    if (rank == 0) {
        KSPType ksp_type;
        PCType pc_type;
        PC pc;
        PetscCall(KSPGetType(ksp, &ksp_type));
        PetscCall(KSPGetPC(ksp, &pc));
        PetscCall(PCGetType(pc, &pc_type));
        std::cout << "  Solver: " << ksp_type << " + " << pc_type << std::endl;
    }
    std::string contrast_line;
    PetscCall(parallel_contrast_warning(ksp, contrast, &contrast_line));
    if (rank == 0 && !contrast_line.empty()) std::fprintf(stderr, "%s\n", contrast_line.c_str());

    PetscInt iterations = 0;
    run_rank_stage(comm, "Solving linear system of equations: ...", [&] {
        PetscCallAbort(comm, VecDuplicate(f, &x));
        PetscCallAbort(comm, KSPSolve(ksp, f, x));
    });
    PetscCall(KSPGetIterationNumber(ksp, &iterations));
    solve_verdict const verdict = judge_solve(comm, ksp, f, x, residual_limit, definite);
    if (rank == 0) {
        std::cout << "  Number of iterations: " << iterations << std::endl
                  << "  Final relative residual: " << std::scientific << verdict.residual << std::fixed << std::endl;
        // Results are still written, as the console program writes them.
        if (!verdict.warning.empty()) std::fprintf(stderr, "%s\n", verdict.warning.c_str());
    }
    PetscCall(KSPDestroy(&ksp));
    PetscCall(MatDestroy(&K));
    PetscCall(VecDestroy(&f));

    std::vector<double> values;
    run_rank_stage(comm, "Reordering the solution: ...",
                   [&] { values = solution_in_input_order(comm, x, share, numbering); });
    PetscCall(VecDestroy(&x));
    share = mesh_share();

    std::string write_problem, dump_problem;
    run_rank_stage(comm, "Exporting to results in vtk format: ...", [&] {
        write_problem = write_results_parallel(comm, folder, dim, slices.coordinates, values, slices.connectivity);
        // After results.vtk, so that a solution.txt at least as new as
        // results.vtk is known to belong to it; when results.vtk failed, the
        // pair stays as it was.
        if (write_problem.empty() && !dump_target.path.empty()) dump_problem = dump_solution(comm, dump_target, values);
    });
    if (xdmf && write_problem.empty())
        run_rank_stage(comm, "Exporting to results.xdmf and results.h5: ...", [&] {
            write_problem = write_xdmf(comm, folder, dim, slices.coordinates, values, slices.connectivity);
        });

    double megabytes = 0.0, cpu_seconds = 0.0;
    own_usage(megabytes, cpu_seconds);
    print_per_rank(comm, "  Peak memory per rank (MB):", megabytes);
    print_per_rank(comm, "  CPU seconds per rank:", cpu_seconds);
    if (rank == 0) {
        print_total_time(run_start);
        for (std::string const& problem : {write_problem, dump_problem})
            if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    }
    return (!write_problem.empty() || !dump_problem.empty() || !verdict.warning.empty()) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (PetscInitialize(&argc, &argv, nullptr, help) != 0) return 1;
    int const status = run(argc, argv);
    PetscFinalize();
    return status;
}
