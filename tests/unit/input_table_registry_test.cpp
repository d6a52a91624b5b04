// The input table registry: each row names its own table, boundary rows
// take their node columns from the element kinds' facets, and a boundary
// role's heat out is what its kernel terms take out of the system, and its
// value rules refuse what cannot be a record.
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
            // A boundary table's count is a line of its own, named in messages.
            EXPECT_EQ(t.count_lines, 1);
            EXPECT_STRNE(t.count, "");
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
            EXPECT_NEAR(role.heat_out(c.values, measure, u, n, 0.0), taken, 1e-12 * (1.0 + std::fabs(taken)));
            EXPECT_EQ(role.anchors(c.values), c.anchors);
        }
}

TEST(BoundaryRole, RadiationTermsAreTheNodalRuleLossAndItsDerivative)
{
    // eps sigma (T^4 - T_inf^4) measure / n at each node, T = u + offset, in
    // kelvin and in degrees C; J diagonal 4 eps sigma T^3 measure / n; the
    // sign multiplies both; heat out sums the unsigned loss.
    double const sigma = 5.670374419e-8, eps = 0.8, measure = 1.5;
    for (double const offset : {0.0, 273.15})
        for (int dim : {2, 3})
            for (int sign : {1, -1}) {
                boundary_role const& role = boundary_role_of(boundary_table(table_role::radiation, dim));
                ASSERT_FALSE(role.linear());
                EXPECT_EQ(role.terms, nullptr);
                double const values[2] = {eps, 300.0 - offset};
                double const u[3] = {400.0 - offset, 350.0 - offset, 310.0 - offset};
                int const n = dim;
                double F[3], J[9], expected_out = 0.0;
                role.nonlinear_terms(values, measure, n, sign, offset, u, F, J);
                for (int i = 0; i < n; ++i) {
                    double const T = u[i] + offset;
                    double const loss = eps * sigma * (std::pow(T, 4) - std::pow(300.0, 4)) * measure / n;
                    expected_out += loss;
                    EXPECT_NEAR(F[i], sign * loss, 1e-12 * std::fabs(loss));
                    for (int j = 0; j < n; ++j) {
                        double const slope = i == j ? sign * 4.0 * eps * sigma * T * T * T * measure / n : 0.0;
                        EXPECT_NEAR(J[i * n + j], slope, 1e-12 * std::fabs(slope) + 1e-300);
                    }
                }
                EXPECT_NEAR(role.heat_out(values, measure, u, n, offset), expected_out, 1e-12 * expected_out);
                EXPECT_FALSE(role.anchors(values));
            }
}

TEST(BoundaryRole, ValueRulesRefuseWhatNoRecordCanHold)
{
    double const nan = std::nan(""), inf = INFINITY;
    struct value_case {
        table_role role;
        double values[2];
        double kelvin_offset;
        char const* refusal;  // a part of the line, or "" for accepted values
    };
    value_case const cases[] = {
        {table_role::flux, {-1e300, 0.0}, 0.0, ""},
        {table_role::convection, {0.0, -40.0}, 0.0, ""},
        {table_role::convection, {-0.5, 20.0}, 0.0, "film coefficient h -0.5 is negative"},
        {table_role::convection, {nan, 20.0}, 0.0, "film coefficient h nan is not a finite number"},
        {table_role::convection, {1.0, inf}, 0.0, "ambient value inf is not a finite number"},
        {table_role::radiation, {0.0, 0.0}, 0.0, ""},
        {table_role::radiation, {1.0, -273.15}, 273.15, ""},
        {table_role::radiation, {1.5, 20.0}, 273.15, "emissivity 1.5 is not between 0 and 1"},
        {table_role::radiation, {-0.1, 20.0}, 273.15, "emissivity -0.1 is not between 0 and 1"},
        {table_role::radiation, {nan, 20.0}, 273.15, "emissivity nan is not between 0 and 1"},
        {table_role::radiation, {0.5, inf}, 273.15, "u_inf inf is not finite"},
        {table_role::radiation, {0.5, nan}, 0.0, "u_inf nan is not finite"},
        {table_role::radiation, {0.5, -300.0}, 273.15, "u_inf -300 is below absolute zero"},
        {table_role::radiation, {0.5, -1.0}, 0.0, "u_inf -1 is below absolute zero"},
    };
    for (value_case const& c : cases) {
        input_table const& t = boundary_table(c.role, 2);
        std::string const line = boundary_role_of(t).value_problem(t.file, 4, c.values, c.kelvin_offset);
        SCOPED_TRACE(std::string(t.file) + ": " + line);
        if (*c.refusal == '\0') {
            EXPECT_EQ(line, "");
        } else {
            EXPECT_EQ(line.rfind(std::string(t.file) + " line 5: ", 0), 0u);
            EXPECT_NE(line.find(c.refusal), std::string::npos);
        }
    }
}
