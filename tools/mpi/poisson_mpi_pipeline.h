// One run of poisson-mpi as a list of named steps, the console program's
// where they do the same work (import_tables, check, assemble, solve,
// transfer_solution, export_results), with the distributed steps between
// them: partition, distribute, check_mesh, set_up_solver. The Neumann,
// convection and Dirichlet terms join each owned row as assemble builds it,
// so there are no separate apply_neumann and apply_dirichlet steps. Every
// step is collective and returns a PetscErrorCode; a step that can refuse
// the input sets `reason` (the same on every rank). The report_* steps
// print the transcript lines that follow a stage, on rank 0.
#pragma once

#include "element_flux_rows.h"
#include "mesh_share.h"
#include "nonlinear_input.h"
#include "nonlinear_solve.h"
#include "partition_nodes.h"
#include "solution_dump.h"
#include "solve_verdict.h"
#include "table_slice.h"

#include "driver/run_stage.h"
#include "input/diffusivity_contrast.h"
#include "input/film_contrast.h"
#include "io/input_tables.h"
#include "io/result_stamp.h"

#include <petscksp.h>

#include <memory>
#include <string>
#include <vector>

struct poisson_mpi_options {
    std::string folder;
    PetscBool xdmf = PETSC_FALSE;
    PetscReal residual_limit = 0.0;
    solution_target dump_target;
    int threads = 1;  // per rank, as -poisson_threads set them
    partition_method partition = partition_method::curve;
};

class poisson_mpi_pipeline {
public:
    poisson_mpi_pipeline(MPI_Comm comm, poisson_mpi_options options);
    ~poisson_mpi_pipeline();
    poisson_mpi_pipeline(poisson_mpi_pipeline const&) = delete;
    poisson_mpi_pipeline& operator=(poisson_mpi_pipeline const&) = delete;

    PetscErrorCode import_tables();
    PetscErrorCode check(std::string* reason);
    PetscErrorCode report_input();
    PetscErrorCode partition();
    PetscErrorCode report_partition();
    PetscErrorCode distribute();
    PetscErrorCode report_distribution();
    PetscErrorCode check_mesh(std::string* reason);
    PetscErrorCode assemble();
    PetscErrorCode report_assembly();
    PetscErrorCode set_up_solver();
    PetscErrorCode report_solver_setup();
    PetscErrorCode solve();
    PetscErrorCode report_solve();
    // Newton's method from the linear solution, for D(u) curves or
    // radiation, when the linear solve passed its checks.
    bool wants_newton() const { return nonlinear.nonlinear() && verdict.warning.empty(); }
    PetscErrorCode solve_nonlinear();
    PetscErrorCode report_nonlinear();
    PetscErrorCode transfer_solution();
    PetscErrorCode export_results();
    // results.xdmf and results.h5, when asked for and results.vtk was written.
    bool wants_xdmf() const { return options.xdmf && write_problem.empty(); }
    PetscErrorCode export_xdmf();
    // results.stamp, once every result file is in place (see result_stamp.h).
    PetscErrorCode stamp_results();
    // Peak memory and CPU seconds per rank, the total time and the write
    // problems; `status` 1 when a write failed or the solve was not trusted.
    PetscErrorCode report_end(stage_clock::time_point run_start, int* status);

private:
    MPI_Comm comm;
    PetscMPIInt rank = 0, size = 1;
    poisson_mpi_options options;
    input_slices slices;
    std::string read_problem, disagreement, contrast_line, film_line, dump_problem, write_problem, stamp_problem;
    std::vector<std::string> record_lines;            // records off the boundary or listed twice
    std::unique_ptr<folder_result_lock> result_lock;  // rank 0's, from the first result file to the stamp
    result_stamp stamp;
    bool vtk_written = false;  // this run's results.vtk is in place, so a stamp is due
    std::vector<std::string> warnings;
    announced_counts counts{};
    int dim = 0, orientation = 0;
    PetscBool definite = PETSC_TRUE;
    diffusivity_range diffusivities;
    film_contrast film;
    node_numbering numbering;
    mesh_share share;
    Mat K = nullptr;
    Vec f = nullptr, x = nullptr;
    KSP ksp = nullptr;
    PetscInt iterations = 0;
    solve_verdict verdict{0.0, ""};
    std::vector<double> values;
    nonlinear_input nonlinear;
    double start = 0.0;  // Newton's starting temperature
    nonlinear_system system;
    nonlinear_outcome newton;
    element_flux_slice fluxes;    // for results.h5, when asked for
    bool fluxes_written = false;  // the element datasets computed
    bool points_double = false;   // results.vtk's points, judged on the distributed mesh
};
