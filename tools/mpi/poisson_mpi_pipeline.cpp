/*
 * Carries one distributed Poisson run from input slices to result files. The slices are checked
 * and renumbered into one block of rows per rank, then turned into a mesh share from which K and f
 * are assembled and solved for x. The steps pass data on through members, so their order matters:
 * check sets dim and definite for later steps, and transfer_solution gives up x and the share
 * before the files are written. Refused input comes back as a reason; solve and write problems are
 * kept as strings until report_end turns them into the status.
 */
#include "poisson_mpi_pipeline.h"

#include "assemble_owned_rows.h"
#include "check_distributed_mesh.h"
#include "check_input_slices.h"
#include "distribute_mesh.h"
#include "gather_digest.h"
#include "lowest_row_reason.h"
#include "mesh_point_precision.h"
#include "parallel_contrast_warning.h"
#include "rank_threads.h"
#include "read_input_slices.h"
#include "share_film_contrast.h"
#include "slice_warnings.h"
#include "solution_in_input_order.h"
#include "solver_setup.h"
#include "write_results_parallel.h"
#include "write_xdmf.h"

#include "driver/transcript.h"
#include "input/dimension_of.h"
#include "input/radiation_records.h"
#include "record_warnings.h"

#include <sys/resource.h>

#include <algorithm>

#include <cstdio>
#include <iomanip>
#include <iostream>
#include <utility>

namespace {

// Rank 0 writes each line on standard error.
void print_lines(PetscMPIInt rank, std::vector<std::string> const& lines)
{
    if (rank != 0) return;
    // Empty strings are skipped, so callers can pass a warning that was not set without testing
    // it.
    for (std::string const& line : lines)
        if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
}

// "LABEL v0 v1 ..." with every rank's value, on rank 0.
PetscErrorCode print_per_rank(MPI_Comm comm, char const* label, double mine)
{
    PetscMPIInt rank = 0, size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    std::vector<double> all(static_cast<std::size_t>(size));
    // The gather needs every rank, so callers must not put this function under a test for rank 0.
    PetscCallMPI(MPI_Gather(&mine, 1, MPI_DOUBLE, all.data(), 1, MPI_DOUBLE, 0, comm));
    if (rank == 0) {
        std::cout << label << std::setprecision(1);
        for (double v : all) std::cout << " " << v;
        // The precision outlasts the statement that sets it, so it is put to 3 for whatever prints
        // next.
        std::cout << std::setprecision(3) << std::endl;
    }
    PetscFunctionReturn(0);
}

// Peak resident megabytes and CPU seconds of this rank so far; on a shared
// machine the CPU seconds tell what the run cost when wall time cannot.
void own_usage(double& megabytes, double& cpu_seconds)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    // User plus system time of all the rank's threads, so a rank with several threads can show
    // more CPU seconds than wall time.
    cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

// The communicator is stored, not duplicated, so it must stay valid as long as this object.
poisson_mpi_pipeline::poisson_mpi_pipeline(MPI_Comm communicator, poisson_mpi_options run_options)
    : comm(communicator), options(std::move(run_options))
{}

// PETSc objects must be destroyed before PetscFinalize, so the pipeline has to go out of scope
// before that call.
poisson_mpi_pipeline::~poisson_mpi_pipeline()
{
    // Destroying objects that were never created is a no-op; errors here
    // cannot be passed on and do not change the run's outcome.
    (void)KSPDestroy(&ksp);
    (void)MatDestroy(&K);
    (void)VecDestroy(&f);
    (void)VecDestroy(&x);
}

PetscErrorCode poisson_mpi_pipeline::import_tables()
{
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    // A read problem is only stored here; check hands it out as its first reason.
    PetscCall(read_input_slices(comm, options.folder, &slices, &read_problem));
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::check(std::string* reason)
{
    PetscFunctionBeginUser;
    *reason = read_problem;
    // Each test runs only while reason is empty, so the first problem found is the one reported.
    // The guarded calls are collective: reason has to be equal on all ranks, or one that skips a
    // call leaves the others waiting.
    if (reason->empty()) PetscCall(check_input_slices(comm, slices, reason));
    if (reason->empty())
        PetscCall(read_nonlinear_input(comm, options.folder,
                                       dimension_of(counts_announced_by(slices.general).element_type), &slices,
                                       &nonlinear, reason));
    if (reason->empty() && nonlinear.nonlinear()) PetscCall(starting_temperature(comm, slices, &start));
    // After a refusal these members keep their defaults, dim 0 among them, so the steps that
    // follow need a check that passed.
    if (reason->empty()) {
        slice_findings findings;
        PetscCall(slice_warnings(comm, slices, &findings));
        warnings = findings.warnings;
        definite = findings.every_diffusivity_positive ? PETSC_TRUE : PETSC_FALSE;
        PetscCall(slice_diffusivity_contrast(comm, slices.material, &diffusivities));
        counts = counts_announced_by(slices.general);
        dim = dimension_of(counts.element_type);
    }
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::report_input()
{
    std::string crowded;
    PetscFunctionBeginUser;
    PetscCall(oversubscribed_host_warning(comm, options.threads, &crowded));
    print_lines(rank, warnings);
    print_lines(rank, {crowded});
    if (!definite)
        print_lines(rank, {"the system is not positive definite (zero or negative diffusivities): CG runs with Jacobi "
                           "instead of multigrid (-pc_type chooses another)"});
    if (rank == 0) {
        print_mesh_counts(counts);
        std::cout << "  Number of ranks:" << size << std::endl;
    }
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::partition()
{
    PetscFunctionBeginUser;
    // distribute reads this numbering to build the share, and transfer_solution reads it again to
    // bring the solution back to input order.
    PetscCall(partition_nodes(comm, slices.connectivity, slices.coordinates, options.partition, &numbering));
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::report_partition()
{
    PetscFunctionBeginUser;
    // The row starts are known on every rank, so no communication is needed. With first_rows 0,
    // 50, 100 two ranks print 50 50.
    if (rank == 0) {
        std::cout << "  Rows per rank:";
        for (PetscMPIInt r = 0; r < size; ++r)
            std::cout << " " << numbering.first_rows[r + 1] - numbering.first_rows[r];
        std::cout << std::endl;
    }
    PetscFunctionReturn(0);
}

// Empties every registered table slice except connectivity and coordinates once the share is
// built, so a step that reads another table from slices must come earlier.
PetscErrorCode poisson_mpi_pipeline::distribute()
{
    PetscFunctionBeginUser;
    PetscCall(distribute_mesh(comm, slices, numbering, dim, &share, &disagreement));
    PetscCall(record_warnings(comm, share, &record_lines));
    PetscCall(share_film_contrast(comm, share, diffusivities.smallest, &film));
    // What stays is what the result files need: this rank's nodes and elements in input order.
    for (input_table const& t : input_table_registry())
        if (table_slice* done = slices.slice_of(t);
            done && t.table != &input_tables::connectivity && t.table != &input_tables::coordinates)
            *done = table_slice();
    slices.element_curves = table_slice();
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::report_distribution()
{
    PetscFunctionBeginUser;
    print_lines(rank, {disagreement});
    print_lines(rank, record_lines);
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::check_mesh(std::string* reason)
{
    PetscFunctionBeginUser;
    // Sets orientation, whose sign assemble and report_assembly use, so this step comes before
    // both.
    PetscCall(check_distributed_mesh(comm, share, &orientation, reason));
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::assemble()
{
    PetscFunctionBeginUser;
    if (!nonlinear.nonlinear()) {
        PetscCall(assemble_owned_rows(comm, share, orientation, &K, &f));
        PetscFunctionReturn(0);
    }
    // The linear problem Newton starts from, as the console program builds
    // it: curve elements at D(start), each radiation record a convection
    // record with the film coefficient of eps sigma (T^4 - T_inf^4) at T = start.
    system.share = &share;
    // system points at share and at the curves instead of copying them, so both must stay
    // unchanged in place until solve_nonlinear returns.
    system.curves = &nonlinear.curves.curves;
    system.sign = orientation < 0 ? -1.0 : 1.0;
    system.kelvin_offset = nonlinear.kelvin_offset;
    system.radiation_file = nonlinear.radiation_file;
    // A curve index of 0 or more replaces the element's diffusivity by its curve's value at start;
    // a negative index keeps the constant from the table.
    for (std::size_t e = 0; e < share.element_curve.size(); ++e)
        if (share.element_curve[e] >= 0)
            share.material[e] = nonlinear.curves.curves[static_cast<std::size_t>(share.element_curve[e])].value(start);
    // Taken after the loop, so that D_lin holds the same diffusivities K is assembled with.
    system.D_lin = share.material;
    mesh_share::boundary_lists const convection = share.lists_of(boundary_table(table_role::convection, dim));
    // A convection record has two values, so this is the number of true records before radiation
    // is appended; the lists are cut back to it after assembly.
    std::size_t const records = convection.values->size() / 2;
    // Held at 0 or above, so a start below absolute zero gives a film coefficient of eps sigma
    // T_inf^3.
    double const T = std::max(start + nonlinear.kelvin_offset, 0.0);
    for (std::size_t r = 0; r < share.radiation_row.size(); ++r) {
        double const T_inf = share.radiation[2 * r + 1] + nonlinear.kelvin_offset;
        // T^4 - T_inf^4 equals (T^2 + T_inf^2)(T + T_inf)(T - T_inf); the film coefficient is all
        // but the last factor. With T = T_inf = 300 it is eps sigma times 180000 * 600 = 1.08e8.
        system.radiation_film.push_back(share.radiation[2 * r] * stefan_boltzmann * (T * T + T_inf * T_inf) *
                                        (T + T_inf));
        // A record has dim nodes: with dim 3, record 2 copies entries 6, 7 and 8.
        convection.nodes->insert(convection.nodes->end(),
                                 share.radiation_nodes.begin() + static_cast<std::ptrdiff_t>(r) * dim,
                                 share.radiation_nodes.begin() + static_cast<std::ptrdiff_t>(r + 1) * dim);
        convection.values->push_back(system.radiation_film.back());
        // The ambient temperature goes in without the kelvin offset, in the unit of the unknowns;
        // only the film coefficient needs absolute values.
        convection.values->push_back(share.radiation[2 * r + 1]);
    }
    PetscCall(assemble_owned_rows(comm, share, orientation, &K, &f));
    // Takes the radiation records off again, or later readers of the share would see them as true
    // convection records.
    convection.nodes->resize(records * static_cast<std::size_t>(dim));
    convection.values->resize(records * 2);
    // Only the handles are copied. The pipeline still owns K and f and must keep them until
    // Newton's method is done.
    system.K = K;
    system.f = f;
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::report_assembly()
{
    PetscFunctionBeginUser;
    if (orientation < 0) PetscCall(PetscPrintf(comm, "  Element determinants negative: system negated\n"));
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::set_up_solver()
{
    PetscFunctionBeginUser;
    // The leading :: picks the free function; inside the class the plain name means this method.
    PetscCall(::set_up_solver(comm, K, definite, &ksp));
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::report_solver_setup()
{
    PetscFunctionBeginUser;
    PetscCall(report_solver(ksp));
    // The contrasts were measured in check and distribute, but are judged here because both
    // warnings take the configured solver.
    PetscCall(parallel_contrast_warning(ksp, diffusivities.contrast(), &contrast_line));
    PetscCall(parallel_film_contrast_warning(ksp, film, &film_line));
    print_lines(rank, {contrast_line, film_line});
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::solve()
{
    PetscFunctionBeginUser;
    // VecDuplicate copies the layout and not the values, so x is split among the ranks exactly as
    // f is.
    PetscCall(VecDuplicate(f, &x));
    PetscCall(KSPSolve(ksp, f, x));
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::report_solve()
{
    PetscFunctionBeginUser;
    PetscCall(KSPGetIterationNumber(ksp, &iterations));
    // Needs ksp, f and x, so it comes before anything is destroyed. A warning in the verdict also
    // makes wants_newton false and the final status 1.
    PetscCall(judge_solve(ksp, f, x, options.residual_limit, definite, &verdict));
    if (rank == 0) print_iteration_report(static_cast<int>(iterations), "Final relative residual", verdict.residual);
    // Results are still written, as the console program writes them.
    print_lines(rank, {verdict.warning});
    PetscCall(KSPDestroy(&ksp));
    // Newton's method still reads K and f through system; when it is to run, report_nonlinear
    // destroys them instead. The answer depends on the verdict set above.
    if (!wants_newton()) {
        PetscCall(MatDestroy(&K));
        PetscCall(VecDestroy(&f));
    }
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::solve_nonlinear()
{
    PetscScalar* u = nullptr;
    PetscFunctionBeginUser;
    // The start holds the Dirichlet values exactly, as the console program's does.
    PetscCall(VecGetArray(x, &u));
    // i counts this rank's own rows from 0, not global rows. Entries without a prescribed value
    // keep the linear solution.
    for (PetscInt i = 0; i < share.owned; ++i)
        if (share.prescribed[static_cast<std::size_t>(i)]) u[i] = share.prescribed_value[static_cast<std::size_t>(i)];
    PetscCall(VecRestoreArray(x, &u));
    // x goes in as the starting point and comes back as the result.
    PetscCall(::solve_nonlinear(comm, system, definite, x, &newton));
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::report_nonlinear()
{
    PetscFunctionBeginUser;
    if (rank == 0) std::cout << "  Newton steps:" << newton.steps << std::endl;
    if (!newton.failure.empty()) {
        // Through verdict.warning the failure also reaches the result stamp and the final status.
        verdict.warning = "Newton's method: " + newton.failure;
        print_lines(rank, {verdict.warning});
    }
    // The flux datasets take each element's D at the solution.
    share.material = newton.D;
    // The handles in system are stale from here on, so Newton's method cannot be run again.
    PetscCall(MatDestroy(&K));
    PetscCall(VecDestroy(&f));
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::transfer_solution()
{
    PetscFunctionBeginUser;
    PetscCall(solution_in_input_order(comm, x, share, numbering, &values));
    PetscCall(mesh_points_need_double(comm, share, &points_double));
    fluxes_written = options.xdmf;
    if (fluxes_written) {
        std::vector<double> held;
        // Element fluxes need both x and the share, so they are computed before the two are given
        // up below.
        PetscCall(owned_solution(x, share, &held));
        PetscCall(element_flux_rows(comm, share, held, slices.connectivity, &fluxes));
    }
    // The export steps read only values, fluxes and slices; a step that needs x or the share has
    // to come before this line.
    PetscCall(VecDestroy(&x));
    share = mesh_share();
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::export_results()
{
    PetscFunctionBeginUser;
    // Overlapping runs on one folder replace its results one after the
    // other: rank 0, which renames every result file, holds the folder until
    // the stamp is written.
    if (rank == 0) result_lock = std::make_unique<folder_result_lock>(options.folder);
    PetscCall(write_results_parallel(comm, options.folder, dim, slices.coordinates, values, slices.connectivity,
                                     points_double, &write_problem));
    // After results.vtk, so that a solution.txt at least as new as
    // results.vtk is known to belong to it; when results.vtk failed, the
    // pair and its stamp stay as they were.
    if (!write_problem.empty()) PetscFunctionReturn(0);
    // stamp_results tests this flag, so a failed results.vtk never gets a new stamp.
    vtk_written = true;
    stamp = stamp_of_tables(slices.digests, slices.unopened);
    // A solve that was not trusted is stamped too, with its warning in the stamp.
    stamp.failure = verdict.warning;
    PetscCall(stamp_result_file_together(comm, options.folder, "results.vtk", &stamp));
    if (!options.dump_target.path.empty()) PetscCall(dump_solution(comm, options.dump_target, values, &dump_problem));
    // The dump joins the stamp as solution.txt only when it succeeded and its target asks for
    // replacement.
    if (dump_problem.empty() && options.dump_target.replace)
        PetscCall(stamp_result_file_together(comm, options.folder, "solution.txt", &stamp));
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::stamp_results()
{
    PetscFunctionBeginUser;
    // Last: a run killed before it leaves files the old stamp does not describe.
    if (rank == 0 && vtk_written) stamp_problem = write_result_stamp(options.folder, stamp);
    // Only rank 0 can have a problem here; sharing its text gives every rank the same status in
    // report_end.
    PetscCall(lowest_row_reason(comm, stamp_problem.empty() ? no_row : 0, stamp_problem, &stamp_problem));
    // Also frees the folder when results.vtk failed; on the other ranks the pointer is already
    // null.
    result_lock.reset();
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::export_xdmf()
{
    PetscFunctionBeginUser;
    // The flux pointer is null when transfer_solution computed no fluxes.
    PetscCall(write_xdmf(comm, options.folder, dim, slices.coordinates, values, slices.connectivity,
                         fluxes_written ? &fluxes : nullptr, &write_problem));
    if (write_problem.empty() && fluxes_written && !fluxes.numbered)
        print_lines(rank, {"results.h5: more than 65536 different (D, s) pairs: the element groups are written as -1"});
    PetscFunctionReturn(0);
}

PetscErrorCode poisson_mpi_pipeline::report_end(stage_clock::time_point run_start, int* status)
{
    double megabytes = 0.0, cpu_seconds = 0.0;
    PetscFunctionBeginUser;
    own_usage(megabytes, cpu_seconds);
    PetscCall(print_per_rank(comm, "  Peak memory per rank (MB):", megabytes));
    PetscCall(print_per_rank(comm, "  CPU seconds per rank:", cpu_seconds));
    if (rank == 0) print_total_time(run_start);
    // Each of these texts sets the status to 1. So does a solve warning, which was printed earlier
    // and is not repeated.
    print_lines(rank, {write_problem, dump_problem, stamp_problem});
    *status =
        (!write_problem.empty() || !dump_problem.empty() || !stamp_problem.empty() || !verdict.warning.empty()) ? 1 : 0;
    PetscFunctionReturn(0);
}
