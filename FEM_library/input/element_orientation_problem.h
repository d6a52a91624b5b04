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

// The reason a quadratic element on 0-based row `row` is refused when its
// edge nodes fold it (det J vanishes or changes sign inside it).
std::string element_fold_problem(long long row);

// An element that is not usable: its 0-based row of connectivity.txt (-1
// when every element is usable) and the reason.
struct element_fault {
    long long row = -1;
    std::string reason;
};

// The rule over a caller's elements 0 .. count-1, element e on row
// row_of(e) with determinant det_of(e): the unusable one on the lowest row.
// The console program passes the whole table; an MPI rank its share, whose
// rows come in any order, and the ranks' lowest row wins.
template <class row_of_type, class det_of_type>
element_fault lowest_misoriented_element(long long count, row_of_type const& row_of, det_of_type const& det_of,
                                         double first_det)
{
    element_fault fault;
    for (long long e = 0; e < count; ++e) {
        long long const row = row_of(e);
        if (fault.row >= 0 && row >= fault.row) continue;
        double const det = det_of(e);
        if (element_orientation_fine(det, first_det)) continue;
        fault = {row, element_orientation_problem(row, det, first_det)};
    }
    return fault;
}
