// Test program of the parallel result writers: every rank reads a folder's
// tables whole, keeps a deliberately uneven slice of them (some ranks hold
// nothing) and writes results.vtk, results.h5 and results.xdmf, the nodal
// values taken from dirichlet_bc.txt (folders where every node is held).
// Usage: mpirun -np N poisson-mpi-write-check FOLDER [-last_rank_file_limit BYTES]
//        poisson-mpi-write-check --dump FILE.h5 DATASET   (one rank)
// -last_rank_file_limit: the last rank may write no file beyond BYTES, so
// that its writes fail while the other ranks' succeed.
// --dump prints a dataset's type class, element size and dimensions on one
// line, then its values one a line with 17 digits, so that tests can read
// results.h5 without h5py.
#include "write_results_parallel.h"
#include "write_xdmf.h"

#include "input/dimension_of.h"
#include "io/read_data.h"
#include "io/vtk_precision.h"

#include <hdf5.h>
#include <petscsys.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Rank r of `size` holds rows [cut(r), cut(r + 1)) of `total`, in
// proportion to weights[r].
PetscInt cut(std::vector<int> const& weights, int r, PetscInt total)
{
    long long before = 0, all = 0;
    for (std::size_t q = 0; q < weights.size(); ++q) {
        all += weights[q];
        if (static_cast<int>(q) < r) before += weights[q];
    }
    return static_cast<PetscInt>(static_cast<long long>(total) * before / all);
}

table_slice slice_of(Eigen::MatrixXd const& table, std::vector<int> const& weights, int rank)
{
    table_slice s;
    s.total_rows = static_cast<PetscInt>(table.rows());
    s.columns = static_cast<int>(table.cols());
    s.first_row = cut(weights, rank, s.total_rows);
    s.rows = cut(weights, rank + 1, s.total_rows) - s.first_row;
    for (PetscInt i = 0; i < s.rows; ++i)
        for (int j = 0; j < s.columns; ++j) s.values.push_back(table(s.first_row + i, j));
    return s;
}

// Uneven weights: with several ranks the node rows leave rank 0 empty and
// the element rows the last rank.
std::vector<int> node_weights(int size)
{
    std::vector<int> w;
    for (int r = 0; r < size; ++r) w.push_back(size > 1 && r == 0 ? 0 : r * r + 1);
    return w;
}

std::vector<int> element_weights(int size)
{
    std::vector<int> w;
    for (int r = 0; r < size; ++r) w.push_back(size > 1 && r == size - 1 ? 0 : 2 * (size - r) + 1);
    return w;
}

int dump(char const* file_name, char const* dataset_name)
{
    hid_t const file = H5Fopen(file_name, H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) return 1;
    hid_t const dataset = H5Dopen2(file, dataset_name, H5P_DEFAULT);
    if (dataset < 0) return 1;
    hid_t const type = H5Dget_type(dataset);
    hid_t const space = H5Dget_space(dataset);
    int const rank = H5Sget_simple_extent_ndims(space);
    std::vector<hsize_t> dims(static_cast<std::size_t>(rank > 0 ? rank : 0));
    H5Sget_simple_extent_dims(space, dims.data(), nullptr);
    H5T_class_t const kind = H5Tget_class(type);
    std::printf("%s %zu", kind == H5T_INTEGER ? "Int" : kind == H5T_FLOAT ? "Float" : "other", H5Tget_size(type));
    hsize_t count = 1;
    for (hsize_t d : dims) {
        std::printf(" %llu", static_cast<unsigned long long>(d));
        count *= d;
    }
    std::printf("\n");
    std::vector<double> values(count);
    if (H5Dread(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) return 1;
    for (double v : values) std::printf("%.17g\n", v);
    H5Sclose(space);
    H5Tclose(type);
    H5Dclose(dataset);
    H5Fclose(file);
    return 0;
}

// Set here rather than on mpirun, whose own shared files it would break.
PetscErrorCode limit_last_rank(MPI_Comm comm)
{
    PetscInt limit = 0;
    PetscBool set = PETSC_FALSE;
    PetscMPIInt rank = 0, size = 1;
    PetscFunctionBeginUser;
    PetscCall(PetscOptionsGetInt(nullptr, nullptr, "-last_rank_file_limit", &limit, &set));
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    if (set && rank == size - 1) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        rlimit const bytes{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &bytes);
    }
    PetscFunctionReturn(0);
}

// The points' precision by the console's rule over the whole tables, which
// poisson-mpi reaches on its distributed mesh.
bool points_need_double(Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& connectivity)
{
    vtk_precision precision;
    auto const dim = static_cast<std::size_t>(coordinates.cols());
    std::vector<double> points(static_cast<std::size_t>(coordinates.size())), shift;
    for (Eigen::Index i = 0; i < coordinates.rows(); ++i) {
        for (Eigen::Index k = 0; k < coordinates.cols(); ++k)
            points[static_cast<std::size_t>(i) * dim + static_cast<std::size_t>(k)] = coordinates(i, k);
        shift.push_back(precision.point(points.data() + static_cast<std::size_t>(i) * dim, dim));
    }
    for (Eigen::Index e = 0; e < connectivity.rows(); ++e)
        for (Eigen::Index j = 0; j < connectivity.cols(); ++j)
            for (Eigen::Index k = j + 1; k < connectivity.cols(); ++k) {
                auto const a = static_cast<std::size_t>(connectivity(e, j)),
                           b = static_cast<std::size_t>(connectivity(e, k));
                precision.edge(points.data() + a * dim, shift[a], points.data() + b * dim, shift[b], dim);
            }
    return precision.points_need_double();
}

// Writes the folder's results from uneven slices; `status` 1 when a file could not be written.
PetscErrorCode run(std::string const& folder, int* status)
{
    MPI_Comm const comm = PETSC_COMM_WORLD;
    PetscMPIInt rank = 0, size = 1;
    std::string problem;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    PetscCall(limit_last_rank(comm));
    Eigen::MatrixXd const general = read_data(folder + "/general.txt");
    int const dim = dimension_of(static_cast<int>(general(0, 0)));
    table_slice const coordinates = slice_of(read_data(folder + "/coordinates.txt"), node_weights(size), rank);
    table_slice const connectivity = slice_of(read_data(folder + "/connectivity.txt"), element_weights(size), rank);
    Eigen::MatrixXd const held = read_data(folder + "/dirichlet_bc.txt");
    std::vector<double> values(static_cast<std::size_t>(coordinates.rows));
    for (Eigen::Index i = 0; i < held.rows(); ++i) {
        auto const node = static_cast<PetscInt>(held(i, 0));
        if (node >= coordinates.first_row && node < coordinates.first_row + coordinates.rows)
            values[static_cast<std::size_t>(node - coordinates.first_row)] = held(i, 1);
    }
    PetscCall(write_results_parallel(
        comm, folder, dim, coordinates, values, connectivity,
        points_need_double(read_data(folder + "/coordinates.txt"), read_data(folder + "/connectivity.txt")), &problem));
    if (problem.empty()) PetscCall(write_xdmf(comm, folder, dim, coordinates, values, connectivity, nullptr, &problem));
    if (!problem.empty()) PetscCall(PetscFPrintf(comm, PETSC_STDERR, "%s\n", problem.c_str()));
    *status = problem.empty() ? 0 : 1;
    PetscFunctionReturn(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--dump") return dump(argv[2], argv[3]);
    if (PetscInitialize(&argc, &argv, nullptr, nullptr) != 0) return 1;
    int status = 2;
    if (argc >= 2 && argv[1][0] != '-')
        PetscCall(run(argv[1], &status));
    else
        std::fprintf(stderr, "usage: mpirun -np N poisson-mpi-write-check FOLDER [-last_rank_file_limit BYTES]\n"
                             "       poisson-mpi-write-check --dump FILE.h5 DATASET\n");
    PetscCall(PetscFinalize());
    return status;
}
