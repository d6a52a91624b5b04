// One Dirichlet condition per node: order of first listing, last value,
// truncated ids, and one note naming the first disagreeing node and how many
// disagree.
#include "system/unique_dirichlet_conditions.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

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
        dirichlet_conditions const got = unique_dirichlet_conditions(c.table, 4);
        EXPECT_EQ(got.conditions, c.expected);
        EXPECT_EQ(got.disagreement, c.note);
    }
}

// The rule as an MPI rank applies it: each rank settles the listings of the
// nodes it owns, and the rank with the lowest disagreeing row words the
// warning with the count of all ranks. Any split of the nodes gives the
// whole table's warning.
TEST(UniqueDirichlet, SharesOfTheNodesMergeToTheWholeTablesWarning)
{
    Eigen::MatrixXd const table = rows({{2, 1}, {0, 5}, {3, 1}, {0, 5}, {3, 2}, {2, 7}, {0, 6}, {3, 2}});
    std::string const whole = unique_dirichlet_conditions(table, 4).disagreement;
    ASSERT_NE(whole, "");
    for (std::vector<int> const& owner : {std::vector<int>{0, 0, 0, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {0, 1, 2, 3}}) {
        std::vector<dirichlet_disagreements> found(4);
        std::vector<double> held(4, 0.0);
        for (int node = 0; node < 4; ++node) {
            // This node's listings in row order, as its owner sorts them.
            std::optional<dirichlet_condition> condition;
            for (Eigen::Index i = 0; i < table.rows(); ++i) {
                if (static_cast<int>(table(i, 0)) != node) continue;
                if (!condition)
                    condition.emplace(table(i, 1), static_cast<long long>(i));
                else
                    condition->relist(node, static_cast<long long>(i), table(i, 1),
                                      found[static_cast<std::size_t>(owner[static_cast<std::size_t>(node)])]);
            }
            if (condition) held[static_cast<std::size_t>(node)] = condition->value();
        }
        std::size_t total = 0;
        dirichlet_disagreements const* lowest = nullptr;
        for (dirichlet_disagreements const& share : found) {
            total += share.nodes;
            if (share.row >= 0 && (!lowest || share.row < lowest->row)) lowest = &share;
        }
        ASSERT_NE(lowest, nullptr);
        EXPECT_EQ(lowest->warning(total), whole);
        EXPECT_EQ(held, (std::vector<double>{6, 0, 7, 2}));
    }
}
