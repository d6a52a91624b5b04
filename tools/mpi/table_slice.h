// One rank's share of an input table as every rank reads it: a contiguous
// run of whole rows (split at line starts by byte ranges of the file), in
// the file's order, plus what every rank knows of the whole table. The MPI
// tool never holds a whole table on any one rank.
#pragma once

#include "io/content_digest.h"
#include "io/input_table_registry.h"

#include <Eigen/Dense>
#include <map>
#include <petscsys.h>
#include <string>
#include <utility>
#include <vector>

struct table_slice {
    PetscInt first_row = 0;      // 0-based row of the whole table held first here
    PetscInt rows = 0;           // rows held here (0 is fine)
    PetscInt total_rows = 0;     // rows of the whole table, the same on every rank
    int columns = 0;             // of the whole table, the same on every rank
    std::vector<double> values;  // rows x columns, row-major

    double operator()(PetscInt local_row, int column) const
    {
        return values[static_cast<std::size_t>(local_row) * static_cast<std::size_t>(columns) +
                      static_cast<std::size_t>(column)];
    }
    // A table file without any value (or a missing one) reads, as in the
    // console program, as the 1x1 table 0: total_rows 1, columns 1, the row
    // held by rank 0, and this flag set on every rank. A file holding just
    // "0" reads alike: the console program cannot tell the two apart either.
    bool placeholder = false;
};

// The tables of a folder. general.txt is tiny and read whole by every rank;
// the others are slices. The convection and radiation tables are optional:
// a missing file reads as the placeholder, "no records".
struct input_slices {
    Eigen::MatrixXd general;
    table_slice connectivity, coordinates, dirichlet_bc, material, source, line_neumann_bc, surf_neumann_bc,
        line_robin_bc, surf_robin_bc, line_radiation_bc, surf_radiation_bc;
    // Outside the registry (nonlinear_input.h): each element's D(u) curve;
    // empty when the folder has none.
    table_slice element_curves;
    // temperature_unit.txt, as input_tables holds it: T = u + kelvin_offset,
    // or why the file does not give it.
    double kelvin_offset = 0.0;
    std::string unit_problem;
    // Each table file that could not be opened, as "cannot open PATH: reason",
    // by file name ("coordinates.txt"), the same on every rank; such a file
    // reads as the placeholder.
    std::map<std::string, std::string> unopened;
    // What each table file read held, by file name, on rank 0: for the result stamp.
    std::map<std::string, content_digest> digests;

    // The slice of a table of the registry (io/input_table_registry.h), the
    // field of the same name; nullptr for general.txt, which is read whole.
    table_slice const* slice_of(input_table const& table) const
    {
        using in_tables = Eigen::MatrixXd input_tables::*;
        using in_slices = table_slice input_slices::*;
        static std::pair<in_tables, in_slices> const fields[] = {
            {&input_tables::connectivity, &input_slices::connectivity},
            {&input_tables::coordinates, &input_slices::coordinates},
            {&input_tables::dirichlet_bc, &input_slices::dirichlet_bc},
            {&input_tables::material, &input_slices::material},
            {&input_tables::source, &input_slices::source},
            {&input_tables::line_neumann_bc, &input_slices::line_neumann_bc},
            {&input_tables::surf_neumann_bc, &input_slices::surf_neumann_bc},
            {&input_tables::line_robin_bc, &input_slices::line_robin_bc},
            {&input_tables::surf_robin_bc, &input_slices::surf_robin_bc},
            {&input_tables::line_radiation_bc, &input_slices::line_radiation_bc},
            {&input_tables::surf_radiation_bc, &input_slices::surf_radiation_bc}};
        for (auto const& field : fields)
            if (field.first == table.table) return &(this->*field.second);
        return nullptr;
    }
    table_slice* slice_of(input_table const& table)
    {
        return const_cast<table_slice*>(static_cast<input_slices const*>(this)->slice_of(table));
    }
};
