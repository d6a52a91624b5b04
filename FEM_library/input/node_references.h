// Node ids in a table must be whole numbers (a fraction would be truncated
// to another node) within 0..n-1. One rule and one wording for the console
// program's whole tables and the MPI tool's slices of them.
#pragma once

#include <cmath>
#include <string>

// Whether `reference` names one of `node_count` nodes.
inline bool names_a_node(double reference, int node_count)
{
    return reference >= 0.0 && reference < node_count && reference == std::trunc(reference);
}

// "" when `reference` (column `column`, 0-based, of 0-based row `row` of
// `file`) names one of `node_count` nodes, else the reason.
std::string node_reference_problem(char const* file, long long row, int column, double reference, int node_count);

// The first fault in the node columns [0, columns) of the local rows
// [0, rows) of `table`, whose local row 0 is row `first_row` of the file.
// `Table` is any table indexed as table(local_row, column).
template <class Table>
std::string node_references(Table const& table, char const* file, long long first_row, long long rows, int columns,
                            int node_count)
{
    for (long long r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) {
            double const reference = table(r, k);
            if (!names_a_node(reference, node_count))
                return node_reference_problem(file, first_row + r, k, reference, node_count);
        }
    return "";
}
