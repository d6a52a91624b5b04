// The shape of a table held whole.
#include "input/input_shapes.h"

table_shape shape_of(Eigen::MatrixXd const& table)
{
    return {table.rows(), table.cols(), table.rows() == 1 && table.cols() == 1 && table(0, 0) == 0.0};
}
