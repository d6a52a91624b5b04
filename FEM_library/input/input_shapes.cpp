// The shape of a table held whole.
#include "input/input_shapes.h"

table_shape shape_of(Eigen::MatrixXd const& table)
{
    // The size tests come before table(0, 0), so an empty matrix is never indexed.
    return {table.rows(), table.cols(), table.rows() == 1 && table.cols() == 1 && table(0, 0) == 0.0};
}

namespace {

std::size_t position_of(input_table const& table)
{
    // The index is the distance from the registry's first entry, so `table` must refer to the
    // registry's own element; the address of a copy would give a meaningless index.
    return static_cast<std::size_t>(&table - input_table_registry().begin());
}

}  // namespace

input_shapes::input_shapes()
{
    // Optional tables start as the placeholder for no rows, so one the caller never sets agrees
    // with an announced count of 0.
    for (input_table const& table : input_table_registry())
        if (table.optional) (*this)[table] = table_shape{1, 1, true};
}

table_shape& input_shapes::operator[](input_table const& table) { return shapes[position_of(table)]; }
table_shape const& input_shapes::operator[](input_table const& table) const { return shapes[position_of(table)]; }
// `file` must be a name the registry knows, since the lookup's result is dereferenced at once.
table_shape& input_shapes::operator[](char const* file) { return (*this)[*input_table_named(file)]; }
table_shape const& input_shapes::operator[](char const* file) const { return (*this)[*input_table_named(file)]; }

table_shape const* shape_field(input_shapes const& shapes, input_table const& table)
{
    // The general table has no shape here, so callers looping over the registry must test for
    // null.
    return table.role == table_role::general ? nullptr : &shapes[table];
}

table_shape* shape_field(input_shapes& shapes, input_table const& table)
{
    return table.role == table_role::general ? nullptr : &shapes[table];
}
