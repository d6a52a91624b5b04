// Input that can be solved but is probably not what the user meant: zero or
// negative diffusivities, elements or boundary records (Neumann, convection,
// radiation) listed twice, boundary records that are not on the boundary. The run goes on; the driver prints
// each line as a warning.
#pragma once

#include "io/input_tables.h"

#include <string>
#include <vector>

// Call once the tables passed the input check. One line per kind of
// finding, naming the first table line at fault and how many there are.
std::vector<std::string> input_warnings(input_tables const& tables);
