// The messages of the element shape checks, kept in one place so that every
// program refusing an element says it alike.
#include "input/element_orientation_problem.h"

#include "io/exact_text.h"

#include <cmath>

std::string element_orientation_problem(long long const row, double const det, double const first_det)
{
    // Usable elements leave here before any text is built; the branches below only sort out which
    // condition failed.
    if (element_orientation_fine(det, first_det)) return "";
    std::string const element = "connectivity.txt line " + std::to_string(row + 1) + ": element " + std::to_string(row);
    // Comes first because an infinite or NaN determinant is not zero, and its sign says nothing
    // about orientation.
    if (!std::isfinite(det))
        return element +
               ": its Jacobian determinant overflows the range of double (coordinates too large or too far apart)";
    if (det == 0.0) return element + " is degenerate (Jacobian determinant " + exact_text(det) + ")";
    // Element 0 sets the orientation, so row 0 is not compared with itself. With first_det 3, a
    // det of -2 on row 4 is refused.
    if (row > 0 && (det > 0.0) != (first_det > 0.0))
        return element + " is oriented opposite to element 0 (Jacobian determinant " + exact_text(det) + " against " +
               exact_text(first_det) + "); all elements must share one orientation";
    return "";
}

std::string element_fold_problem(long long const row)
{
    // The caller has already found the fold; only the row is needed to word it.
    return "connectivity.txt line " + std::to_string(row + 1) + ": element " + std::to_string(row) +
           " is folded by its edge nodes (its Jacobian determinant vanishes or changes sign inside it; move the edge "
           "nodes toward their chords' midpoints)";
}
