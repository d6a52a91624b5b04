// The text of solution.txt: each nodal value with 17 significant digits
// (printf's "%.17g"), one a line in node order. results.vtk rounds values to
// 6 digits, too few for heat flows taken from differences of nearby values;
// both programs format this file here, so their files agree byte for byte.
#pragma once

#include <string>

// Appends one value and its line end.
void solution_append_value(std::string& out, double value);
