/*
 * Streams a point's coordinates in default float format, so precision counts significant digits,
 * not decimals.
 */
#include "point_text.h"

#include <sstream>

namespace prep {

std::string point_text(const Point& p, int dim, int precision)
{
    std::ostringstream s;
    s.precision(precision);
    s << "(" << p[0] << ", " << p[1];
    if (dim == 3) s << ", " << p[2];
    s << ")";
    return s.str();
}

}  // namespace prep
