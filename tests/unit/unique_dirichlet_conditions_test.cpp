// One Dirichlet condition per node: order of first listing, last value,
// truncated ids, and one note naming the first disagreeing node and how many
// disagree.
#include "system/unique_dirichlet_conditions.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(UniqueDirichlet, OneConditionPerNodeInOrderOfFirstListingWithTheLastValue)
{
    using conditions = std::vector<std::pair<int, double>>;
    struct listing_case {
        char const* name;
        Eigen::MatrixXd table;
        conditions expected;
        char const* note;  // what the disagreement note must hold ("" for no note)
    };
    std::vector<listing_case> const cases = {
        {"distinct nodes keep the table order", rows({{3, 1}, {0, 2}, {2, 3}}), {{3, 1}, {0, 2}, {2, 3}}, ""},
        {"repeat with the same value", rows({{1, 4}, {1, 4}}), {{1, 4}}, ""},
        {"last value holds",
         rows({{1, 4}, {2, 0}, {1, 6}}),
         {{1, 6}, {2, 0}},
         "dirichlet_bc.txt: node 1 is listed on lines 1 and 3 with different values (4, 6); the last listing holds"},
        {"one note however many nodes disagree",
         rows({{1, 4}, {1, 5}, {1, 6}, {2, 1}, {2, 2}}),
         {{1, 6}, {2, 2}},
         "dirichlet_bc.txt: node 1 is listed on lines 1 and 2 with different values (4, 5); the last listing holds "
         "(2 nodes with different values in all)"},
        {"ids truncate toward zero", rows({{2.9, 1}, {-0.5, 2}, {2, 1}}), {{2, 1}, {0, 2}}, ""},
        {"extra columns are ignored", rows({{0, 1, 99}}), {{0, 1}}, ""},
        {"no rows", Eigen::MatrixXd(0, 2), {}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string note;
        conditions const got = unique_dirichlet_conditions(c.table, 4, note);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(note, c.note);
    }
}
