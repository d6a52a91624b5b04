/*
 * Looks up rows by linear search in the constant array, so the pointers and references returned
 * stay valid throughout the run.
 */
#include "io/input_table_registry.h"

#include <cstring>

input_table_rows input_table_registry()
{
    return {input_table_rows_of_folder, input_table_rows_of_folder + input_table_count};
}

input_table const* input_table_named(char const* file)
{
    for (input_table const& t : input_table_registry())
        if (std::strcmp(t.file, file) == 0) return &t;
    return nullptr;
}

input_table const& boundary_table(table_role role, int dim)
{
    for (input_table const& t : input_table_registry())
        if (t.role == role && t.boundary_dim == dim) return t;
    // Without a match, such as flux for dim 1, general.txt's row is returned.
    return input_table_rows_of_folder[0];
}
