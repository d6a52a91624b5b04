// The input table registry: each row names its own table, boundary rows
// take their node columns from the element kinds' facets, and a boundary
// role's heat out is what its kernel terms take out of the system.
#include "input/input_shapes.h"
#include "io/input_table_registry.h"
#include "mesh/boundary_role.h"
#include "mesh/element_kind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

TEST(InputTableRegistry, EachRowHasItsOwnFileFieldAndCountLines)
{
    std::set<std::string> files;
    input_tables tables;
    std::set<Eigen::MatrixXd const*> fields;  // each row's field of one input_tables
    std::set<int> count_lines;
    for (input_table const& t : input_table_registry()) {
        SCOPED_TRACE(t.file);
        EXPECT_TRUE(files.insert(t.file).second);
        EXPECT_TRUE(fields.insert(&(tables.*t.table)).second);
        EXPECT_EQ(input_table_named(t.file), &t);
        input_shapes shapes;
        EXPECT_EQ(shape_field(shapes, t) == nullptr, t.role == table_role::general);
        if (t.is_boundary()) {
            EXPECT_EQ(boundary_role_of(t).role, t.role);
            EXPECT_EQ(&boundary_table(t.role, t.boundary_dim), &t);
            // A boundary table's count is a line of its own.
            EXPECT_EQ(t.count_lines, 1);
            EXPECT_TRUE(count_lines.insert(t.count_line).second) << "general.txt line " << t.count_line + 1;
        }
    }
    EXPECT_EQ(input_table_named("results.vtk"), nullptr);
}

TEST(InputTableRegistry, BoundaryNodeColumnsAreTheFacetNodesOfTheirMeshes)
{
    for (input_table const& t : input_table_registry()) {
        if (!t.is_boundary()) continue;
        SCOPED_TRACE(t.file);
        element_kind const& own = element_kind_of_dimension(t.boundary_dim);
        EXPECT_EQ(facet_nodes(t), own.nodes_per_facet);
        EXPECT_EQ(facet_nodes(t), t.boundary_dim);  // an edge's 2 nodes, a triangle face's 3
        for (element_kind const& mesh : element_kinds()) {
            if (mesh.dim == t.boundary_dim) {
                EXPECT_EQ(node_columns(t, mesh), mesh.nodes_per_facet);
            }
        }
    }
    input_table const& connectivity = *input_table_named("connectivity.txt");
    for (element_kind const& mesh : element_kinds())
        EXPECT_EQ(node_columns(connectivity, mesh), mesh.nodes_per_element) << mesh.name;
}

TEST(BoundaryRole, HeatOutIsWhatTheTermsTakeOutOfTheSystem)
{
    // The heat a record takes out for nodal values u is sum_j (M u - f)_j:
    // its matrix times u less its load, added up over its nodes.
    struct role_case {
        table_role role;
        double values[2];
        bool anchors;
    };
    role_case const cases[] = {{table_role::flux, {2.5, 0.0}, false},
                               {table_role::convection, {0.75, 20.0}, true},
                               {table_role::convection, {0.0, 20.0}, false}};
    double const u[3] = {3.0, -1.0, 7.5};
    for (role_case const& c : cases)
        for (int dim : {2, 3}) {
            input_table const& t = boundary_table(c.role, dim);
            SCOPED_TRACE(std::string(t.file) + ", first value " + std::to_string(c.values[0]));
            boundary_role const& role = boundary_role_of(t);
            int const n = facet_nodes(t);
            double const measure = 1.75;
            double matrix[9] = {}, load[3] = {};
            role.terms(c.values, measure, n, matrix, load);
            double taken = 0.0;
            for (int j = 0; j < n; ++j) {
                for (int k = 0; k < n && role.has_matrix; ++k) taken += matrix[j * n + k] * u[k];
                taken -= load[j];
            }
            EXPECT_NEAR(role.heat_out(c.values, measure, u, n), taken, 1e-12 * (1.0 + std::fabs(taken)));
            EXPECT_EQ(role.anchors(c.values), c.anchors);
        }
}
