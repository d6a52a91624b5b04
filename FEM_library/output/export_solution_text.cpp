// solution.txt; see export_solution_text.h.
#include "output/export_solution_text.h"

#include "io/buffered_file.h"
#include "io/result_file_replacement.h"
#include "io/solution_text.h"

std::string export_solution_text(std::vector<node_class> const& nodes, std::string const& folder)
{
    // The values come from the nodes themselves, so the solution must be stored there before this
    // call. The outcome of write_result_file is returned unchanged.
    return write_result_file(folder, "solution.txt", [&](buffered_file& out) {
        for (node_class const& node : nodes) {
            solution_append_value(out.text(), node.get_solution());
            out.settle();
        }
    });
}
