// D(u) curves; see conductivity_curves.h.
#include "input/conductivity_curves.h"

#include "io/read_data.h"

#include <cmath>
#include <sstream>
#include <sys/stat.h>

namespace {

// The two files belong together: a folder that holds just one of them is refused.
char const* const points_file = "material_curves.txt";
char const* const elements_file = "element_curves.txt";

bool exists(std::string const& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::string number(double v)
{
    // 17 digits let a refused value be found again in the file exactly as it was read.
    std::ostringstream text;
    text.precision(17);
    text << v;
    return text.str();
}

std::string at(char const* file, Eigen::Index row, std::string const& what)
{
    return std::string(file) + " line " + std::to_string(row + 1) + ": " + what;
}

// The bound of 1e9 keeps the later cast to int in range; NaN and infinity fail the first test.
bool whole(double v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9; }

// The points, curve by curve; "" or the refusal.
std::string read_points(Eigen::MatrixXd const& t, std::vector<conductivity_curve>& curves)
{
    if (t.cols() != 3)
        return std::string(points_file) + ": expected 3 columns (curve u D), found " + std::to_string(t.cols());
    for (Eigen::Index r = 0; r < t.rows(); ++r) {
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(t(r, c))) return at(points_file, r, "value " + number(t(r, c)) + " is not finite");
        double const id = t(r, 0), u = t(r, 1), D = t(r, 2);
        auto const next = static_cast<double>(curves.size());
        if (!whole(id) || (id != next - 1 && id != next))
            return at(points_file, r,
                      "curve " + number(id) + " where " +
                          (curves.empty() ? "0" : number(next - 1) + " or " + number(next)) +
                          " is expected (curves numbered 0, 1, ... with their points together)");
        // Values are known to be finite here, so this refuses zero and negative ones.
        if (!(D > 0.0)) return at(points_file, r, "D = " + number(D) + " is not positive");
        // With two curves so far next is 2: a row numbered 2 opens the third curve, a row numbered
        // 1 adds to the second.
        if (id == next) curves.emplace_back();
        conductivity_curve& curve = curves.back();
        // value and slope divide by the distance between neighbouring points, so u must grow
        // strictly; a repeated u is refused as well.
        if (!curve.u.empty() && !(u > curve.u.back()))
            return at(points_file, r,
                      "u = " + number(u) + " does not increase along curve " + number(id) + " (after " +
                          number(curve.u.back()) + ")");
        curve.u.push_back(u);
        curve.D.push_back(D);
    }
    return "";
}

std::string read_assignment(Eigen::MatrixXd const& t, int elements, int curves, std::vector<int>& element_curve)
{
    // One row for each element, in element order, since the row index becomes the index into
    // element_curve.
    if (t.rows() != elements || t.cols() != 1)
        return std::string(elements_file) + ": expected " + std::to_string(elements) +
               " rows of one curve number, found " + std::to_string(t.rows()) + " x " + std::to_string(t.cols());
    element_curve.resize(static_cast<std::size_t>(elements));
    for (Eigen::Index r = 0; r < t.rows(); ++r) {
        double const id = t(r, 0);
        // With 2 curves the numbers -1, 0 and 1 pass.
        if (!whole(id) || id < -1 || id >= curves)
            return at(elements_file, r,
                      "curve " + number(id) + " is not -1 or one of the " + std::to_string(curves) + " curves of " +
                          points_file);
        element_curve[static_cast<std::size_t>(r)] = static_cast<int>(id);
    }
    return "";
}

}  // namespace

double conductivity_curve::value(double const t) const
{
    // Outside its points the curve stays at the nearest end value. The negated comparison also
    // sends NaN here, and a curve of one point is constant through these two returns.
    if (!(t > u.front())) return D.front();
    if (!(t < u.back())) return D.back();
    // The returns above leave u.front() < t < u.back(), so the search stops at the last point at
    // the latest.
    std::size_t k = 1;
    while (u[k] <= t) ++k;
    // Linear between neighbours: points (0, 1) and (10, 3) with t = 2.5 give w = 0.25 and D = 1.5.
    double const w = (t - u[k - 1]) / (u[k] - u[k - 1]);
    return D[k - 1] + w * (D[k] - D[k - 1]);
}

double conductivity_curve::slope(double const t) const
{
    // Zero where value is constant. At the first point the slope of the first segment holds, at
    // the last point 0, and NaN gives 0 through the negated comparison.
    if (t < u.front() || !(t < u.back())) return 0.0;
    // At an inner point the search moves on to the segment on its right, so a kink takes the slope
    // that follows it.
    std::size_t k = 1;
    while (u[k] <= t) ++k;
    return (D[k] - D[k - 1]) / (u[k] - u[k - 1]);
}

std::string curve_table_in(std::string const& folder)
{
    // The points file is looked for first, so its path is returned when both exist.
    for (char const* name : {points_file, elements_file})
        if (exists(folder + "/" + name)) return folder + "/" + name;
    return "";
}

conductivity_curves read_conductivity_curves(std::string const& folder, int const elements)
{
    conductivity_curves result;
    std::string const points_path = folder + "/" + points_file, elements_path = folder + "/" + elements_file;
    bool const has_points = exists(points_path), has_elements = exists(elements_path);
    // Having neither file is no error: the result has no curves and no problem.
    if (!has_points && !has_elements) return result;
    if (has_points != has_elements) {
        result.problem = (has_points ? elements_path : points_path) + ": missing; " +
                         (has_points ? points_file : elements_file) + " needs it";
        return result;
    }
    table_file_read const points = read_table_file(points_path);
    table_file_read const assignment = read_table_file(elements_path);
    // Both reads are checked before any content is, and a failure in the points file is reported
    // first.
    for (auto const* read : {&points, &assignment}) {
        std::string const& path = read == &points ? points_path : elements_path;
        if (!read->unopened.empty())
            result.problem = path + ": cannot open: " + read->unopened;
        else if (!read->problem.empty())
            result.problem = path + ": " + read->problem;
        if (!result.problem.empty()) return result;
    }
    result.problem = read_points(points.table, result.curves);
    // Runs only after the points were accepted, because the curve numbers are checked against the
    // number of curves read.
    if (result.problem.empty())
        result.problem =
            read_assignment(assignment.table, elements, static_cast<int>(result.curves.size()), result.element_curve);
    // A refusal of either table leaves no curves behind, even if the points themselves were in
    // order.
    if (!result.problem.empty()) result.curves.clear();
    return result;
}
