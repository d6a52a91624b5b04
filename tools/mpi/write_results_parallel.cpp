// results.vtk by MPI-IO; see write_results_parallel.h.
#include "write_results_parallel.h"

#include "fetch_rows.h"
#include "input/dimension_of.h"
#include "io/result_file_replacement.h"
#include "io/vtk_precision.h"
#include "io/vtk_text.h"
#include "localize_ids.h"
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

// Whether the points and the values must be written as double, the same on
// every rank: each judges its own nodes and the edges of its own elements,
// whose other ends it fetches from the ranks holding their rows, and the
// ranks agree.
PetscErrorCode agree_on_precision(MPI_Comm comm, table_slice const& coordinates, std::vector<double> const& values,
                                  table_slice const& connectivity, vtk_precision& precision)
{
    PetscFunctionBeginUser;
    auto const dim = static_cast<std::size_t>(coordinates.columns);
    std::size_t const width = dim + 1;  // a node's coordinates, then how far 6 digits move it
    std::vector<double> held(static_cast<std::size_t>(coordinates.rows) * width);
    for (std::size_t i = 0; i < static_cast<std::size_t>(coordinates.rows); ++i) {
        double* const node = held.data() + i * width;
        std::copy_n(coordinates.values.data() + i * dim, dim, node);
        node[dim] = precision.point(node, dim);
    }
    for (double const v : values) precision.value(v);

    // The elements' nodes as local ids: this rank's block first, then the
    // others they name (only those are sorted, and fetched from their holders).
    std::vector<PetscInt> ids(connectivity.values.size());
    std::transform(connectivity.values.begin(), connectivity.values.end(), ids.begin(),
                   [](double id) { return static_cast<PetscInt>(id); });
    std::vector<PetscInt> const others = localize_ids(coordinates.first_row, coordinates.rows, {&ids});
    held.resize(held.size() + others.size() * width);
    MPI_Datatype node_type;
    PetscCallMPI(MPI_Type_contiguous(static_cast<int>(width), MPI_DOUBLE, &node_type));
    PetscCallMPI(MPI_Type_commit(&node_type));
    PetscCall(fetch_rows(comm, coordinates.rows, others, node_type, held.data(),
                         held.data() + static_cast<std::size_t>(coordinates.rows) * width));
    PetscCallMPI(MPI_Type_free(&node_type));

    auto const columns = static_cast<std::size_t>(connectivity.columns);
    for (std::size_t e = 0; e < static_cast<std::size_t>(connectivity.rows) && !precision.points_need_double(); ++e) {
        PetscInt const* const cell = ids.data() + e * columns;
        for (std::size_t j = 0; j < columns; ++j)
            for (std::size_t k = j + 1; k < columns; ++k) {
                double const* const a = held.data() + static_cast<std::size_t>(cell[j]) * width;
                double const* const b = held.data() + static_cast<std::size_t>(cell[k]) * width;
                precision.edge(a, a[dim], b, b[dim], dim);
            }
    }

    int found[2] = {precision.points_need_double(), precision.values_need_double()};
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, found, 2, MPI_INT, MPI_LOR, comm));
    precision.merge(found[0] != 0, found[1] != 0);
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
    int const type = element_type_of(dim);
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
                                      table_slice const& connectivity, std::string* problem)
{
    PetscMPIInt rank = 0;
    vtk_precision precision;
    std::string temporary;
    int error = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    problem->clear();
    PetscCall(agree_on_precision(comm, coordinates, values, connectivity, precision));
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
