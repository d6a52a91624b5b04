// results.vtk by MPI-IO; see write_results_parallel.h.
#include "write_results_parallel.h"

#include "dimension_of.h"
#include "result_file_replacement.h"
#include "shared_temporary_result.h"
#include "vtk_text.h"
#include "write_sections.h"

namespace {

// Points, cells, cell types, point data: the file is these four in order.
constexpr int section_count = 4;
using sections = std::vector<std::string>;

// This rank's text of every section; rank 0's starts with the section's
// header lines, which only it writes.
sections format_slices(int const rank, int const dim, table_slice const& coordinates, std::vector<double> const& values,
                       table_slice const& connectivity)
{
    sections text(section_count);
    long long const nodes = coordinates.total_rows;
    long long const elements = connectivity.total_rows;
    auto const node_columns = static_cast<std::size_t>(coordinates.columns);
    auto const cell_columns = static_cast<std::size_t>(connectivity.columns);
    if (rank == 0) {
        vtk_append_header(text[0], nodes);
        vtk_append_cells_header(text[1], elements, cell_columns);
        vtk_append_cell_types_header(text[2], elements);
        vtk_append_point_data_header(text[3], nodes);
    }
    // Room for every row at its first row's length plus a margin, so that
    // the texts do not move while they grow (a rank's part is 100 MB and
    // more on big meshes); a longer row only makes the string grow.
    auto const room = [](std::string& text, std::size_t first_row, PetscInt rows) {
        text.reserve(text.size() + (first_row + first_row / 4 + 2) * static_cast<std::size_t>(rows));
    };
    for (PetscInt i = 0; i < coordinates.rows; ++i) {
        auto const row = static_cast<std::size_t>(i);
        std::size_t const points_before = text[0].size(), values_before = text[3].size();
        vtk_append_point(text[0], coordinates.values.data() + row * node_columns, node_columns, dim == 2);
        vtk_append_value(text[3], values[row]);
        if (i == 0) {
            room(text[0], text[0].size() - points_before, coordinates.rows);
            room(text[3], text[3].size() - values_before, coordinates.rows);
        }
    }
    int const type = element_type_of(dim);
    for (PetscInt e = 0; e < connectivity.rows; ++e) {
        auto const row = static_cast<std::size_t>(e);
        std::size_t const cells_before = text[1].size();
        vtk_append_cell(text[1], connectivity.values.data() + row * cell_columns, cell_columns);
        vtk_append_cell_type(text[2], type);
        if (e == 0) {
            room(text[1], text[1].size() - cells_before, connectivity.rows);
            room(text[2], 3, connectivity.rows);
        }
    }
    return text;
}

}  // namespace

std::string write_results_parallel(MPI_Comm comm, std::string const& folder, int const dim,
                                   table_slice const& coordinates, std::vector<double> const& values,
                                   table_slice const& connectivity)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    sections const text = format_slices(rank, dim, coordinates, values, connectivity);

    std::string temporary;
    if (int const error = create_shared_temporary(comm, folder, "results.vtk", temporary); error != 0)
        return result_create_problem(folder, error);

    int error = write_sections(comm, temporary, text);
    // Renamed only once every rank's part is in the file.
    if (rank == 0) error = finish_temporary_result(temporary, folder, error);
    MPI_Bcast(&error, 1, MPI_INT, 0, comm);
    return error == 0 ? "" : result_write_problem(folder, error);
}
