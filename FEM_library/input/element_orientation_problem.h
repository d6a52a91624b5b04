// Whether one element's Jacobian determinant makes it usable: finite, not
// zero, and of element 0's sign. Shared by the console program's input check
// and the MPI tool, which checks its elements after distributing the mesh.
#pragma once

#include <cmath>
#include <string>

// Whether an element with Jacobian determinant `det` is usable beside
// element 0's determinant `first_det` (element 0 passes its own twice): the
// test made for every element, with no text built.
inline bool element_orientation_fine(double det, double first_det)
{
    return std::isfinite(det) && det != 0.0 && (det > 0.0) == (first_det > 0.0);
}

// "" when element `row` (0-based row of connectivity.txt) with Jacobian
// determinant `det` is usable beside element 0's determinant `first_det`
// (for row 0 pass det itself); else the reason naming its line: overflowing,
// degenerate, or oriented opposite to element 0.
std::string element_orientation_problem(long long row, double det, double first_det);
