// results.h5 and results.xdmf; see write_xdmf.h.
#include "write_xdmf.h"

#include "io/result_file_replacement.h"
#include "io/xdmf_text.h"
#include "shared_temporary_result.h"

#include <petscis.h>
#include <petscvec.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// One distributed Vec over this rank's rows, viewed under `name`.
PetscErrorCode view_rows(MPI_Comm comm, PetscViewer viewer, char const* name, PetscInt block, PetscInt rows,
                         PetscInt total_rows, double const* data)
{
    Vec v;
    PetscFunctionBeginUser;
    PetscCall(VecCreateMPIWithArray(comm, block, rows * block, total_rows * block, data, &v));
    PetscCall(PetscObjectSetName(reinterpret_cast<PetscObject>(v), name));
    PetscCall(VecView(v, viewer));
    PetscCall(VecDestroy(&v));
    PetscFunctionReturn(0);
}

// Creates the file; HDF5 does that collectively, so a failure is every
// rank's and each can return it.
PetscErrorCode open_file(MPI_Comm comm, std::string const& path, PetscViewer* viewer)
{
    PetscFunctionBeginUser;
    PetscCall(PetscViewerCreate(comm, viewer));
    PetscCall(PetscViewerSetType(*viewer, PETSCVIEWERHDF5));
    PetscCall(PetscViewerFileSetMode(*viewer, FILE_MODE_WRITE));
    PetscCall(PetscViewerFileSetName(*viewer, path.c_str()));
    PetscFunctionReturn(0);
}

// Integers in rows of `block`, viewed under `name`.
PetscErrorCode view_integers(MPI_Comm comm, PetscViewer viewer, char const* name, PetscInt block,
                             std::vector<PetscInt> const& ids)
{
    IS set;
    PetscFunctionBeginUser;
    PetscCall(ISCreateGeneral(comm, static_cast<PetscInt>(ids.size()), ids.data(), PETSC_USE_POINTER, &set));
    PetscCall(ISSetBlockSize(set, block));
    PetscCall(PetscObjectSetName(reinterpret_cast<PetscObject>(set), name));
    PetscCall(ISView(set, viewer));
    PetscCall(ISDestroy(&set));
    PetscFunctionReturn(0);
}

// The element fluxes, their magnitudes and groups.
PetscErrorCode write_element_datasets(MPI_Comm comm, PetscViewer viewer, int dim, table_slice const& connectivity,
                                      element_flux_slice const& fluxes)
{
    PetscFunctionBeginUser;
    PetscCall(view_rows(comm, viewer, "q", dim, connectivity.rows, connectivity.total_rows, fluxes.q.data()));
    PetscCall(
        view_rows(comm, viewer, "q_magnitude", 1, connectivity.rows, connectivity.total_rows, fluxes.magnitude.data()));
    PetscCall(view_rows(comm, viewer, "group", 1, connectivity.rows, connectivity.total_rows, fluxes.group.data()));
    PetscFunctionReturn(0);
}

// The three datasets; the node ids as integers, one block per element.
PetscErrorCode write_datasets(MPI_Comm comm, PetscViewer viewer, int dim, table_slice const& coordinates,
                              std::vector<double> const& values, table_slice const& connectivity)
{
    PetscFunctionBeginUser;
    PetscCall(
        view_rows(comm, viewer, "geometry", dim, coordinates.rows, coordinates.total_rows, coordinates.values.data()));
    PetscCall(view_rows(comm, viewer, "Ux", 1, coordinates.rows, coordinates.total_rows, values.data()));
    std::vector<PetscInt> ids(connectivity.values.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<PetscInt>(connectivity.values[i]);
    PetscCall(view_integers(comm, viewer, "topology", connectivity.columns, ids));
    PetscFunctionReturn(0);
}

// What ParaView's and meshio's XDMF readers need to find the datasets.
std::string xdmf_text(element_kind const& kind, PetscInt nodes, PetscInt elements, bool element_fields)
{
    xdmf_layout layout;
    layout.element_fields = element_fields;
    layout.group_integers = false;
    layout.kind = &kind;
    layout.nodes = nodes;
    layout.elements = elements;
    layout.index_bytes = sizeof(PetscInt);
    layout.real_bytes = sizeof(PetscScalar);
    return ::xdmf_text(layout);
}

// 0 or the errno of writing text through the open descriptor, which is closed.
int write_text(int descriptor, std::string const& text)
{
    FILE* const out = ::fdopen(descriptor, "w");
    if (out == nullptr) {
        int const error = errno;
        ::close(descriptor);
        return error;
    }
    int error = std::fwrite(text.data(), 1, text.size(), out) == text.size() ? 0 : errno;
    if (std::fclose(out) != 0 && error == 0) error = errno;
    return error;
}

// Rank 0 renames results.h5, then writes the few lines of results.xdmf;
// `outcome`: errno, and 1 when it concerns results.xdmf.
void finish_files(std::string const& folder, std::string const& h5_temporary, int dim, table_slice const& coordinates,
                  table_slice const& connectivity, bool element_fields, int (&outcome)[2])
{
    outcome[0] = finish_temporary_result(h5_temporary, folder, 0, "results.h5");
    if (outcome[0] != 0) return;
    outcome[1] = 1;
    std::string xdmf_temporary;
    int descriptor = -1;
    outcome[0] = create_temporary_result(folder, descriptor, xdmf_temporary, "results.xdmf");
    if (outcome[0] != 0) return;
    int const error =
        write_text(descriptor, xdmf_text(element_kind_of_columns(dim, connectivity.columns), coordinates.total_rows,
                                         connectivity.total_rows, element_fields));
    outcome[0] = finish_temporary_result(xdmf_temporary, folder, error, "results.xdmf");
}

}  // namespace

PetscErrorCode write_xdmf(MPI_Comm comm, std::string const& folder, int const dim, table_slice const& coordinates,
                          std::vector<double> const& values, table_slice const& connectivity,
                          element_flux_slice const* fluxes, std::string* problem)
{
    PetscMPIInt rank = 0;
    std::string h5_temporary;
    PetscViewer viewer = nullptr;
    int error = 0, outcome[2] = {0, 0};
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    problem->clear();
    // Both files are written under temporary names and renamed over the old
    // ones only when complete, as results.vtk is: a failed or killed run
    // leaves the previous pair intact.
    PetscCall(create_shared_temporary(comm, folder, "results.h5", &h5_temporary, &error));
    if (error != 0) {
        *problem = result_create_problem(folder, error);
        PetscFunctionReturn(0);
    }
    // A failure to open the file comes back as a code and becomes the
    // reason, instead of a trace on stderr and an abort.
    PetscCall(PetscPushErrorHandler(PetscReturnErrorHandler, nullptr));
    int failed = static_cast<int>(open_file(comm, h5_temporary, &viewer));
    PetscCall(PetscPopErrorHandler());
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, comm));
    if (failed != 0) {
        PetscCall(PetscViewerDestroy(&viewer));
        if (rank == 0) ::unlink(h5_temporary.c_str());
        char const* text = nullptr;
        PetscCall(PetscErrorMessage(static_cast<PetscErrorCode>(failed), &text, nullptr));
        *problem = "cannot write " + folder + "/results.h5: " + (text ? text : "PETSc error " + std::to_string(failed));
        PetscFunctionReturn(0);
    }
    // Past that the ranks write together: one whose part fails would leave
    // the others waiting in HDF5 for ever, so it ends the job instead.
    PetscCallAbort(comm, write_datasets(comm, viewer, dim, coordinates, values, connectivity));
    if (fluxes != nullptr) PetscCallAbort(comm, write_element_datasets(comm, viewer, dim, connectivity, *fluxes));
    PetscCall(PetscViewerDestroy(&viewer));
    if (rank == 0) finish_files(folder, h5_temporary, dim, coordinates, connectivity, fluxes != nullptr, outcome);
    PetscCallMPI(MPI_Bcast(outcome, 2, MPI_INT, 0, comm));
    if (outcome[0] != 0)
        *problem = result_write_problem(folder, outcome[0], outcome[1] == 0 ? "results.h5" : "results.xdmf");
    PetscFunctionReturn(0);
}
