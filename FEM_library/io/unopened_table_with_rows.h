// A table file that could not be opened reads as the placeholder 0, which is
// right only where general.txt announces no rows for it. Shared by the
// console program's input check and the MPI tool's.
#pragma once

#include <Eigen/Dense>
#include <map>
#include <string>

// `unopened`: "cannot open PATH: reason" by file name ("coordinates.txt").
// Returns the reason of the first such table (in the order the counts of
// general.txt name them) for which rows are announced, else "".
std::string unopened_table_with_rows(Eigen::MatrixXd const& general,
                                     std::map<std::string, std::string> const& unopened);
