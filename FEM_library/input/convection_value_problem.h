// The values of convection records: a film coefficient h that is finite and
// not negative (a negative h would pump heat against the difference), and a
// finite ambient value. Written over a range of rows so that a caller
// holding a slice of the table checks it the same way.
#pragma once

#include <Eigen/Dense>
#include <string>

// The first row in [first, first + rows) of `table` (node ids in columns
// [0, node_columns), then h, then u_inf) whose h or u_inf is refused, as
// "FILE line N: ..." with the value; "" when all are fine.
std::string convection_value_problem(Eigen::MatrixXd const& table, char const* file, long long first, long long rows,
                                     int node_columns);
