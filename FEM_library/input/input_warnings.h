// Input that can be solved but is probably not what the user meant: zero or
// negative diffusivities, elements or Neumann records listed twice, Neumann
// records that are not on the boundary. The run goes on; the driver prints
// each line as a warning.
#pragma once

#include "io/input_tables.h"

#include <string>
#include <vector>

// Call once the tables passed the input check. One line per kind of
// finding, naming the first table line at fault and how many there are.
std::vector<std::string> input_warnings(input_tables const& tables);

// The record findings alone, for a boundary table of a linear mesh read
// apart from the others (radiation): records off the boundary, records
// listed twice.
std::vector<std::string> boundary_record_warnings(Eigen::MatrixXd const& records, double announced, int record_nodes,
                                                  Eigen::MatrixXd const& connectivity, int node_count, char const* file,
                                                  char const* term);
