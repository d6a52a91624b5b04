// The consistency rules between the eight tables: row counts against the
// counts of general.txt, the single-0 placeholder of the Neumann tables, and
// the reason given for the first rule that fails.
#include "input/check_data.h"
#include "input/explain_check_failure.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using tables = input_tables;

// Starting point of the cases: 4 nodes, 2 elements, two Dirichlet rows and no surface records. The
// sizes written into the changes below count on these numbers, so a different square would turn
// passing cases into failing ones.
tables consistent_square() { return square_tables(); }

// Hands over the eight tables only; the convection tables that input_tables also holds take no
// part in these rules.
bool passes(tables const& t)
{
    return check_data(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material, t.source, t.line_neumann_bc,
                      t.surf_neumann_bc);
}

// Takes the same tables in the same order as passes(), so that verdict and explanation can be
// compared for one state. An empty string means that no rule failed.
std::string reason(tables const& t)
{
    return explain_check_failure(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material, t.source,
                                 t.line_neumann_bc, t.surf_neumann_bc);
}

// One edit to a consistent set of tables and the verdict expected after it. Since the edit starts
// from tables that pass, a failure can be put down to that edit alone.
struct rule_case {
    char const* name;
    std::function<void(tables&)> change;
    bool holds;
    // Searched for as a substring, so it can also carry a line number, or just the word
    // "singular". Passing cases leave it "" and it is not read for them.
    char const* named_file;  // the table a failing reason names
};

// Comparisons such as NaN < 0 are false, so a count rule that only rejects what is too small would
// let this value through.
double const nan = std::numeric_limits<double>::quiet_NaN();

std::vector<rule_case> const rule_cases = {
    {"consistent tables", [](tables&) {}, true, ""},
    {"node count written as 4.0", [](tables& t) { t.general(1, 0) = 4.0; }, true, ""},
    {"node count 4.5 is not a count", [](tables& t) { t.general(1, 0) = 4.5; }, false, "general.txt line 2"},
    {"node count NaN is not a count", [](tables& t) { t.general(1, 0) = nan; }, false, "general.txt line 2"},
    {"element type 5.9 is not a type code", [](tables& t) { t.general(0, 0) = 5.9; }, false, "general.txt line 1"},
    {"negative line record count", [](tables& t) { t.general(5, 0) = -1; }, false, "general.txt line 6"},
    {"surface record count 0.5", [](tables& t) { t.general(6, 0) = 0.5; }, false, "general.txt line 7"},
    {"one coordinate row too many",
     [](tables& t) {
         t.coordinates = rows({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 2}});
     },
     false, "coordinates.txt"},
    {"element count 2.5 is not a count", [](tables& t) { t.general(2, 0) = 2.5; }, false, "general.txt line 3"},
    {"Dirichlet entries 2 and 3 match five rows",
     [](tables& t) {
         // 2 + 3 = 5 matches the five rows. Node 0 is listed twice among them, so the rule counts
         // rows and not distinct nodes.
         t.general(3, 0) = 2;
         t.general(4, 0) = 3;
         t.dirichlet_bc = rows({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 0}});
     },
     true, ""},
    {"Dirichlet entries 1.5 and 0.5 are not counts, though they sum to the two rows",
     [](tables& t) {
         t.general(3, 0) = 1.5;
         t.general(4, 0) = 0.5;
     },
     false, "general.txt line 4"},
    {"Dirichlet entries 2 and 0 against two rows", [](tables& t) { t.general(3, 0) = 2, t.general(4, 0) = 0; }, true,
     ""},
    {"Dirichlet entries summing to 3 against two rows", [](tables& t) { t.general(4, 0) = 2; }, false,
     "dirichlet_bc.txt"},
    {"Dirichlet entries summing to 0 never match", [](tables& t) { t.general(3, 0) = 0, t.general(4, 0) = 0; }, false,
     "dirichlet_bc.txt"},
    {"no Dirichlet condition at all is a singular system",
     [](tables& t) { t.general(3, 0) = 0, t.general(4, 0) = 0, t.dirichlet_bc = rows({{0}}); }, false, "singular"},
    {"material one row short", [](tables& t) { t.material = rows({{1}}); }, false, "material.txt"},
    {"source one row too many",
     [](tables& t) {
         t.source = rows({{0}, {0}, {0}});
     },
     false, "source.txt"},
    {"no line records: single 0 placeholder",
     [](tables& t) {
         // The placeholder is itself one row, so a plain comparison of 1 row with count 0 would
         // reject it; it needs its own exception.
         t.general(5, 0) = 0;
         t.line_neumann_bc = rows({{0}});
     },
     true, ""},
    {"line table of announced rows passes whatever its first value",
     [](tables& t) {
         // Three rows for a count of 3. Node 7 does not exist in a square of 4 nodes, yet the
         // tables pass: this check compares sizes and leaves node ids alone.
         t.general(5, 0) = 3;
         t.line_neumann_bc = rows({{7, 1, 1}, {1, 2, 1}, {2, 3, 1}});
     },
     true, ""},
    {"line table of 1 row starting with 7 against count 0",
     [](tables& t) {
         // One row and one column like the placeholder, but the value is not 0, so the exception
         // must look at the value too.
         t.general(5, 0) = 0;
         t.line_neumann_bc = rows({{7}});
     },
     false, "line_neumann_bc.txt"},
    {"line table of fewer rows than announced, first value 0",
     [](tables& t) {
         // A leading 0 is also a valid node id. It must not make this row pass for the placeholder
         // and hide that 1 row is present where 2 are announced.
         t.general(5, 0) = 2;
         t.line_neumann_bc = rows({{0, 1, 1}});
     },
     false, "line_neumann_bc.txt"},
    {"real line records against count 0, first node 0 (would be dropped)",
     [](tables& t) {
         t.general(5, 0) = 0;
         t.line_neumann_bc = rows({{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}});
     },
     false, "line_neumann_bc.txt"},
    {"one real line record against count 0, first node 0",
     [](tables& t) {
         // Differs from the placeholder only in its three columns: one row, first value 0. The
         // exception therefore has to test the column count as well.
         t.general(5, 0) = 0;
         t.line_neumann_bc = rows({{0, 1, 1}});
     },
     false, "line_neumann_bc.txt"},
    {"surface table of fewer rows than announced, first value 0",
     [](tables& t) {
         t.general(6, 0) = 3;
         t.surf_neumann_bc = rows({{0, 1, 3, 1}});
     },
     false, "surf_neumann_bc.txt"},
    {"surface table of announced rows passes whatever its first value",
     [](tables& t) {
         t.general(6, 0) = 1;
         t.surf_neumann_bc = rows({{2, 1, 3, 4}});
     },
     true, ""},
    {"surface table of 1 row starting with 2 against count 0", [](tables& t) { t.surf_neumann_bc = rows({{2}}); },
     false, "surf_neumann_bc.txt"},
    {"general.txt of twelve lines uses the first eleven (no convection or radiation records)",
     [](tables& t) {
         t.general = rows({{5}, {4}, {2}, {1}, {1}, {1}, {0}, {0}, {0}, {0}, {0}, {99}});
     },
     true, ""},
    {"general.txt of six lines fails",
     [](tables& t) {
         t.general = rows({{5}, {4}, {2}, {1}, {1}, {1}});
     },
     false, "general.txt"},
    {"general.txt of one line (missing file) fails", [](tables& t) { t.general = Eigen::MatrixXd::Zero(1, 1); }, false,
     "general.txt"},
};

}  // namespace

TEST(ConsistencyCheck, RuleTable)
{
    for (auto const& c : rule_cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no edit carries over and the order of the table does not
        // matter.
        tables t = consistent_square();
        c.change(t);
        EXPECT_EQ(passes(t), c.holds);
        std::string const why = reason(t);
        // The two functions must agree in both directions: a reason for tables that pass is as
        // much an error as a failure without one.
        EXPECT_EQ(why.empty(), c.holds) << why;
        if (!c.holds) {
            EXPECT_NE(why.find(c.named_file), std::string::npos) << why;
            EXPECT_EQ(why.find('\n'), std::string::npos) << "one line: " << why;
        }
    }
}

TEST(ConsistencyCheck, FirstFailingRuleIsTheOneExplained)
{
    tables t = consistent_square();
    t.general(1, 0) = 9;              // rule 1 fails
    t.line_neumann_bc = rows({{7}});  // and so does rule 6
    EXPECT_FALSE(passes(t));
    std::string const why = reason(t);
    EXPECT_NE(why.find("coordinates.txt"), std::string::npos) << why;
    EXPECT_EQ(why.find("line_neumann_bc.txt"), std::string::npos) << why;
}

TEST(ConsistencyCheck, ReasonStatesTheComparedNumbers)
{
    tables t = consistent_square();
    // Gives 7 announced nodes against 4 coordinate rows; both numbers must appear, so that the
    // user sees which two values disagree.
    t.general(1, 0) = 7;
    std::string const why = reason(t);
    EXPECT_NE(why.find('7'), std::string::npos) << why;
    EXPECT_NE(why.find('4'), std::string::npos) << why;
}

TEST(ConsistencyCheck, ReasonsCountRowsAsTheFilesHoldThem)
{
    struct wording_case {
        char const* name;
        std::function<void(tables&)> change;
        char const* reason;
    };
    // An empty file reads as the single 0; a count beyond 2^53 is quoted with
    // the digits its double holds (the file's 9223372036854775807 reads as 2^63).
    std::vector<wording_case> const cases = {
        {"empty general.txt", [](tables& t) { t.general = rows({{0}}); },
         "general.txt is empty (or holds only 0), but needs at least 7 lines"},
        {"general.txt of one line", [](tables& t) { t.general = rows({{5}}); },
         "general.txt has 1 line, but needs at least 7"},
        {"empty coordinates.txt", [](tables& t) { t.coordinates = rows({{0}}); },
         "coordinates.txt is empty (or holds only the 0 of a table without rows), but general.txt announces 4 nodes "
         "(entry 1)"},
        {"one material row", [](tables& t) { t.material = rows({{1}}); },
         "material.txt has 1 row, but general.txt announces 2 elements (entry 2)"},
        {"empty Neumann table against a count",
         [](tables& t) {
             // With a count of 0 the single 0 would be accepted as the placeholder; announcing 2
             // records makes the same table a failure.
             t.general(5, 0) = 2;
             t.line_neumann_bc = rows({{0}});
         },
         "line_neumann_bc.txt is empty (or holds only the 0 of a table without rows), but general.txt line 6 "
         "announces 2 records"},
        {"the largest 64-bit count", [](tables& t) { t.general(1, 0) = 9223372036854775807.0; },
         "coordinates.txt has 4 rows, but general.txt announces 9.223372036854776e+18 nodes (entry 1)"},
    };
    for (wording_case const& c : cases) {
        SCOPED_TRACE(c.name);
        tables t = consistent_square();
        c.change(t);
        EXPECT_EQ(reason(t), c.reason);
    }
}

TEST(ConsistencyCheck, WritesNothing)
{
    // Both captures must be in place before the check runs, or output written earlier would be
    // missed.
    cout_capture out;
    testing::internal::CaptureStderr();
    tables t = consistent_square();
    // Announces 3 elements where the tables hold 2, so it is the failing path, the one with
    // something to report, that has to stay silent.
    t.general(2, 0) = 3;
    EXPECT_FALSE(passes(t));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.text(), "");
}
