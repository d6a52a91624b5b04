// poisson-mpi: the console program's problem, read and checked by the same
// library code, solved on PETSc across MPI ranks, with results.vtk written
// by the same writer. Usage: mpirun -np N poisson-mpi FOLDER [PETSc options]
#include "assemble_owned_rows.h"
#include "distribute_mesh.h"
#include "gather_solution.h"
#include "partition_nodes.h"
#include "rank_stage.h"

#include "driver/transcript.h"

#include "check_input.h"
#include "dimension_of.h"
#include "export_vtk_class.h"
#include "input_tables.h"
#include "input_warnings.h"
#include "node_class.h"
#include "populate_mesh.h"
#include "unique_dirichlet_conditions.h"

#include <petscksp.h>
#include <sys/resource.h>

#include <cstdio>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace {

char const help[] = "Solves the Poisson problem of an input folder with PETSc.\n"
                    "Usage: mpirun -np N poisson-mpi FOLDER [PETSc options]\n"
                    "Default: -ksp_type cg -pc_type gamg -ksp_rtol 1e-10 (unpreconditioned residual norm)\n"
                    "Others: -pc_type hypre | -ksp_type preonly -pc_type lu -pc_factor_mat_solver_type mumps\n"
                    "-poisson_dump_solution FILE: nodal values with 17 digits, one a line\n"
                    "-help: this text, then PETSc's options for the solver\n";

// The counts of validated tables, read the console program's way.
mesh_counts counts_of(Eigen::MatrixXd const& general)
{
    announced_counts const a = counts_announced_by(general);
    mesh_counts c;
    c.dim = dimension_of(a.element_type);
    c.nodes = a.nodes;
    c.elements = a.elements;
    c.line_records = a.line_records;
    c.surface_records = a.surface_records;
    return c;
}

void broadcast_counts(MPI_Comm comm, mesh_counts& c)
{
    long long values[5] = {c.dim, c.nodes, c.elements, c.line_records, c.surface_records};
    MPI_Bcast(values, 5, MPI_LONG_LONG, 0, comm);
    c.dim = static_cast<int>(values[0]);
    c.nodes = static_cast<PetscInt>(values[1]);
    c.elements = static_cast<PetscInt>(values[2]);
    c.line_records = static_cast<PetscInt>(values[3]);
    c.surface_records = static_cast<PetscInt>(values[4]);
}

// Default CG + GAMG to 1e-10 of the unpreconditioned residual norm, so the
// tolerance means the same whatever the preconditioner; options override.
void set_up_solver(MPI_Comm comm, Mat K, KSP* ksp)
{
    PC pc;
    PetscCallAbort(comm, KSPCreate(comm, ksp));
    PetscCallAbort(comm, KSPSetOperators(*ksp, K, K));
    PetscCallAbort(comm, KSPSetType(*ksp, KSPCG));
    PetscCallAbort(comm, KSPGetPC(*ksp, &pc));
    PetscCallAbort(comm, PCSetType(pc, PCGAMG));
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

// ||f - K x|| / ||f||, computed afresh whatever the solver tracked.
double relative_residual(MPI_Comm comm, Mat K, Vec f, Vec x)
{
    Vec r;
    PetscReal norm_r = 0.0, norm_f = 0.0;
    PetscCallAbort(comm, VecDuplicate(f, &r));
    PetscCallAbort(comm, MatMult(K, x, r));
    PetscCallAbort(comm, VecAYPX(r, -1.0, f));
    PetscCallAbort(comm, VecNorm(r, NORM_2, &norm_r));
    PetscCallAbort(comm, VecNorm(f, NORM_2, &norm_f));
    PetscCallAbort(comm, VecDestroy(&r));
    return norm_f > 0.0 ? norm_r / norm_f : norm_r;
}

// Rank 0 writes results.vtk with the console program's writer; "" or why not.
std::string write_results(input_tables const& tables, mesh_counts const& counts, std::vector<double> const& values,
                          std::string const& folder)
{
    std::vector<node_class> nodes(static_cast<std::size_t>(counts.nodes));
    populate_nodes(nodes, tables.coordinates);
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].store_solution(values[i]);
    export_vtk_class exporter;
    exporter.export_vtk(tables.connectivity, element_type_of(counts.dim), counts.dim, nodes, folder);
    return exporter.get_last_problem();
}

// -poisson_dump_solution FILE: every nodal value with 17 digits, one a
// line, for comparisons finer than results.vtk's 6 digits.
void dump_solution(std::vector<double> const& values)
{
    char path[PETSC_MAX_PATH_LEN] = "";
    PetscBool set = PETSC_FALSE;
    PetscOptionsGetString(nullptr, nullptr, "-poisson_dump_solution", path, sizeof path, &set);
    if (!set) return;
    FILE* out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    for (double v : values) std::fprintf(out, "%.17g\n", v);
    std::fclose(out);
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

int run(int argc, char** argv)
{
    MPI_Comm const comm = PETSC_COMM_WORLD;
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    if (argc < 2 || argv[1][0] == '-') {
        PetscBool asked = PETSC_FALSE;
        PetscCall(PetscOptionsHasHelp(nullptr, &asked));
        if (asked) {
            // PETSc has printed our usage; its own options for the solver
            // come from setting one up, as a run would.
            PetscCall(show_solver_options(comm));
            return 0;
        }
        if (rank == 0)
            std::fprintf(stderr, "usage: mpirun -np N poisson-mpi FOLDER [PETSc options]; -help lists them\n");
        return 1;
    }
    std::string const folder = argv[1];
    std::cout << std::fixed << std::setprecision(3);
    auto const run_start = stage_clock::now();

    input_tables tables;
    run_rank_stage(comm, "Importing data: ...", [&] {
        if (rank == 0) read_input_tables(folder, tables);
    });
    rank_stage checking(comm, "Checking input data consistency: ...");
    input_verdict verdict;
    if (rank == 0) verdict = check_input(tables);
    int orientation = verdict.orientation;  // 0 when refused
    quiet_barrier(comm);
    MPI_Bcast(&orientation, 1, MPI_INT, 0, comm);
    if (orientation == 0) {
        checking.bad();
        if (rank == 0) std::fprintf(stderr, "%s\n", verdict.problem.c_str());
        return 1;
    }
    checking.done();
    if (rank == 0)
        for (std::string const& warning : input_warnings(tables)) std::fprintf(stderr, "%s\n", warning.c_str());

    mesh_counts counts;
    if (rank == 0) counts = counts_of(tables.general);
    broadcast_counts(comm, counts);
    if (rank == 0)
        std::cout << "  Number of nodes:" << counts.nodes << std::endl
                  << "  Number of elements:" << counts.elements << std::endl
                  << "  Number of ranks:" << size << std::endl;

    std::vector<std::pair<int, double>> conditions;
    std::string disagreement;
    node_numbering numbering;
    mesh_share share;
    run_rank_stage(comm, "Partitioning and distributing: ...", [&] {
        if (rank == 0) {
            conditions = unique_dirichlet_conditions(tables.dirichlet_bc, static_cast<int>(counts.nodes), disagreement);
            if (!disagreement.empty()) std::fprintf(stderr, "%s\n", disagreement.c_str());
        }
        numbering = partition_nodes(comm, tables.connectivity, counts.nodes);
        share = distribute_mesh(comm, tables, counts, numbering, conditions);
        // Rank 0 keeps only what the result file needs.
        for (Eigen::MatrixXd* done :
             {&tables.material, &tables.source, &tables.dirichlet_bc, &tables.line_neumann_bc, &tables.surf_neumann_bc})
            done->resize(0, 0);
    });
    if (rank == 0) {
        std::cout << "  Rows per rank:";
        for (int r = 0; r < size; ++r) std::cout << " " << numbering.first_rows[r + 1] - numbering.first_rows[r];
        std::cout << std::endl;
    }

    Mat K;
    Vec f, x;
    run_rank_stage(comm, "Assembling owned rows: ...", [&] { assemble_owned_rows(comm, share, orientation, &K, &f); });
    share = mesh_share();
    if (rank == 0 && orientation < 0) std::cout << "  Element determinants negative: system negated" << std::endl;

    KSP ksp;
    run_rank_stage(comm, "Setting up the solver: ...", [&] { set_up_solver(comm, K, &ksp); });
    if (rank == 0) {
        KSPType ksp_type;
        PCType pc_type;
        PC pc;
        KSPGetType(ksp, &ksp_type);
        KSPGetPC(ksp, &pc);
        PCGetType(pc, &pc_type);
        std::cout << "  Solver: " << ksp_type << " + " << pc_type << std::endl;
    }

    PetscInt iterations = 0;
    KSPConvergedReason reason;
    double residual = 0.0;
    run_rank_stage(comm, "Solving linear system of equations: ...", [&] {
        PetscCallAbort(comm, VecDuplicate(f, &x));
        PetscCallAbort(comm, KSPSolve(ksp, f, x));
    });
    KSPGetIterationNumber(ksp, &iterations);
    KSPGetConvergedReason(ksp, &reason);
    residual = relative_residual(comm, K, f, x);
    if (rank == 0) {
        std::cout << "  Number of iterations: " << iterations << std::endl
                  << "  Final relative residual: " << std::scientific << residual << std::fixed << std::endl;
        if (reason < 0)
            std::fprintf(stderr, "the solver did not converge (%s); results.vtk holds its last iterate\n",
                         KSPConvergedReasons[reason]);
    }

    std::vector<double> values;
    run_rank_stage(comm, "Gathering the solution: ...", [&] {
        values = gather_solution(comm, x, numbering.row_of_node);
        // Prescribed values hold exactly, not just to the solver's tolerance.
        for (auto const& [node, value] : conditions) values[static_cast<std::size_t>(node)] = value;
    });
    KSPDestroy(&ksp);
    VecDestroy(&x);
    VecDestroy(&f);
    MatDestroy(&K);

    std::string write_problem;
    run_rank_stage(comm, "Exporting to results in vtk format: ...", [&] {
        if (rank == 0) write_problem = write_results(tables, counts, values, folder);
    });
    if (rank == 0) dump_solution(values);

    double mine[2];
    own_usage(mine[0], mine[1]);
    std::vector<double> usage(2 * static_cast<std::size_t>(size));
    MPI_Gather(mine, 2, MPI_DOUBLE, usage.data(), 2, MPI_DOUBLE, 0, comm);
    if (rank == 0) {
        std::cout << "  Peak memory per rank (MB):" << std::setprecision(1);
        for (int r = 0; r < size; ++r) std::cout << " " << usage[2 * static_cast<std::size_t>(r)];
        std::cout << std::endl << "  CPU seconds per rank:";
        for (int r = 0; r < size; ++r) std::cout << " " << usage[2 * static_cast<std::size_t>(r) + 1];
        std::cout << std::setprecision(3) << std::endl;
        print_total_time(run_start);
        if (!write_problem.empty()) std::fprintf(stderr, "%s\n", write_problem.c_str());
    }
    int failed = (!write_problem.empty() || reason < 0) ? 1 : 0;
    MPI_Bcast(&failed, 1, MPI_INT, 0, comm);
    return failed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (PetscInitialize(&argc, &argv, nullptr, help) != 0) return 1;
    int const status = run(argc, argv);
    PetscFinalize();
    return status;
}
