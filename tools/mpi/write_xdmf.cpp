// results.h5 and results.xdmf; see write_xdmf.h.
#include "write_xdmf.h"

#include "io/result_file_replacement.h"
#include "mesh/element_kind.h"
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

// The three datasets; the node ids as integers, one block per element.
PetscErrorCode write_datasets(MPI_Comm comm, PetscViewer viewer, int dim, table_slice const& coordinates,
                              std::vector<double> const& values, table_slice const& connectivity)
{
    IS topology;
    PetscFunctionBeginUser;
    PetscCall(
        view_rows(comm, viewer, "geometry", dim, coordinates.rows, coordinates.total_rows, coordinates.values.data()));
    PetscCall(view_rows(comm, viewer, "Ux", 1, coordinates.rows, coordinates.total_rows, values.data()));

    std::vector<PetscInt> ids(connectivity.values.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<PetscInt>(connectivity.values[i]);
    PetscCall(ISCreateGeneral(comm, static_cast<PetscInt>(ids.size()), ids.data(), PETSC_USE_POINTER, &topology));
    PetscCall(ISSetBlockSize(topology, element_kind_of_dimension(dim).nodes_per_element));
    PetscCall(PetscObjectSetName(reinterpret_cast<PetscObject>(topology), "topology"));
    PetscCall(ISView(topology, viewer));
    PetscCall(ISDestroy(&topology));
    PetscFunctionReturn(0);
}

// What ParaView's and meshio's XDMF readers need to find the datasets.
std::string xdmf_text(int dim, PetscInt nodes, PetscInt elements)
{
    element_kind const& kind = element_kind_of_dimension(dim);
    std::string const n = std::to_string(nodes), e = std::to_string(elements),
                      corners = std::to_string(kind.nodes_per_element);
    std::string const h5 = "results.h5:/";
    auto const item = [](std::string const& dims, char const* type, std::size_t precision, std::string const& where) {
        return "        <DataItem Dimensions=\"" + dims + "\" NumberType=\"" + type + "\" Precision=\"" +
               std::to_string(precision) + "\" Format=\"HDF\">" + where + "</DataItem>\n";
    };
    return "<?xml version=\"1.0\" ?>\n"
           "<Xdmf Version=\"3.0\">\n"
           "  <Domain>\n"
           "    <Grid Name=\"mesh\" GridType=\"Uniform\">\n"
           "      <Topology TopologyType=\"" +
           std::string(kind.xdmf_name) + "\" NumberOfElements=\"" + e + "\" NodesPerElement=\"" + corners + "\">\n" +
           item(e + " " + corners, "Int", sizeof(PetscInt), h5 + "topology") +
           "      </Topology>\n"
           "      <Geometry GeometryType=\"" +
           std::string(kind.xdmf_geometry) + "\">\n" +
           item(n + " " + std::to_string(dim), "Float", sizeof(PetscScalar), h5 + "geometry") +
           "      </Geometry>\n"
           "      <Attribute Name=\"Ux\" AttributeType=\"Scalar\" Center=\"Node\">\n" +
           item(n, "Float", sizeof(PetscScalar), h5 + "Ux") +
           "      </Attribute>\n"
           "    </Grid>\n"
           "  </Domain>\n"
           "</Xdmf>\n";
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
                  table_slice const& connectivity, int (&outcome)[2])
{
    outcome[0] = finish_temporary_result(h5_temporary, folder, 0, "results.h5");
    if (outcome[0] != 0) return;
    outcome[1] = 1;
    std::string xdmf_temporary;
    int descriptor = -1;
    outcome[0] = create_temporary_result(folder, descriptor, xdmf_temporary, "results.xdmf");
    if (outcome[0] != 0) return;
    int const error = write_text(descriptor, xdmf_text(dim, coordinates.total_rows, connectivity.total_rows));
    outcome[0] = finish_temporary_result(xdmf_temporary, folder, error, "results.xdmf");
}

}  // namespace

PetscErrorCode write_xdmf(MPI_Comm comm, std::string const& folder, int const dim, table_slice const& coordinates,
                          std::vector<double> const& values, table_slice const& connectivity, std::string* problem)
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
    PetscCall(PetscViewerDestroy(&viewer));
    if (rank == 0) finish_files(folder, h5_temporary, dim, coordinates, connectivity, outcome);
    PetscCallMPI(MPI_Bcast(outcome, 2, MPI_INT, 0, comm));
    if (outcome[0] != 0)
        *problem = result_write_problem(folder, outcome[0], outcome[1] == 0 ? "results.h5" : "results.xdmf");
    PetscFunctionReturn(0);
}
