// One run of a table's lines parsed on its own, as each MPI rank parses its
// byte range: the same values and reasons as the whole-file reader, and the
// facts about the run that combining the ranks' runs relies on.
#include "io/parse_table.h"
#include "io/parse_table_slice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The default treats the text as the start of a file; the table of runs below passes false, where
// a leading byte-order mark is refused as a word.
table_text_slice slice_of(std::string const& text, bool at_file_start = true)
{
    return parse_table_slice(text.data(), text.size(), at_file_start);
}

}  // namespace

TEST(TableSliceParsing, WholeTextGivesTheWholeFileReadersValuesAndReason)
{
    // The whole-file reader supplies the expected result for each text, so a new case needs only
    // its text.
    for (std::string const text :
         {"1 2 3\n4 5 6\n", "\xEF\xBB\xBF 1\t2\r\n3 4\r\n\r\n", "1e-400 -0 7", "1 2\n\n3 4\n", "1 2\n3 4 5\n",
          "  \n1 2\n", "1 2\n3 1.5x\n", "1 1e400\n", "\n\n1 x\n", "1 2\r3 4\r"}) {
        SCOPED_TRACE(text);
        Eigen::MatrixXd table;
        std::string const problem = parse_table(text.data(), text.size(), table);
        bool const ok = problem.empty();
        table_text_slice const s = slice_of(text);
        // Compared before the continue, so refused texts are checked for the same reason, and an
        // accepted text must give an empty one.
        EXPECT_EQ(table_text_problem(s.fault), problem);
        if (!ok) continue;
        // These stop the test on a mismatch because the loops below index the slice's values by
        // the table's shape.
        ASSERT_EQ(s.rows, table.rows());
        ASSERT_EQ(s.columns, table.cols());
        // The slice stores its values row by row: with 3 columns, row 1 and column 2 lie at 1 * 3
        // + 2 = 5.
        for (Eigen::Index r = 0; r < table.rows(); ++r)
            for (Eigen::Index k = 0; k < table.cols(); ++k)
                EXPECT_EQ(s.values[static_cast<std::size_t>(r * s.columns + k)], table(r, k));
    }
}

TEST(TableSliceParsing, ReportsWhereValuesAndBlankLinesLieAndTheFirstFault)
{
    struct run_case {
        char const* name;
        std::string text;
        // Line numbers count from 1 within the run, and 0 means that no such line was met: an
        // empty run has 0 for both.
        long long lines, rows, columns, first_values_line, first_blank_line;
        table_text_fault::kind_t fault;
        long long fault_line;
    };
    using f = table_text_fault;
    std::vector<run_case> const cases = {
        {"values only, unterminated", "1 2\r\n3 4", 2, 2, 2, 1, 0, f::none, 0},
        {"trailing blank lines end the run", "1 2\n3 4\n\n \r\n", 4, 2, 2, 1, 3, f::none, 0},
        {"only blank lines", " \n\n", 2, 0, 0, 0, 1, f::none, 0},
        {"empty run", "", 0, 0, 0, 0, 0, f::none, 0},
        {"leading blank lines: met on the first values line", "\n \n1 2\n", 3, 0, 0, 3, 1, f::blank_line, 3},
        {"a bad word comes before the blank line rule", "\n1 x\n", 2, 0, 0, 2, 1, f::not_a_number, 2},
        {"rows are judged against the run's first row", "1 2 3\n4 5\n", 2, 1, 3, 1, 0, f::column_count, 2},
        {"lines ended by CR alone", "1 2\n3 4\r5 6\r", 2, 1, 2, 1, 0, f::carriage_return, 2},
        {"a run after the first cannot start with a byte-order mark",
         "\xEF\xBB\xBF"
         "1\n",
         1, 0, 0, 1, 0, f::not_a_number, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        table_text_slice const s = slice_of(c.text, false);
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.columns, c.columns);
        EXPECT_EQ(s.first_values_line, c.first_values_line);
        EXPECT_EQ(s.first_blank_line, c.first_blank_line);
        EXPECT_EQ(s.fault.kind, c.fault);
        EXPECT_EQ(s.fault.line, c.fault_line);
        // Must hold for runs with a fault too: "1 2 3\n4 5\n" keeps the 3 values of its one whole
        // row and none of the short second row.
        EXPECT_EQ(s.values.size(), static_cast<std::size_t>(s.rows * s.columns));
    }
}

TEST(TableSliceParsing, FaultsAreOrderedAsOnePassMeetsThem)
{
    auto fault = [](table_text_fault::kind_t kind, long long line) {
        table_text_fault f;
        f.kind = kind;
        f.line = line;
        return f;
    };
    using f = table_text_fault;
    // On one line: a bad word stops the line, then the blank line rule, then the row length.
    EXPECT_LT(fault(f::not_a_number, 5).order(), fault(f::blank_line, 5).order());
    // Both kinds stop at a word, so neither goes before the other on the same line.
    EXPECT_EQ(fault(f::too_large, 5).order(), fault(f::not_a_number, 5).order());
    EXPECT_LT(fault(f::blank_line, 5).order(), fault(f::column_count, 5).order());
    EXPECT_LT(fault(f::column_count, 5).order(), fault(f::not_a_number, 6).order());
}
