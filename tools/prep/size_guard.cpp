// Element count estimate and the memory it needs.
#include "size_guard.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace prep {

double estimated_elements(const std::array<double, 3>& extent, int dim, double h)
{
    std::array<double, 3> e = extent;
    std::sort(e.begin(), e.end(), std::greater<double>());
    if (dim == 2) {
        const double triangle = std::sqrt(3.0) / 4.0;  // area of the unit equilateral triangle
        // Divided step by step: h * h alone underflows to zero for tiny sizes.
        return e[0] / h * (e[1] / h) / triangle;
    }
    const double tetrahedron = 1.0 / (6.0 * std::sqrt(2.0));  // volume of the unit regular one
    return e[0] / h * (e[1] / h) * (e[2] / h) / tetrahedron;
}

std::optional<std::string> size_refusal(const std::array<double, 3>& extent, int dim, double h, double memory_bytes,
                                        const std::string& what)
{
    if (memory_bytes <= 0) return std::nullopt;
    const double elements = estimated_elements(extent, dim, h);
    const double fit = memory_bytes / kBytesPerElement;
    if (!(elements > fit)) return std::nullopt;  // also lets a flat box (0 elements) through
    std::ostringstream s;
    s.precision(3);
    s << what << " " << h << " would give ";
    if (std::isfinite(elements))
        s << "about " << elements;
    else
        s << "more than 1e308";
    s << " elements for a model of extent " << extent[0] << " x " << extent[1] << " x " << extent[2]
      << ", more than the " << memory_bytes / 1e9 << " GB of memory can hold (about " << fit
      << "); choose a larger size";
    return s.str();
}

double physical_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<double>(pages) * static_cast<double>(page);
}

}  // namespace prep
