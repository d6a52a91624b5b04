// results.vtk by MPI-IO; see write_results_parallel.h.
#include "write_results_parallel.h"

#include "io/result_file_replacement.h"
#include "io/vtk_precision.h"
#include "io/vtk_text.h"
#include "mesh/element_kind.h"
#include "shared_temporary_result.h"
#include "write_sections.h"

#include <algorithm>

namespace {

// Points, cells, cell types, point data: the file is these four in order.
constexpr int section_count = 4;
using sections = std::vector<std::string>;

// Appends rows 0 .. count-1 to `text`, with room made after the first for
// all of them at its length plus a margin, so that the text does not move
// while it grows (a rank's part of a section is 100 MB and more on big
// meshes); a longer row only makes the string grow.
template <class append_type>
void append_rows(std::string& text, PetscInt const count, append_type&& append)
{
    for (PetscInt r = 0; r < count; ++r) {
        std::size_t const before = text.size();
        append(text, static_cast<std::size_t>(r));
        if (r == 0) {
            std::size_t const first = text.size() - before;
            text.reserve(text.size() + (first + first / 4 + 2) * static_cast<std::size_t>(count));
        }
    }
}

// Whether the values must be written as double, the same on every rank;
// the points' answer came from the distributed mesh (mesh_point_precision.h).
PetscErrorCode agree_on_precision(MPI_Comm comm, bool points_double, std::vector<double> const& values,
                                  vtk_precision& precision)
{
    PetscFunctionBeginUser;
    for (double const v : values) precision.value(v);
    int found = precision.values_need_double() ? 1 : 0;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &found, 1, MPI_INT, MPI_LOR, comm));
    precision.merge(points_double, found != 0);
    PetscFunctionReturn(0);
}

// This rank's text of every section; rank 0's starts with the section's
// header lines, which only it writes.
sections format_slices(int const rank, int const dim, table_slice const& coordinates, std::vector<double> const& values,
                       table_slice const& connectivity, vtk_precision const& precision)
{
    bool const point_doubles = precision.points_need_double();
    bool const value_doubles = precision.values_need_double();
    sections text(section_count);
    long long const nodes = coordinates.total_rows;
    long long const elements = connectivity.total_rows;
    auto const node_columns = static_cast<std::size_t>(coordinates.columns);
    auto const cell_columns = static_cast<std::size_t>(connectivity.columns);
    if (rank == 0) {
        vtk_append_header(text[0], nodes, point_doubles);
        vtk_append_cells_header(text[1], elements, cell_columns);
        vtk_append_cell_types_header(text[2], elements);
        vtk_append_point_data_header(text[3], nodes, value_doubles);
    }
    auto const point = [&](std::string& out, std::size_t i) {
        vtk_append_point(out, coordinates.values.data() + i * node_columns, node_columns, dim == 2, point_doubles);
    };
    auto const value = [&](std::string& out, std::size_t i) { vtk_append_value(out, values[i], value_doubles); };
    auto const cell = [&](std::string& out, std::size_t e) {
        vtk_append_cell(out, connectivity.values.data() + e * cell_columns, cell_columns);
    };
    int const type = element_kind_of_columns(dim, connectivity.columns).type_code;
    auto const cell_type = [&](std::string& out, std::size_t) { vtk_append_cell_type(out, type); };
    append_rows(text[0], coordinates.rows, point);
    append_rows(text[1], connectivity.rows, cell);
    append_rows(text[2], connectivity.rows, cell_type);
    append_rows(text[3], coordinates.rows, value);
    return text;
}

}  // namespace

PetscErrorCode write_results_parallel(MPI_Comm comm, std::string const& folder, int const dim,
                                      table_slice const& coordinates, std::vector<double> const& values,
                                      table_slice const& connectivity, bool const points_double, std::string* problem)
{
    PetscMPIInt rank = 0;
    vtk_precision precision;
    std::string temporary;
    int error = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    problem->clear();
    PetscCall(agree_on_precision(comm, points_double, values, precision));
    sections const text = format_slices(rank, dim, coordinates, values, connectivity, precision);
    PetscCall(create_shared_temporary(comm, folder, "results.vtk", &temporary, &error));
    if (error != 0) {
        *problem = result_create_problem(folder, error);
        PetscFunctionReturn(0);
    }
    PetscCall(write_sections(comm, temporary, text, &error));
    // Renamed only once every rank's part is in the file.
    if (rank == 0) error = finish_temporary_result(temporary, folder, error);
    PetscCallMPI(MPI_Bcast(&error, 1, MPI_INT, 0, comm));
    if (error != 0) *problem = result_write_problem(folder, error);
    PetscFunctionReturn(0);
}
