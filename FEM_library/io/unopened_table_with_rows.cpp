// Which unopened table matters: one the folder announces records for.
#include "io/unopened_table_with_rows.h"

#include "io/input_tables.h"

std::string unopened_table_with_rows(Eigen::MatrixXd const& g, std::map<std::string, std::string> const& unopened)
{
    if (unopened.empty() || g.rows() < 7 || g.cols() < 1) return "";
    struct expected {
        char const* file;
        double rows;
    };
    for (expected const& e :
         {expected{"coordinates.txt", g(1, 0)}, expected{"connectivity.txt", g(2, 0)},
          expected{"dirichlet_bc.txt", g(3, 0) + g(4, 0)}, expected{"material.txt", g(2, 0)},
          expected{"source.txt", g(2, 0)}, expected{"line_neumann_bc.txt", g(5, 0)},
          expected{"surf_neumann_bc.txt", g(6, 0)}, expected{"line_robin_bc.txt", general_entry(g, 7)},
          expected{"surf_robin_bc.txt", general_entry(g, 8)}}) {
        auto const found = unopened.find(e.file);
        if (found != unopened.end() && e.rows >= 1.0) return found->second;
    }
    return "";
}
