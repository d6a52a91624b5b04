// One Dirichlet condition per node: order of first listing, last value,
// truncated ids, and one note on standard error per disagreeing node.
#include "test_support.h"
#include "unique_dirichlet_conditions.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(UniqueDirichlet, OneConditionPerNodeInOrderOfFirstListingWithTheLastValue)
{
    using conditions = std::vector<std::pair<int, double>>;
    struct listing_case {
        char const* name;
        Eigen::MatrixXd table;
        conditions expected;
        int notes;  // lines on standard error
    };
    std::vector<listing_case> const cases = {
        {"distinct nodes keep the table order", rows({{3, 1}, {0, 2}, {2, 3}}), {{3, 1}, {0, 2}, {2, 3}}, 0},
        {"repeat with the same value", rows({{1, 4}, {1, 4}}), {{1, 4}}, 0},
        {"last value holds", rows({{1, 4}, {2, 0}, {1, 6}}), {{1, 6}, {2, 0}}, 1},
        {"one note per node however often", rows({{1, 4}, {1, 5}, {1, 6}, {2, 1}, {2, 2}}), {{1, 6}, {2, 2}}, 2},
        {"ids truncate toward zero", rows({{2.9, 1}, {-0.5, 2}, {2, 1}}), {{2, 1}, {0, 2}}, 0},
        {"extra columns are ignored", rows({{0, 1, 99}}), {{0, 1}}, 0},
        {"no rows", Eigen::MatrixXd(0, 2), {}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        conditions const got = unique_dirichlet_conditions(c.table, 4);
        std::string const notes = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), c.notes) << notes;
    }
}
