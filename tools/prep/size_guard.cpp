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

namespace {

// Area of the unit equilateral triangle, volume of the unit regular tetrahedron.
double unit_simplex(int dim) { return dim == 2 ? std::sqrt(3.0) / 4.0 : 1.0 / (6.0 * std::sqrt(2.0)); }

// The dim axes a mesh of dimension dim spans in a box: all three in 3D,
// the two longest in 2D.
std::vector<int> spanned_axes(const std::array<double, 3>& extent, int dim)
{
    std::vector<int> axes = {0, 1, 2};
    std::stable_sort(axes.begin(), axes.end(), [&](int a, int b) { return extent[a] > extent[b]; });
    axes.resize(static_cast<std::size_t>(dim));
    return axes;
}

// Elements in the band of width `band` around a box of extents `e` inside
// the model's box `model`, the size growing linearly from h at the box to
// bulk at the band's edge: the integral over the distance r of the shell of
// the box grown by r (and cut to the model's box), per element of the size
// there. Taken over the size in logarithmic steps, which suits any ratio
// bulk / h.
double band_elements(const std::array<double, 3>& e, const std::array<double, 3>& model, int dim, double h, double bulk,
                     double band)
{
    const std::vector<int> axes = spanned_axes(model, dim);
    auto grown = [&](int i, double r) { return std::min(e[i] + 2 * r, std::max(model[i], e[i])); };
    auto shell = [&](double r) {
        double sum = 0;
        for (int i : axes) {
            if (e[i] + 2 * r >= model[i]) continue;  // reached the model's side: grows no more
            double product = 2;
            for (int j : axes)
                if (j != i) product *= grown(j, r);
            sum += product;
        }
        return sum;
    };
    const double c = unit_simplex(dim);
    if (!(bulk > h * (1 + 1e-9))) {  // no growth: the band at h throughout
        double outer = 1, box = 1;
        for (int i : axes) outer *= grown(i, band), box *= e[i];
        return (outer - box) / c * std::pow(1 / h, dim);
    }
    const double slope = (bulk - h) / band, span = std::log(bulk / h);
    constexpr int kSteps = 400;
    double total = 0;
    for (int k = 0; k < kSteps; ++k) {
        const double size = h * std::exp(span * (k + 0.5) / kSteps);
        const double ds = size * span / kSteps;
        total += shell((size - h) / slope) * std::pow(1 / size, dim) / c * ds / slope;
    }
    return total;
}

}  // namespace

double estimated_elements(const std::array<double, 3>& extent, int dim, double bulk,
                          const std::vector<FineRegion>& regions, double band)
{
    double total = estimated_elements(extent, dim, bulk);
    for (const FineRegion& r : regions) {
        const double h = std::min(r.h, bulk);
        std::array<double, 3> e = r.extent;
        for (double& x : e) x = std::max(x, h);
        total += estimated_elements(e, dim, h) + band_elements(e, extent, dim, h, bulk, band);
    }
    return total;
}

double split_elements(int dim, int times) { return std::pow(dim == 2 ? 4.0 : 8.0, times); }

double estimated_edges(double elements, int dim) { return elements / (dim == 2 ? 2.0 : 5.0) + elements; }

double estimated_nodes(double elements, int dim, int order)
{
    const double vertices = elements / (dim == 2 ? 2.0 : 5.0);
    return order == 2 ? vertices + estimated_edges(elements, dim) : vertices;
}

double bytes_per_element(int dim, int order)
{
    return order == 2 ? kBytesPerElement + estimated_edges(1.0, dim) * kBytesPerEdgeNode : kBytesPerElement;
}

double smallest_size(const std::array<double, 3>& extent, int dim, double memory_bytes, int order)
{
    std::array<double, 3> e = extent;
    std::sort(e.begin(), e.end(), std::greater<double>());
    const double measure = dim == 2 ? e[0] * e[1] : e[0] * e[1] * e[2];
    return std::pow(measure / (unit_simplex(dim) * (memory_bytes / bytes_per_element(dim, order))), 1.0 / dim);
}

namespace {

// "about N elements" (" of order 2 with about M nodes"), or more than
// double holds.
std::string elements_text(double elements, int dim, int order)
{
    std::ostringstream s;
    s.precision(3);
    if (!std::isfinite(elements))
        return order == 2 ? "more than 1e308 elements of order 2" : "more than 1e308 elements";
    s << "about " << elements << " elements";
    if (order == 2) s << " of order 2 with about " << estimated_nodes(elements, dim, order) << " nodes";
    return s.str();
}

}  // namespace

std::optional<std::string> count_refusal(double elements, double memory_bytes, const std::string& what, int dim,
                                         int order)
{
    if (memory_bytes <= 0) return std::nullopt;
    const double fit = memory_bytes / bytes_per_element(dim, order);
    if (!(elements > fit)) return std::nullopt;
    std::ostringstream s;
    s.precision(3);
    s << what << " would give " << elements_text(elements, dim, order) << ", more than the " << memory_bytes / 1e9
      << " GB of memory can hold (about " << fit << "); choose larger sizes";
    return s.str();
}

std::optional<std::string> size_refusal(const std::array<double, 3>& extent, int dim, double h, double memory_bytes,
                                        const std::string& what, int order)
{
    if (memory_bytes <= 0) return std::nullopt;
    const double elements = estimated_elements(extent, dim, h);
    const double fit = memory_bytes / bytes_per_element(dim, order);
    if (!(elements > fit)) return std::nullopt;  // also lets a flat box (0 elements) through
    std::ostringstream s;
    s.precision(3);
    s << what << " " << h << " would give " << elements_text(elements, dim, order) << " for a model of extent "
      << extent[0] << " x " << extent[1] << " x " << extent[2] << ", more than the " << memory_bytes / 1e9
      << " GB of memory can hold (about " << fit << "); choose a larger size";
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
