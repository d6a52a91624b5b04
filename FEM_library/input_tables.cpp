/*
 * Loads the eight tables of a folder and decides whether they can be used. Reading goes on after a
 * fault: read_input_tables leaves the first read problem and every file that would not open in the
 * input_tables it fills. input_problem then turns these notes, or what the checks find in the
 * tables, into one message, empty when there is no complaint, so it must be called after reading.
 */
#include "input_tables.h"

#include "check_data.h"
#include "explain_check_failure.h"
#include "read_data.h"
#include "validate_input_tables.h"

#include <limits>

namespace {

void read_table(std::string const& folder, char const* name, Eigen::MatrixXd& table, input_tables& t)
{
    std::string const path = folder + "/" + name;
    std::string problem, unopened;
    table = read_data(path, problem, unopened);
    // Only the first problem is kept, so the order of the calls in read_input_tables decides which
    // one is reported.
    if (!problem.empty() && t.problem.empty()) t.problem = path + ": " + problem;
    if (!unopened.empty()) t.unopened[name] = "cannot open " + path + ": " + unopened;
}

// A file that could not be opened reads as the placeholder 0, which is right
// only where general.txt announces no rows for it.
std::string unopened_table_with_rows(input_tables const& t)
{
    // The size test guards the reads of g down to row 6, which happen before check_data has seen
    // the tables.
    if (t.unopened.empty() || t.general.rows() < 7 || t.general.cols() < 1) return "";
    auto const& g = t.general;
    struct expected { char const* file; double rows; };
    for (expected const& e : {expected{"coordinates.txt", g(1, 0)}, expected{"connectivity.txt", g(2, 0)},
                              expected{"dirichlet_bc.txt", g(3, 0) + g(4, 0)}, expected{"material.txt", g(2, 0)},
                              expected{"source.txt", g(2, 0)}, expected{"line_neumann_bc.txt", g(5, 0)},
                              expected{"surf_neumann_bc.txt", g(6, 0)}}) {
        auto const found = t.unopened.find(e.file);
        if (found != t.unopened.end() && e.rows >= 1.0) return found->second;
    }
    return "";
}

}  // namespace

void read_input_tables(std::string const& folder, input_tables& t)
{
    // Notes from an earlier read into the same t would otherwise be reported again.
    t.problem.clear();
    t.unopened.clear();
    read_table(folder, "general.txt", t.general, t);
    read_table(folder, "connectivity.txt", t.connectivity, t);
    read_table(folder, "coordinates.txt", t.coordinates, t);
    read_table(folder, "dirichlet_bc.txt", t.dirichlet_bc, t);
    read_table(folder, "material.txt", t.material, t);
    read_table(folder, "source.txt", t.source, t);
    read_table(folder, "line_neumann_bc.txt", t.line_neumann_bc, t);
    read_table(folder, "surf_neumann_bc.txt", t.surf_neumann_bc, t);
}

namespace {

double general_entry(Eigen::MatrixXd const& general, int i)
{
    return general.rows() > i && general.cols() > 0 ? general(i, 0) : 0.0;
}

int to_count(double value)
{
    // The bounds lie one beyond int's range and are exclusive because the cast drops the fraction:
    // 2147483647.5 becomes 2147483647, but 2147483648.0 gives 0. NaN fails both comparisons and
    // also gives 0.
    bool const fits = value > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
                      value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0;
    return fits ? static_cast<int>(value) : 0;
}

}  // namespace

announced_counts counts_announced_by(Eigen::MatrixXd const& general)
{
    // Entries 3 and 4 are added as doubles, so a sum too large for int gives 0 instead of
    // overflowing.
    return {to_count(general_entry(general, 0)), to_count(general_entry(general, 1)),
            to_count(general_entry(general, 2)),
            to_count(general_entry(general, 3) + general_entry(general, 4)),
            to_count(general_entry(general, 5)), to_count(general_entry(general, 6))};
}

std::string input_problem(input_tables const& t)
{
    if (!t.problem.empty()) return t.problem;
    // Asked before check_data, so that the message names the file that would not open rather than
    // a consequence of its placeholder.
    std::string const unopened = unopened_table_with_rows(t);
    if (!unopened.empty()) return unopened;
    if (!check_data(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material, t.source,
                    t.line_neumann_bc, t.surf_neumann_bc))
        return explain_check_failure(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material, t.source,
                                     t.line_neumann_bc, t.surf_neumann_bc);
    return validate_input_tables(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material, t.source,
                                 t.line_neumann_bc, t.surf_neumann_bc);
}
