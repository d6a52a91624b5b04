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
    auto const point = [&](std::string& out, std::size_t i) {
        vtk_append_point(out, coordinates.values.data() + i * node_columns, node_columns, dim == 2);
    };
    auto const value = [&](std::string& out, std::size_t i) { vtk_append_value(out, values[i]); };
    auto const cell = [&](std::string& out, std::size_t e) {
        vtk_append_cell(out, connectivity.values.data() + e * cell_columns, cell_columns);
    };
    int const type = element_type_of(dim);
    auto const cell_type = [&](std::string& out, std::size_t) { vtk_append_cell_type(out, type); };
    append_rows(text[0], coordinates.rows, point);
    append_rows(text[1], connectivity.rows, cell);
    append_rows(text[2], connectivity.rows, cell_type);
    append_rows(text[3], coordinates.rows, value);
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
