// Mesh nodes are plain values: copies own their coordinates.
#include "mesh/node_class.h"
#include "test_support.h"

#include <gtest/gtest.h>

// Checks that a node's id, coordinates and stored solution survive copying, and that later changes
// to the copy leave the original alone.
TEST(Node, CopyHasIndependentCoordinates)
{
    node_class original;
    original.set_id(3);
    original.set_coordinates(vec({1, 2}));
    original.store_solution(0.25);
    node_class copy = original;
    EXPECT_EQ(copy.get_id(), 3);
    EXPECT_EQ(copy.get_solution(), 0.25);
    EXPECT_EQ(copy.get_coordinates(), vec({1, 2}));
    copy.set_coordinates(vec({7, 8, 9}));
    copy.store_solution(-1);
    EXPECT_EQ(original.get_coordinates(), vec({1, 2}));
    EXPECT_EQ(original.get_solution(), 0.25);
}

TEST(Node, SetCoordinatesReplacesTheWholeVector)
{
    node_class node;
    EXPECT_EQ(node.get_coordinates().size(), 0);
    node.set_coordinates(vec({1, 2, 3}));
    // The shorter vector must leave no trace of the old third entry: the size goes from 0 to 3 to
    // 2.
    node.set_coordinates(vec({4, 5}));
    EXPECT_EQ(node.get_coordinates(), vec({4, 5}));
}
