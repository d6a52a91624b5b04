// results.h5 and results.xdmf; see write_xdmf.h.
#include "write_xdmf.h"

#include "write_problem.h"

#include <petscis.h>
#include <petscvec.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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
    PetscCall(ISSetBlockSize(topology, dim + 1));
    PetscCall(PetscObjectSetName(reinterpret_cast<PetscObject>(topology), "topology"));
    PetscCall(ISView(topology, viewer));
    PetscCall(ISDestroy(&topology));
    PetscFunctionReturn(0);
}

// What ParaView's and meshio's XDMF readers need to find the datasets.
std::string xdmf_text(int dim, PetscInt nodes, PetscInt elements)
{
    std::string const n = std::to_string(nodes), e = std::to_string(elements), corners = std::to_string(dim + 1);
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
           std::string(dim == 2 ? "Triangle" : "Tetrahedron") + "\" NumberOfElements=\"" + e + "\" NodesPerElement=\"" +
           corners + "\">\n" + item(e + " " + corners, "Int", sizeof(PetscInt), h5 + "topology") +
           "      </Topology>\n"
           "      <Geometry GeometryType=\"" +
           std::string(dim == 2 ? "XY" : "XYZ") + "\">\n" +
           item(n + " " + std::to_string(dim), "Float", sizeof(PetscScalar), h5 + "geometry") +
           "      </Geometry>\n"
           "      <Attribute Name=\"Ux\" AttributeType=\"Scalar\" Center=\"Node\">\n" +
           item(n, "Float", sizeof(PetscScalar), h5 + "Ux") +
           "      </Attribute>\n"
           "    </Grid>\n"
           "  </Domain>\n"
           "</Xdmf>\n";
}

// HDF5 reports a file it cannot create on every rank's stderr, in its
// own words; the usual causes (a folder without write permission, a
// directory in the way) are found here first and told as for results.vtk.
int creatable(std::string const& path)
{
    int const descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
    if (descriptor < 0) return errno;
    ::close(descriptor);
    return 0;
}

// 0 or the errno of writing text to path.
int write_text(std::string const& path, std::string const& text)
{
    FILE* const out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return errno;
    int error = std::fwrite(text.data(), 1, text.size(), out) == text.size() ? 0 : errno;
    if (std::fclose(out) != 0 && error == 0) error = errno;
    return error;
}

}  // namespace

std::string write_xdmf(MPI_Comm comm, std::string const& folder, int const dim, table_slice const& coordinates,
                       std::vector<double> const& values, table_slice const& connectivity)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    std::string const h5_path = folder + "/results.h5";
    int error = 0;
    if (rank == 0) error = creatable(h5_path);
    MPI_Bcast(&error, 1, MPI_INT, 0, comm);
    if (error != 0) return write_problem(h5_path, error);

    // A failure to create the file comes back as a code and becomes the
    // reason, instead of a trace on stderr and an abort.
    PetscViewer viewer = nullptr;
    PetscCallAbort(comm, PetscPushErrorHandler(PetscReturnErrorHandler, nullptr));
    int failed = static_cast<int>(open_file(comm, h5_path, &viewer));
    PetscCallAbort(comm, PetscPopErrorHandler());
    MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_MAX, comm);
    if (failed != 0) {
        PetscCallAbort(comm, PetscViewerDestroy(&viewer));
        char const* text = nullptr;
        PetscErrorMessage(static_cast<PetscErrorCode>(failed), &text, nullptr);
        return "cannot write " + h5_path + ": " + (text ? text : "PETSc error " + std::to_string(failed));
    }
    // Past that the ranks write together: one whose part fails would leave
    // the others waiting in HDF5 for ever, so it ends the job instead.
    PetscCallAbort(comm, write_datasets(comm, viewer, dim, coordinates, values, connectivity));
    PetscCallAbort(comm, PetscViewerDestroy(&viewer));

    std::string const xdmf_path = folder + "/results.xdmf";
    if (rank == 0) error = write_text(xdmf_path, xdmf_text(dim, coordinates.total_rows, connectivity.total_rows));
    MPI_Bcast(&error, 1, MPI_INT, 0, comm);
    return error == 0 ? "" : write_problem(xdmf_path, error);
}
