// Radiation records; see radiation_records.h.
#include "input/radiation_records.h"

#include "io/exact_text.h"
#include "io/read_data.h"

#include <cmath>
#include <sys/stat.h>
#include <utility>

namespace {

char const* const unit_file = "temperature_unit.txt";

std::string at(char const* file, Eigen::Index row, std::string const& what)
{
    return std::string(file) + " line " + std::to_string(row + 1) + ": " + what;
}

bool whole(double v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9; }

bool is_placeholder(Eigen::MatrixXd const& table) { return table.rows() == 1 && table.cols() == 1 && table(0, 0) == 0; }

// "" or why the temperature unit cannot be read; offset set on success.
std::string read_unit(std::string const& folder, double& offset)
{
    std::string const path = folder + "/" + unit_file;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return path + ": missing; radiation needs the temperature unit (0: u in K, 273.15: u in degrees C; "
                      "poisson-prep --temperature-unit K|C writes it)";
    table_file_read const read = read_table_file(path);
    if (!read.unopened.empty()) return path + ": cannot open: " + read.unopened;
    if (!read.problem.empty()) return path + ": " + read.problem;
    if (read.table.rows() != 1 || read.table.cols() != 1 || (read.table(0, 0) != 0.0 && read.table(0, 0) != 273.15))
        return path + ": expected the single value 0 (u in K) or 273.15 (u in degrees C)";
    offset = read.table(0, 0);
    return "";
}

std::string read_records(Eigen::MatrixXd const& t, Eigen::Index count, int nodes, Eigen::Index node_count,
                         radiation_input& out)
{
    if (t.rows() != count || t.cols() != nodes + 2)
        return std::string(out.file) + ": general.txt announces " + std::to_string(count) + " records of " +
               std::to_string(nodes) + " node ids, emissivity and u_inf, but the table has " +
               std::to_string(t.rows()) + " rows of " + std::to_string(t.cols()) + " values";
    for (Eigen::Index r = 0; r < count; ++r) {
        radiation_record record{{0, 0, 0}, t(r, nodes), t(r, nodes + 1), static_cast<int>(r)};
        for (int k = 0; k < nodes; ++k) {
            double const id = t(r, k);
            if (!whole(id) || id < 0 || id >= static_cast<double>(node_count))
                return at(out.file, r,
                          "node " + exact_text(id) + " is not a node id (0 to " + std::to_string(node_count - 1) + ")");
            record.ids[k] = static_cast<Eigen::Index>(id);
        }
        if (!(record.emissivity >= 0.0 && record.emissivity <= 1.0))
            return at(out.file, r, "emissivity " + exact_text(record.emissivity) + " is not between 0 and 1");
        if (!std::isfinite(record.ambient))
            return at(out.file, r, "u_inf " + exact_text(record.ambient) + " is not finite");
        if (record.ambient + out.kelvin_offset < 0.0)
            return at(out.file, r,
                      "u_inf " + exact_text(record.ambient) + " is below absolute zero (" +
                          exact_text(record.ambient + out.kelvin_offset) + " K)");
        out.records.push_back(record);
    }
    return "";
}

// A radiation table of the folder: the placeholder 0 when the file is
// missing (no records); `problem` set when it does not read as a table.
Eigen::MatrixXd read_records_file(std::string const& folder, char const* name, std::string& problem)
{
    std::string const path = folder + "/" + name;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return Eigen::MatrixXd::Zero(1, 1);
    table_file_read read = read_table_file(path);
    if (!read.unopened.empty())
        problem = path + ": cannot open: " + read.unopened;
    else if (!read.problem.empty())
        problem = path + ": " + read.problem;
    return std::move(read.table);
}

}  // namespace

radiation_input read_radiation(std::string const& folder, input_tables const& t, int dim)
{
    radiation_input out;
    Eigen::MatrixXd const line_radiation_bc = read_records_file(folder, "line_radiation_bc.txt", out.problem);
    Eigen::MatrixXd const surf_radiation_bc =
        out.problem.empty() ? read_records_file(folder, "surf_radiation_bc.txt", out.problem) : Eigen::MatrixXd();
    if (!out.problem.empty()) return out;
    double const counts[2] = {general_entry(t.general, 9), general_entry(t.general, 10)};
    for (int k = 0; k < 2; ++k)
        if (!whole(counts[k]) || counts[k] < 0) {
            out.problem = "general.txt line " + std::to_string(10 + k) + ": radiation " + (k ? "face" : "edge") +
                          " count " + exact_text(counts[k]) + " is not a whole number of 0 or more";
            return out;
        }
    int const mine = dim == 2 ? 0 : 1, other = 1 - mine;
    Eigen::MatrixXd const& other_table = other == 0 ? line_radiation_bc : surf_radiation_bc;
    char const* const other_file = other == 0 ? "line_radiation_bc.txt" : "surf_radiation_bc.txt";
    if (counts[other] != 0 || !is_placeholder(other_table)) {
        out.problem = std::string(other_file) + ": radiation " + (other == 0 ? "edges" : "faces") + " on a " +
                      (dim == 2 ? "triangle" : "tetrahedron") + " mesh, whose boundary is made of " +
                      (dim == 2 ? "edges (line_radiation_bc.txt, general.txt line 10)"
                                : "faces (surf_radiation_bc.txt, general.txt line 11)");
        return out;
    }
    out.file = mine == 0 ? "line_radiation_bc.txt" : "surf_radiation_bc.txt";
    out.nodes_per_record = dim;
    auto const count = static_cast<Eigen::Index>(counts[mine]);
    Eigen::MatrixXd const& table = mine == 0 ? line_radiation_bc : surf_radiation_bc;
    if (count == 0) {
        if (!is_placeholder(table))
            out.problem = std::string(out.file) + " holds records, but general.txt line " + std::to_string(10 + mine) +
                          " announces none (a table without records holds the single value 0)";
        return out;
    }
    if (!(out.problem = read_unit(folder, out.kelvin_offset)).empty()) return out;
    out.problem = read_records(table, count, dim, t.coordinates.rows(), out);
    out.table = table;
    if (!out.problem.empty()) out.records.clear();
    return out;
}
