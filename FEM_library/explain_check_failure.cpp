/*
 * Compares the size of each table with the counts in general.txt and returns the first mismatch as
 * a sentence, or an empty string when the rules hold. Emptiness is tested before the counts,
 * because the later rules read entries by index.
 */
#include "explain_check_failure.h"

#include "exact_text.h"

namespace {

// Row counts are compared with the announced entries as exact doubles: an
// entry with a fraction, or NaN, never matches.
std::string rows_rule(Eigen::MatrixXd const& table, char const* file, double announced, char const* what)
{
    if (static_cast<double>(table.rows()) == announced) return "";
    return std::string(file) + " has " + std::to_string(table.rows()) + " rows, but general.txt announces " +
           exact_text(announced) + " " + what;
}

// A Neumann table with the announced rows passes; any other table passes
// only as the single-0 placeholder of "no records".
std::string neumann_rule(Eigen::MatrixXd const& table, char const* file, double announced, int entry)
{
    // A match gives factor 0, so a finite first entry no longer matters. A mismatch gives 1 and
    // leaves the decision to that entry: with 0 records announced and a single 0 in the file, 1
    // row differs from 0, but 1 * 0 == 0 passes.
    double const factor = static_cast<double>(table.rows()) == announced ? 0.0 : 1.0;
    if (factor * table(0, 0) == 0.0) return "";
    return std::string(file) + " has " + std::to_string(table.rows()) + " rows, but general.txt entry " +
           std::to_string(entry) + " announces " + exact_text(announced) +
           " records (a table without records holds the single value 0)";
}

}  // namespace

std::string explain_check_failure(Eigen::MatrixXd const& general, Eigen::MatrixXd const& connectivity,
                                  Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& dirichlet_bc,
                                  Eigen::MatrixXd const& material, Eigen::MatrixXd const& source,
                                  Eigen::MatrixXd const& line_neumann_bc, Eigen::MatrixXd const& surf_neumann_bc)
{
    // Entries 0 to 6 are read below, so seven rows must exist before the first access.
    if (general.rows() < 7 || general.cols() < 1)
        return "general.txt has " + std::to_string(general.rows()) + " lines, but needs at least 7";
    struct named { Eigen::MatrixXd const& table; char const* file; };
    // The order of this list decides which empty table is named. A table that passes has an entry
    // (0, 0), which neumann_rule reads without a check of its own.
    for (named const& t : {named{connectivity, "connectivity.txt"}, named{coordinates, "coordinates.txt"},
                           named{dirichlet_bc, "dirichlet_bc.txt"}, named{material, "material.txt"},
                           named{source, "source.txt"}, named{line_neumann_bc, "line_neumann_bc.txt"},
                           named{surf_neumann_bc, "surf_neumann_bc.txt"}})
        if (t.table.rows() < 1 || t.table.cols() < 1) return std::string(t.file) + " holds no values";

    std::string reason;
    // Each rule assigns reason inside its condition, and the first text that is not empty is
    // returned.
    if (!(reason = rows_rule(coordinates, "coordinates.txt", general(1, 0), "nodes (entry 1)")).empty()) return reason;
    if (!(reason = rows_rule(connectivity, "connectivity.txt", general(2, 0), "elements (entry 2)")).empty()) return reason;
    // The file holds both groups of conditions together: entries of 3 and 2 call for 5 rows.
    if (!(reason = rows_rule(dirichlet_bc, "dirichlet_bc.txt", general(3, 0) + general(4, 0),
                             "Dirichlet conditions (entries 3 + 4)")).empty())
        return reason;
    if (!(reason = rows_rule(material, "material.txt", general(2, 0), "elements (entry 2)")).empty()) return reason;
    if (!(reason = rows_rule(source, "source.txt", general(2, 0), "elements (entry 2)")).empty()) return reason;
    if (!(reason = neumann_rule(line_neumann_bc, "line_neumann_bc.txt", general(5, 0), 5)).empty()) return reason;
    return neumann_rule(surf_neumann_bc, "surf_neumann_bc.txt", general(6, 0), 6);
}
