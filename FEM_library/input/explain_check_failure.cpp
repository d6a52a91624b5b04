#include "input/explain_check_failure.h"

#include "io/exact_text.h"
#include "io/input_table_registry.h"
#include "io/input_tables.h"

#include <algorithm>
#include <cmath>

namespace {

std::string general_line(int entry) { return "general.txt line " + std::to_string(entry + 1) + ": "; }

// The seven leading entries, and the optional record counts after them
// (convection, radiation), are a type code and counts: whole numbers, and
// counts are not negative. A fraction would be truncated where the entry is
// used, silently changing what the tables mean.
std::string general_entries(Eigen::MatrixXd const& general)
{
    static char const* const names[] = {"element type", "node count", "element count", "first Dirichlet count",
                                        "second Dirichlet count"};
    int last = 5;  // one past the last entry any table counts on
    for (input_table const& t : input_table_registry()) last = std::max(last, t.count_line + t.count_lines);
    int const entries = std::min(static_cast<int>(general.rows()), last);
    for (int entry = 0; entry < entries; ++entry) {
        std::string name = entry < 5 ? names[entry] : "";
        for (input_table const& t : input_table_registry())
            if (t.is_boundary() && t.count_line == entry) name = t.count;
        double const value = general(entry, 0);
        if (!(value == std::trunc(value)))
            return general_line(entry) + name + " " + exact_text(value) + " is not a whole number";
        if (entry > 0 && value < 0.0) return general_line(entry) + name + " " + exact_text(value) + " is negative";
    }
    return "";
}

// How many rows a table holds, for a message: an empty file reads as the
// single 0, which stands for no rows, and is not a row of its own.
std::string rows_held(table_shape const& table, char const* file)
{
    if (table.single_zero) return std::string(file) + " is empty (or holds only the 0 of a table without rows)";
    return std::string(file) + " has " + std::to_string(table.rows) + (table.rows == 1 ? " row" : " rows");
}

// Row counts are compared with the announced entries as exact doubles: an
// entry with a fraction, or NaN, never matches.
std::string rows_rule(table_shape const& table, char const* file, double announced, char const* what)
{
    if (static_cast<double>(table.rows) == announced) return "";
    return rows_held(table, file) + ", but general.txt announces " + exact_text(announced) + " " + what;
}

// A Neumann table holds exactly the announced records. Without records
// (count 0) only the single-0 placeholder is accepted: a table of real
// records against a count of 0 would otherwise be dropped without a word.
std::string neumann_rule(table_shape const& table, char const* file, double announced, int entry)
{
    if (announced == 0.0 ? table.single_zero : static_cast<double>(table.rows) == announced) return "";
    if (announced == 0.0)
        return std::string(file) + " has " + std::to_string(table.rows) + (table.rows == 1 ? " row" : " rows") +
               " of records, but general.txt line " + std::to_string(entry + 1) +
               " announces none (a table without records holds the single value 0)";
    return rows_held(table, file) + ", but general.txt line " + std::to_string(entry + 1) + " announces " +
           exact_text(announced) + " records";
}

}  // namespace

std::string explain_check_failure(Eigen::MatrixXd const& general, Eigen::MatrixXd const& connectivity,
                                  Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& dirichlet_bc,
                                  Eigen::MatrixXd const& material, Eigen::MatrixXd const& source,
                                  Eigen::MatrixXd const& line_neumann_bc, Eigen::MatrixXd const& surf_neumann_bc)
{
    input_shapes shapes;
    shapes["connectivity.txt"] = shape_of(connectivity);
    shapes["coordinates.txt"] = shape_of(coordinates);
    shapes["dirichlet_bc.txt"] = shape_of(dirichlet_bc);
    shapes["material.txt"] = shape_of(material);
    shapes["source.txt"] = shape_of(source);
    shapes["line_neumann_bc.txt"] = shape_of(line_neumann_bc);
    shapes["surf_neumann_bc.txt"] = shape_of(surf_neumann_bc);
    return explain_check_failure(general, shapes);
}

std::string explain_check_failure(Eigen::MatrixXd const& general, input_shapes const& s)
{
    if (general.rows() < 7 || general.cols() < 1) {
        table_shape const shape = shape_of(general);
        if (shape.single_zero) return "general.txt is empty (or holds only 0), but needs at least 7 lines";
        return "general.txt has " + std::to_string(shape.rows) + (shape.rows == 1 ? " line" : " lines") +
               ", but needs at least 7";
    }
    for (input_table const& t : input_table_registry())
        if (table_shape const* shape = shape_field(s, t); shape && (shape->rows < 1 || shape->cols < 1))
            return std::string(t.file) + " holds no values";

    std::string reason = general_entries(general);
    if (!reason.empty()) return reason;
    // Convection with h > 0 anchors the solution as well; whether each part of
    // the mesh has an anchor is judged once the records are read.
    bool const no_dirichlet = general(3, 0) + general(4, 0) == 0.0 && s["dirichlet_bc.txt"].single_zero;
    bool const convection = general_entry(general, 7) + general_entry(general, 8) > 0.0;
    bool radiation = false;
    for (input_table const& t : input_table_registry())
        radiation = radiation || (t.role == table_role::radiation && general_entry(general, t.count_line) > 0.0);
    if (no_dirichlet && !convection)
        return std::string("general.txt lines 4-5: no Dirichlet condition; without a prescribed value the system is "
                           "singular (its solution is fixed only up to a constant), so at least one node must be "
                           "prescribed") +
               (radiation ? " (radiation alone does not fix it: give a Dirichlet value or convection)" : "");
    if (!(reason = rows_rule(s["coordinates.txt"], "coordinates.txt", general(1, 0), "nodes (entry 1)")).empty())
        return reason;
    if (!(reason = rows_rule(s["connectivity.txt"], "connectivity.txt", general(2, 0), "elements (entry 2)")).empty())
        return reason;
    if (!no_dirichlet && !(reason = rows_rule(s["dirichlet_bc.txt"], "dirichlet_bc.txt", general(3, 0) + general(4, 0),
                                              "Dirichlet conditions (entries 3 + 4)"))
                              .empty())
        return reason;
    if (!(reason = rows_rule(s["material.txt"], "material.txt", general(2, 0), "elements (entry 2)")).empty())
        return reason;
    if (!(reason = rows_rule(s["source.txt"], "source.txt", general(2, 0), "elements (entry 2)")).empty())
        return reason;
    for (input_table const& t : input_table_registry())
        if (t.is_boundary() &&
            !(reason = neumann_rule(*shape_field(s, t), t.file, general_entry(general, t.count_line), t.count_line))
                 .empty())
            return reason;
    return "";
}
