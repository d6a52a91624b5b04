// The console element report: boxed matrices with code page 437 frame
// bytes, seven-character columns with four decimals, and the stream left at
// precision 4 in fixed notation.
#include "io/print_matrix.h"
#include "mesh/general_element_class.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

// Each frame byte has its own literal, because a hex escape takes in every hex digit that follows
// it in the same literal.
std::string const top_left = "\xDA", top_right = "\xBF", side = "\xB3", bottom_left = "\xC0", bottom_right = "\xD9";

// count must not be negative: the cast would turn it into a huge size and the string constructor
// would throw.
std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }
// Each column is 7 characters wide with two blanks between neighbours, so c columns take 7c + 2(c
// - 1) = 9c - 2 characters: 7 for one column, 25 for three.
std::string top(int columns) { return top_left + blanks(9 * columns - 2) + top_right + "\n"; }
std::string bottom(int columns) { return bottom_left + blanks(9 * columns - 2) + bottom_right + "\n"; }
// The entries go in unpadded, so the caller must spell out every blank, and an entry that outgrows
// its column shows as a wider row.
std::string row(std::string const& entries) { return side + entries + side + "\n"; }

// A new stream for each call keeps the format flags of one print out of the next.
std::string printed(Eigen::MatrixXd const& m)
{
    std::ostringstream out;
    print_matrix(m, out);
    return out.str();
}

}  // namespace

TEST(ElementReport, TriangleReportByteForByte)
{
    // The unit right triangle has det J = 1 and omega = 0.5, so K(0,0) = 0.5 * (1 + 1) = 1 and
    // each load entry is 0.5 / 3, printed as 0.1667.
    auto const element = computed_element(rows({{0, 0}, {1, 0}, {0, 1}}), vec({4, 5, 9}), 1.0, 1.0, 7);
    std::string text;
    {
        // The text is copied while the capture is alive, and the inner scope destroys the capture
        // before the comparison runs.
        cout_capture out;
        std::cout << *element;
        text = out.text();
    }
    EXPECT_EQ(text, "Element 7 is made of the nodes:\n" + top(3) + row(" 4.0000   5.0000   9.0000") + bottom(3) +
                        "with coordinates:\n" + top(2) + row(" 0.0000   0.0000") + row(" 1.0000   0.0000") +
                        row(" 0.0000   1.0000") + bottom(2) + "Its stiffness matrix is:\n" + top(3) +
                        row(" 1.0000  -0.5000  -0.5000") + row("-0.5000   0.5000   0.0000") +
                        row("-0.5000   0.0000   0.5000") + bottom(3) + "and force vector:\n" + top(1) + row(" 0.1667") +
                        row(" 0.1667") + row(" 0.1667") + bottom(1));
}

// The blanks are given here as plain numbers, not through top and bottom, so a mistake in the
// helpers' own formula would show.
TEST(ElementReport, BordersHoldNineBlanksPerColumnLessTwo)
{
    // A tetrahedron's 4 x 4 stiffness box: 34 blanks; a load vector: 7.
    EXPECT_EQ(printed(Eigen::MatrixXd::Zero(1, 4)), top_left + blanks(34) + top_right + "\n" +
                                                        row(" 0.0000   0.0000   0.0000   0.0000") + bottom_left +
                                                        blanks(34) + bottom_right + "\n");
    EXPECT_EQ(printed(rows({{2.5}})),
              top_left + blanks(7) + top_right + "\n" + row(" 2.5000") + bottom_left + blanks(7) + bottom_right + "\n");
}

TEST(ElementReport, EntryFormatting)
{
    struct entry_case {
        char const* name;
        double value;
        char const* text;
    };
    // Seven characters hold a sign or a tens digit but not both: 9.99996 rounds up to 10.0000 and
    // just fits, while 100.0000 and -10.0000 need eight.
    std::vector<entry_case> const cases = {
        {"below ten", 9.99994, " 9.9999"},
        {"rounds to ten", 9.99996, "10.0000"},
        {"two digits", 42.125, "42.1250"},
        {"negative above -10", -9.5, "-9.5000"},
        {"too small to show", 0.00004, " 0.0000"},
        {"negative zero keeps its sign", -0.0, "-0.0000"},
        {"negative rounding to zero keeps its sign", -0.00004, "-0.0000"},
        {"100 widens the row", 100.0, "100.0000"},
        {"-10 widens the row", -10.0, "-10.0000"},
        {"large value written whole", 123456.78901, "123456.7890"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The second entry keeps its two-blank gap behind a widened first one, and the frame stays
        // at the 16 blanks of top(2), so only the row grows.
        EXPECT_EQ(printed(rows({{c.value, 1.0}})), top(2) + row(std::string(c.text) + "   1.0000") + bottom(2));
    }
}

TEST(ElementReport, StreamIsLeftAtFourDecimalsFixed)
{
    cout_capture out;
    print_matrix(rows({{1}}), std::cout);
    std::string const box = out.text();
    std::cout << 2.5 << ' ' << 1.0 / 3.0;
    // Cutting off the box leaves what was streamed afterwards; with default formatting it would
    // read "2.5 0.333333".
    EXPECT_EQ(out.text().substr(box.size()), "2.5000 0.3333");
}

TEST(ElementReport, EntriesStayRightAlignedWhenTheStreamIsLeftAdjusted)
{
    cout_capture out;
    // Under std::left a column would be padded behind the number, giving "1.0000 " instead of "
    // 1.0000".
    std::cout << std::left;  // the driver's stage messages set this
    print_matrix(rows({{1, -2}}), std::cout);
    EXPECT_EQ(out.text(), top(2) + row(" 1.0000  -2.0000") + bottom(2));
}

TEST(ElementReport, WholeReportGoesToTheGivenStreamAndNothingToStandardOutput)
{
    auto const element = computed_element(rows({{0, 0}, {1, 0}, {0, 1}}), vec({0, 1, 2}), 1.0, 1.0, 3);
    std::ostringstream report;
    cout_capture out;
    report << *element;
    EXPECT_EQ(out.text(), "");
    // The heading with its one-digit id and the line break is exactly 32 characters; a longer id
    // would need a longer cut.
    EXPECT_EQ(report.str().substr(0, 32), "Element 3 is made of the nodes:\n");
    EXPECT_NE(report.str().find("and force vector:\n" + top(1) + row(" 0.1667")), std::string::npos) << report.str();
    // The report must end with the lower border of the one-column force box, with nothing after
    // it.
    EXPECT_EQ(report.str().substr(report.str().size() - bottom(1).size()), bottom(1));
}
