// Prints the input table registry, one table a line, as scripts'
// poisson_results.INPUT_TABLES mirrors it: stem, role, count lines (comma
// separated), boundary dimension, node columns ("element" for an element's
// nodes), value columns.
#include "io/input_table_registry.h"
#include "mesh/boundary_role.h"
#include "mesh/element_kind.h"

#include <iostream>
#include <string>

int main()
{
    // The boundary roles by their own word; the others by these.
    char const* const roles[] = {"general", "mesh", "dirichlet"};
    element_kind const& triangle = element_kind_of_dimension(2);
    element_kind const& tetrahedron = element_kind_of_dimension(3);
    for (input_table const& t : input_table_registry()) {
        std::string const file = t.file;
        std::string lines;
        for (int i = 0; i < t.count_lines; ++i) lines += (i ? "," : "") + std::to_string(t.count_line + i);
        // An element's nodes differ from one kind to the other; a table's own
        // node columns do not.
        int const nodes = node_columns(t, triangle);
        bool const per_element = nodes != node_columns(t, tetrahedron) && t.boundary_dim == 0;
        std::cout << file.substr(0, file.size() - 4) << ' '
                  << (t.is_boundary() ? boundary_role_of(t).word : roles[static_cast<int>(t.role)]) << ' '
                  << (lines.empty() ? "-" : lines) << ' ' << t.boundary_dim << ' '
                  << (per_element ? std::string("element") : std::to_string(nodes)) << ' ' << t.value_columns << '\n';
    }
}
