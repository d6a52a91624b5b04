// results.h5 and results.xdmf from the console program; see export_xdmf.h.
#include "output/export_xdmf.h"

#include "io/buffered_file.h"
#include "io/result_file_replacement.h"
#include "io/xdmf_text.h"

#include <hdf5.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <unistd.h>
#include <vector>

namespace {

// A rows x columns dataset (one column: a plain list) of `type`; false when
// HDF5 failed.
bool write_dataset(hid_t file, char const* name, hid_t type, std::size_t rows, int columns, void const* data)
{
    hsize_t const dims[2] = {static_cast<hsize_t>(rows), static_cast<hsize_t>(columns)};
    hid_t const space = H5Screate_simple(columns == 1 ? 1 : 2, dims, nullptr);
    if (space < 0) return false;
    hid_t const set = H5Dcreate2(file, name, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    bool ok = set >= 0 && H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
    if (set >= 0) ok = H5Dclose(set) >= 0 && ok;
    return H5Sclose(space) >= 0 && ok;
}

// Eigen's column-major table as a rows x `columns` dataset of `type`,
// converted and written a block of rows at a time into the same contiguous
// dataset, so that no whole row-major copy of the connectivity is held
// beside the other results (55 MB at 1.7e6 tetrahedra). False when HDF5
// failed.
template <class value_type>
bool write_table(hid_t file, char const* name, hid_t type, Eigen::MatrixXd const& table, int columns)
{
    auto const rows = static_cast<std::size_t>(table.rows());
    auto const block_rows = std::min<std::size_t>(rows, std::size_t{1} << 16);
    std::vector<value_type> values(block_rows * static_cast<std::size_t>(columns));
    auto const fill = [&](std::size_t first, std::size_t count) {
        for (std::size_t r = 0; r < count; ++r)
            for (int c = 0; c < columns; ++c)
                values[r * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)] =
                    static_cast<value_type>(table(static_cast<Eigen::Index>(first + r), c));
    };
    if (rows <= block_rows) {
        fill(0, rows);
        return write_dataset(file, name, type, rows, columns, values.data());
    }
    int const rank = columns == 1 ? 1 : 2;
    hsize_t const dims[2] = {static_cast<hsize_t>(rows), static_cast<hsize_t>(columns)};
    hid_t const space = H5Screate_simple(rank, dims, nullptr);
    if (space < 0) return false;
    hid_t const set = H5Dcreate2(file, name, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    bool ok = set >= 0;
    for (std::size_t first = 0; ok && first < rows; first += block_rows) {
        std::size_t const count = std::min(block_rows, rows - first);
        fill(first, count);
        hsize_t const start[2] = {static_cast<hsize_t>(first), 0};
        hsize_t const size[2] = {static_cast<hsize_t>(count), static_cast<hsize_t>(columns)};
        hid_t const memory = H5Screate_simple(rank, size, nullptr);
        ok = memory >= 0 && H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, size, nullptr) >= 0 &&
             H5Dwrite(set, type, memory, space, H5P_DEFAULT, values.data()) >= 0;
        if (memory >= 0) ok = H5Sclose(memory) >= 0 && ok;
    }
    if (set >= 0) ok = H5Dclose(set) >= 0 && ok;
    return H5Sclose(space) >= 0 && ok;
}

bool write_datasets(hid_t file, xdmf_fields const& f)
{
    std::size_t const nodes = f.u.size(), elements = f.group.size();
    int const dim = f.kind.dim;
    return write_table<double>(file, "geometry", H5T_NATIVE_DOUBLE, f.coordinates, dim) &&
           write_table<std::int64_t>(file, "topology", H5T_NATIVE_INT64, f.connectivity, f.kind.nodes_per_element) &&
           write_dataset(file, "Ux", H5T_NATIVE_DOUBLE, nodes, 1, f.u.data()) &&
           write_dataset(file, "q", H5T_NATIVE_DOUBLE, elements, dim, f.flux.q.data()) &&
           write_dataset(file, "q_magnitude", H5T_NATIVE_DOUBLE, elements, 1, f.flux.magnitude.data()) &&
           write_dataset(file, "group", H5T_NATIVE_INT, elements, 1, f.group.data());
}

// 0 or an errno for results.h5 written at `path`; HDF5 gives no errno of
// its own, so its failures count as EIO.
int write_h5(std::string const& path, xdmf_fields const& fields)
{
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // the reason goes to the caller, not HDF5's stack to stderr
    // The temporary file is locked already (see result_file_replacement.h):
    // HDF5's own lock would conflict with it.
    hid_t const access = H5Pcreate(H5P_FILE_ACCESS);
    if (access < 0) return EIO;
    H5Pset_file_locking(access, false, true);
    hid_t const file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
    H5Pclose(access);
    if (file < 0) return EIO;
    bool const written = write_datasets(file, fields);
    return H5Fclose(file) >= 0 && written ? 0 : EIO;
}

}  // namespace

std::string export_xdmf(std::string const& folder, xdmf_fields const& fields)
{
    int descriptor = -1;
    std::string temporary;
    if (int const error = create_temporary_result(folder, descriptor, temporary, "results.h5"); error != 0)
        return result_create_problem(folder, error);
    ::close(descriptor);  // HDF5 opens the file by its name; the lock stays
    int const error = finish_temporary_result(temporary, folder, write_h5(temporary, fields), "results.h5");
    if (error != 0) return result_write_problem(folder, error, "results.h5");
    xdmf_layout layout;
    layout.kind = &fields.kind;
    layout.nodes = static_cast<long long>(fields.u.size());
    layout.elements = static_cast<long long>(fields.group.size());
    layout.index_bytes = sizeof(std::int64_t);
    layout.element_fields = true;
    return write_result_file(folder, "results.xdmf", [&](buffered_file& out) { out.text() += xdmf_text(layout); });
}
