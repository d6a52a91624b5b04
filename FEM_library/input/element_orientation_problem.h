// Whether one element's Jacobian determinant makes it usable: finite, not
// zero, and of element 0's sign. Shared by the console program's input check
// and the MPI tool, which checks its elements after distributing the mesh.
#pragma once

#include <string>

// "" when element `row` (0-based row of connectivity.txt) with Jacobian
// determinant `det` is usable beside element 0's determinant `first_det`
// (for row 0 pass det itself); else the reason naming its line: overflowing,
// degenerate, or oriented opposite to element 0.
std::string element_orientation_problem(long long row, double det, double first_det);
