// The rules of results.vtk's number precision; see vtk_precision.h.
#include "io/vtk_precision.h"

#include "io/format_general.h"

#include <cfloat>
#include <cmath>

namespace {

// The value a reader gets back from the 6-digit text of v.
double six_digit(double const v) { return format_general_value(v); }

// Whether a float reader turns the 6-digit text of v into inf. Only numbers
// near float's limit can round past it: the others skip the text.
bool beyond_float(double const v)
{
    if (!(std::fabs(v) > 3.4e38) || std::isinf(v)) return false;
    return std::fabs(six_digit(v)) > FLT_MAX;
}

// What a float reader makes of the 6-digit text of v (finite, within
// float's range): below float's normal range (1e-38) it keeps fewer
// digits, down to none (1e-46 reads as 0).
double float_reading(double const v)
{
    double const back = six_digit(v);
    return std::fabs(back) <= FLT_MAX ? static_cast<double>(static_cast<float>(back)) : back;
}

// A written end may move this much of its edge: far below what a viewer
// shows, and far from merging it with the other end.
constexpr double allowed_fraction_of_edge = 1e-3;

}  // namespace

double vtk_precision::point(double const* coordinates, std::size_t const count)
{
    double squared = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        if (beyond_float(coordinates[k])) points_double = true;
        if (!std::isfinite(coordinates[k])) continue;
        double const back = float_reading(coordinates[k]);
        squared += (back - coordinates[k]) * (back - coordinates[k]);
    }
    return std::sqrt(squared);
}

void vtk_precision::edge(double const* a, double const a_shift, double const* b, double const b_shift,
                         std::size_t const count)
{
    if (points_double) return;
    double squared = 0.0;
    for (std::size_t k = 0; k < count; ++k) squared += (a[k] - b[k]) * (a[k] - b[k]);
    if (std::fmax(a_shift, b_shift) > allowed_fraction_of_edge * std::sqrt(squared)) points_double = true;
}

void vtk_precision::value(double const v)
{
    // Below float's normal range a float holds fewer than 6 digits.
    if (beyond_float(v) || (v != 0.0 && std::fabs(v) < FLT_MIN)) values_double = true;
}
