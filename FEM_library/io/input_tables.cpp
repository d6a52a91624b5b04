/*
 * Fills an input_tables by walking the registry, and turns the entries of general.txt into counts.
 * Failures are gathered in the result rather than stopping the walk, so later tables are still
 * read. Missing entries become 0 in general_entry, unrepresentable ones in to_count.
 */
#include "io/input_tables.h"

#include "input/radiation_records.h"
#include "io/input_table_registry.h"
#include "io/open_table_file.h"
#include "io/read_data.h"

#include <limits>
#include <utility>

namespace {

void read_table(std::string const& folder, char const* name, Eigen::MatrixXd& table, input_tables& t)
{
    std::string const path = folder + "/" + name;
    content_digest digest;
    bool digested = false;
    table_file_read read = read_table_file(path, &digest, &digested);
    table = std::move(read.table);
    // Only the first problem in registry order is kept, while `unopened` collects each file.
    if (!read.problem.empty() && t.problem.empty()) t.problem = path + ": " + read.problem;
    if (!read.unopened.empty()) t.unopened[name] = cannot_open(path, read.unopened);
    if (digested) t.digests[name] = digest;
}

}  // namespace

input_tables read_input_tables(std::string const& folder)
{
    input_tables t;
    for (input_table const& table : input_table_registry()) read_table(folder, table.file, t.*table.table, t);
    t.unit_problem = read_temperature_unit(folder, t.kelvin_offset);
    return t;
}

double general_entry(Eigen::MatrixXd const& general, int i)
{
    return general.rows() > i && general.cols() > 0 ? general(i, 0) : 0.0;
}

namespace {

int to_count(double value)
{
    // Truncation drops the fraction, so a value less than one beyond an int limit still fits:
    // 2147483647.9 gives 2147483647. NaN fails both comparisons and gives 0.
    bool const fits = value > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
                      value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0;
    return fits ? static_cast<int>(value) : 0;
}

}  // namespace

int counts_announced_at(Eigen::MatrixXd const& general, int i) { return to_count(general_entry(general, i)); }

announced_counts counts_announced_by(Eigen::MatrixXd const& general)
{
    // Entries 3 and 4 are added as doubles, so the sum cannot overflow an int before to_count
    // checks it.
    return {to_count(general_entry(general, 0)), to_count(general_entry(general, 1)),
            to_count(general_entry(general, 2)), to_count(general_entry(general, 3) + general_entry(general, 4)),
            to_count(general_entry(general, 5)), to_count(general_entry(general, 6)),
            to_count(general_entry(general, 7)), to_count(general_entry(general, 8))};
}
