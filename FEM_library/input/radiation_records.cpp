// Radiation records; see radiation_records.h.
#include "input/radiation_records.h"

#include "io/exact_text.h"
#include "io/read_data.h"

#include <cmath>
#include <sys/stat.h>

// On every failure offset keeps its old value, so the returned text must be checked before offset
// is used.
std::string read_temperature_unit(std::string const& folder, double& offset)
{
    std::string const path = folder + "/temperature_unit.txt";
    struct stat status {};
    // A failed stat gets its own message, which tells how to write the file; later failures carry
    // the reader's reason instead.
    if (::stat(path.c_str(), &status) != 0)
        return path + ": missing; radiation needs the temperature unit (0: u in K, 273.15: u in degrees C; "
                      "poisson-prep --temperature-unit K|C writes it)";
    table_file_read const read = read_table_file(path);
    if (!read.unopened.empty()) return path + ": cannot open: " + read.unopened;
    if (!read.problem.empty()) return path + ": " + read.problem;
    // The size tests come first so that an empty table is refused before table(0, 0) is read.
    if (read.table.rows() != 1 || read.table.cols() != 1 || (read.table(0, 0) != 0.0 && read.table(0, 0) != 273.15))
        return path + ": expected the single value 0 (u in K) or 273.15 (u in degrees C)";
    offset = read.table(0, 0);
    return "";
}

std::string radiation_value_problem(char const* file, long long row, double eps, double ambient, double kelvin_offset)
{
    std::string const at = std::string(file) + " line " + std::to_string(row + 1) + ": ";
    // The negated range also refuses NaN, which fails both comparisons.
    if (!(eps >= 0.0 && eps <= 1.0)) return at + "emissivity " + exact_text(eps) + " is not between 0 and 1";
    if (!std::isfinite(ambient)) return at + "u_inf " + exact_text(ambient) + " is not finite";
    // With offset 273.15, an ambient of -300 gives -26.85 K and is refused, while -273.15 gives 0
    // and passes.
    if (ambient + kelvin_offset < 0.0)
        return at + "u_inf " + exact_text(ambient) + " is below absolute zero (" + exact_text(ambient + kelvin_offset) +
               " K)";
    return "";
}

std::vector<radiation_record> radiation_records_of(Eigen::MatrixXd const& table, long long count, int nodes)
{
    std::vector<radiation_record> records;
    records.reserve(static_cast<std::size_t>(count));
    for (Eigen::Index r = 0; r < count; ++r) {
        // Values follow the node ids: for an edge, emissivity is column 2 and u_inf column 3. An
        // edge leaves ids[2] at 0, itself a valid node id, so only the first nodes entries count.
        radiation_record record{{0, 0, 0}, table(r, nodes), table(r, nodes + 1), static_cast<int>(r)};
        for (int k = 0; k < nodes; ++k) record.ids[k] = static_cast<Eigen::Index>(table(r, k));
        records.push_back(record);
    }
    return records;
}
