// Building nodes, Neumann records and elements from the tables: element e
// takes row e of material and source, records take their nodes' coordinates.
#include "mesh/element_tri_lin_class.h"
#include "mesh/line_neumann_bc_class.h"
#include "mesh/populate_mesh.h"
#include "test_support.h"

#include <gtest/gtest.h>

// Fills a node array from a coordinate table, then builds elements or edge records that look their
// corners up in it, so the nodes come first. Results are compared exactly, with a separately
// computed element or with hand-worked loads.
TEST(MeshPopulation, ElementsTakeTheirRowsAndTheirNodesCoordinates)
{
    input_tables t;
    t.general = rows({{5}, {4}, {2}, {1}, {0}, {0}, {0}});
    t.coordinates = rows({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    t.connectivity = rows({{0, 1, 2}, {0, 2, 3}});
    t.material = rows({{1}, {3}});
    t.source = rows({{2}, {-4}});
    std::vector<node_class> nodes(4);
    populate_nodes(nodes, t.coordinates);
    element_tri_lin_class first, second;
    std::vector<general_element_class*> elements{&first, &second};
    populate_elements(elements, t, nodes);
    for (auto* element : elements) element->compute_local_K_and_f();

    // Element 1 uses nodes 0, 2, 3 and row 1 of both tables, hence 3 and -4; row 0 would give 1
    // and 2.
    auto const expected_second = computed_element(rows({{0, 0}, {1, 1}, {0, 1}}), vec({0, 2, 3}), 3.0, -4.0);
    EXPECT_EQ(second.get_local_conectivity(), vec({0, 2, 3}));
    EXPECT_EQ(second.get_local_K(), expected_second->get_local_K());
    EXPECT_EQ(second.get_local_f(), expected_second->get_local_f());
    EXPECT_EQ(nodes[2].get_id(), 2);
    EXPECT_EQ(nodes[2].get_coordinates(), vec({1, 1}));
}

TEST(MeshPopulation, LineRecordsIn3DAreMeasuredInXY)
{
    std::vector<node_class> nodes(3);
    populate_nodes(nodes, rows({{0, 0, 0}, {3, 4, 12}, {0, 0, 7}}));
    std::vector<line_neumann_bc_class> records(2);
    // Nodes 0 and 1 lie 5 apart in x-y (13 in 3D), so value 2 gives 2 * 5 / 2 = 5 per node; nodes
    // 0 and 2 differ only in z and give 0.
    populate_records(records, rows({{0, 1, 2}, {0, 2, 2}}), 2, 2, 3, nodes, 1);
    EXPECT_EQ(records[0].get_nodes(), rows({{0, 1}}));
    EXPECT_EQ(records[0].get_nodal_contribution(), rows({{5, 5}}));
    EXPECT_EQ(records[1].get_nodal_contribution(), rows({{0, 0}}));
}
