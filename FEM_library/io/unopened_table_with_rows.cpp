// Which unopened table matters: one the folder announces records for.
#include "io/unopened_table_with_rows.h"

#include "io/input_table_registry.h"
#include "io/input_tables.h"

std::string unopened_table_with_rows(Eigen::MatrixXd const& g, std::map<std::string, std::string> const& unopened)
{
    if (unopened.empty() || g.rows() < 7 || g.cols() < 1) return "";
    for (input_table const& t : input_table_registry()) {
        double rows = 0.0;
        // A table's rows may be announced over several consecutive entries: 3 and 2 make 5 rows.
        for (int i = 0; i < t.count_lines; ++i) rows += general_entry(g, t.count_line + i);
        auto const found = unopened.find(t.file);
        // Tables announcing no rows are passed over, as their placeholder does no harm; the first
        // match in registry order gives the reason.
        if (t.count_lines > 0 && found != unopened.end() && rows >= 1.0) return found->second;
    }
    return "";
}
