// The shape of a table held whole.
#include "input/input_shapes.h"

#include "io/input_table_registry.h"

#include <utility>

table_shape shape_of(Eigen::MatrixXd const& table)
{
    return {table.rows(), table.cols(), table.rows() == 1 && table.cols() == 1 && table(0, 0) == 0.0};
}

table_shape const* shape_field(input_shapes const& shapes, input_table const& table)
{
    // The fields of the same name.
    using in_tables = Eigen::MatrixXd input_tables::*;
    using in_shapes = table_shape input_shapes::*;
    static std::pair<in_tables, in_shapes> const fields[] = {
        {&input_tables::connectivity, &input_shapes::connectivity},
        {&input_tables::coordinates, &input_shapes::coordinates},
        {&input_tables::dirichlet_bc, &input_shapes::dirichlet_bc},
        {&input_tables::material, &input_shapes::material},
        {&input_tables::source, &input_shapes::source},
        {&input_tables::line_neumann_bc, &input_shapes::line_neumann_bc},
        {&input_tables::surf_neumann_bc, &input_shapes::surf_neumann_bc},
        {&input_tables::line_robin_bc, &input_shapes::line_robin_bc},
        {&input_tables::surf_robin_bc, &input_shapes::surf_robin_bc}};
    for (auto const& field : fields)
        if (field.first == table.table) return &(shapes.*field.second);
    return nullptr;
}

table_shape* shape_field(input_shapes& shapes, input_table const& table)
{
    return const_cast<table_shape*>(shape_field(static_cast<input_shapes const&>(shapes), table));
}
