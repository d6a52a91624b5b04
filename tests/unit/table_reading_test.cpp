// The table reader: which texts are tables, which are refused and why, and
// that the values are the doubles of classic-locale stream extraction.
#include "io/parse_table.h"
#include "io/read_data.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace {

// Runs texts through parse_table by way of one small helper and compares the resulting matrices
// with expected ones, bit by bit where rounding or the sign of zero matters. An empty problem
// string means the text was accepted; otherwise the string is the reason for refusal and the table
// must have no elements. Texts held in memory cover layout, underflow, malformed input and
// rounding. The later tests send files through read_table_file, and one also through read_data, to
// cover what only a file adds: being missing, being a directory or reporting no size.
struct parsed {
    bool ok;
    Eigen::MatrixXd table;
    std::string problem;
};

parsed parse(std::string const& text)
{
    parsed result;
    result.problem = parse_table(text.data(), text.size(), result.table);
    result.ok = result.problem.empty();
    return result;
}

// Compares representations because == takes 0.0 and -0.0 as equal, so a lost minus sign would go
// unnoticed.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct accepted_case {
    char const* name;
    std::string text;
};

Eigen::MatrixXd const one_to_six = rows({{1, 2, 3}, {4, 5, 6}});

// Every text spells the same six numbers, so one expected matrix serves them all; in the last,
// 0.3e1 is 3 and 60e-1 is 6. The byte-order mark is a separate literal because a hex escape takes
// in all hex digits that follow it, and the 1 would otherwise join \xBF.
std::vector<accepted_case> const layouts_of_one_to_six = {
    {"no final line feed", "1 2 3\n4 5 6"},
    {"final line feed", "1 2 3\n4 5 6\n"},
    {"carriage return before each line feed", "1 2 3\r\n4 5 6\r\n"},
    {"tabs and runs of blanks", "1\t2  \t 3\n4\t\t5    6\n"},
    {"leading and trailing blanks", "   1 2 3  \n\t4 5 6 \n"},
    {"trailing blank lines", "1 2 3\n4 5 6\n\n\n"},
    {"trailing whitespace-only lines", "1 2 3\n4 5 6\n  \n\t\r\n"},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF"
                              "1 2 3\n4 5 6\n"},
    {"signs and exponents", "+1 2.0 0.3e1\n4e0 +5. 60e-1\n"},
};

}  // namespace

TEST(TableText, AcceptedLayoutsAllGiveTheSameTwoByThreeTable)
{
    for (auto const& c : layouts_of_one_to_six) {
        SCOPED_TRACE(c.name);
        parsed const p = parse(c.text);
        ASSERT_TRUE(p.ok) << p.problem;
        EXPECT_TRUE(p.problem.empty());
        // The shape is asserted first because Eigen's == needs operands of equal size.
        ASSERT_EQ(p.table.rows(), 2);
        ASSERT_EQ(p.table.cols(), 3);
        EXPECT_EQ(p.table, one_to_six);
    }
}

TEST(TableText, TextWithoutValuesIsTheOneByOneZeroTable)
{
    // A text holding just 0 is listed with the blank ones on purpose: the table alone does not
    // tell them apart.
    for (char const* text : {"", "   ", "\n\n", " \t\r\n \n", "0", "0\n"}) {
        SCOPED_TRACE(std::string("text '") + text + "'");
        parsed const p = parse(text);
        ASSERT_TRUE(p.ok) << p.problem;
        EXPECT_EQ(p.table, Eigen::MatrixXd::Zero(1, 1));
    }
}

TEST(TableText, UnderflowingValuesReadAsTheirDenormalOrSignedZero)
{
    // The first two values lie below half the smallest subnormal, about 2.5e-324, and round to
    // zero with their sign kept. The third rounds to that subnormal and the fourth is the smallest
    // normal double.
    parsed const p = parse("1e-400 -1e-400 4.9e-324 2.2250738585072014e-308\n");
    ASSERT_TRUE(p.ok) << p.problem;
    ASSERT_EQ(p.table.cols(), 4);
    EXPECT_TRUE(same_bits(p.table(0, 0), 0.0));
    EXPECT_TRUE(same_bits(p.table(0, 1), -0.0));
    EXPECT_EQ(p.table(0, 2), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(p.table(0, 3), std::numeric_limits<double>::min());
}

TEST(TableText, MalformedTextIsRefusedWithTheLineAndNoTable)
{
    struct refused_case {
        char const* name;
        std::string text;
        char const* line;  // how the reason starts
        char const* mentions;
    };
    // Lines count from 1, and blank lines are refused only when values follow them.
    // 1.7976931348623159e308 is refused because it lies past the midpoint between the largest
    // double and 2^1024, so it rounds to overflow.
    std::vector<refused_case> const cases = {
        {"blank line inside", "1 2\n\n3 4\n", "line 2", "blank"},
        {"whitespace-only line inside", "1 2\n3 4\n \t\r\n5 6\n", "line 3", "blank"},
        {"row shorter than the first", "1 2 3\n4 5\n", "line 2", "2"},
        {"row longer than the first", "1 2\n3 4\n5 6 7\n", "line 3", "3"},
        {"word that is not a number", "1 2\n3 abc\n", "line 2", "abc"},
        {"nan", "1 nan\n", "line 1", "nan"},
        {"inf", "inf 1\n", "line 1", "inf"},
        {"negative infinity spelled out", "1 2\n-infinity 3\n", "line 2", "infinity"},
        {"overflow", "1 1e400\n", "line 1", "1e400"},
        {"negative overflow", "1 2\n3 -1e400\n", "line 2", "1e400"},
        {"just above the largest double", "1.7976931348623159e308\n", "line 1", "1.7976931348623159e308"},
        {"number with a tail", "1.5x 2\n", "line 1", "1.5x"},
        {"hexadecimal", "0x10 2\n", "line 1", "0x10"},
        {"decimal comma", "1,5 2\n", "line 1", "1,5"},
        {"exponent without digits", "1e 2\n", "line 1", "1e"},
        {"lone sign", "- 2\n", "line 1", "-"},
        // Read as one line, CR-only text would be a single long row.
        {"lines ended by CR alone", "1 2\r3 4\r", "line 1", "CR"},
        {"CR alone after LF lines", "1 2\n3 4\r5 6\n", "line 2", "CR"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        parsed const p = parse(c.text);
        EXPECT_FALSE(p.ok);
        // No elements at all, unlike the one-by-one zero table that an empty text gives.
        EXPECT_EQ(p.table.size(), 0);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(p.problem.rfind(c.line, 0), 0u) << p.problem;
        EXPECT_NE(p.problem.find(c.mentions), std::string::npos) << p.problem;
        EXPECT_EQ(p.problem.find('\n'), std::string::npos) << "one line: " << p.problem;
    }
}

TEST(TableText, ValuesEqualClassicLocaleStreamExtraction)
{
    // Many words sit at rounding boundaries. 9007199254740993 is 2^53 + 1, a tie that goes to the
    // even neighbour ...992. The two words near 2.47e-324 lie on either side of half the smallest
    // subnormal, giving 0 and that subnormal. 1.7976931348623158e308 still rounds down to the
    // largest double. 18446744073709551617 is 2^64 + 1, which would wrap to 1 in a 64-bit integer.
    std::vector<std::string> const words = {
        "0.1",
        "0.2",
        "0.30000000000000004",
        "1.7976931348623157e308",
        "2.2250738585072011e-308",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "9007199254740993",
        "123456789012345678901234567890",
        "1e23",
        "8.98846567431158e307",
        "-0",
        "+.5",
        "5.",
        ".5e1",
        "1E5",
        "0.1000000000000000055511151231257827021181583404541015625",
        "3.141592653589793238462643383279",
        "-2.5e-3",
        "1.00000000000000011102230246251565404236316680908203125",
        "7e-1",
        "000123.4500",
        "4503599627370496.5",
        "0.9999999999999999444888487687421729788184165954589843750",
        "1.7976931348623158e308",
        "-1.7976931348623157e308",
        "1.e5",
        "-.0",
        "+1e+02",
        "00.5",
        // whole numbers, the short path: up to 15 digits, signs, leading zeros
        "0",
        "+0",
        "7",
        "-42",
        "123456",
        "999999999999999",
        "-999999999999999",
        "000000000000042",
        "9999999999999999",
        "18446744073709551617",
        "1000000000000000",
    };
    std::string text;
    // One word per line makes row i of the single column the value of words[i].
    for (auto const& w : words) text += w + "\n";
    parsed const p = parse(text);
    ASSERT_TRUE(p.ok) << p.problem;
    ASSERT_EQ(p.table.rows(), static_cast<Eigen::Index>(words.size()));
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::istringstream in(words[i]);
        // A new stream takes the global locale, whose decimal point or digit grouping could change
        // the expected value.
        in.imbue(std::locale::classic());
        double expected = 0;
        in >> expected;
        ASSERT_FALSE(in.fail()) << words[i];
        EXPECT_TRUE(same_bits(p.table(static_cast<Eigen::Index>(i), 0), expected))
            << words[i] << " read as " << p.table(static_cast<Eigen::Index>(i), 0);
    }
}

TEST(TableFile, FileReadsLikeItsText)
{
    scratch_folder folder;
    write_bytes(folder.file("t.txt"), "1 2 3\r\n4 5 6\r\n\r\n");
    table_file_read const read = read_table_file(folder.file("t.txt"));
    EXPECT_EQ(read.table, one_to_six);
    EXPECT_TRUE(read.problem.empty());
    EXPECT_EQ(read_data(folder.file("t.txt")), one_to_six);
}

TEST(TableFile, EmptyBlankOrMissingFileIsTheOneByOneZeroTable)
{
    scratch_folder folder;
    write_bytes(folder.file("empty.txt"), "");
    write_bytes(folder.file("blank.txt"), " \n\t\n");
    // missing.txt is never written: an absent file must read as the zero table with no problem
    // reported.
    for (char const* name : {"empty.txt", "blank.txt", "missing.txt"}) {
        SCOPED_TRACE(name);
        table_file_read const read = read_table_file(folder.file(name));
        EXPECT_EQ(read.table, Eigen::MatrixXd::Zero(1, 1));
        EXPECT_TRUE(read.problem.empty()) << read.problem;
    }
}

TEST(TableFile, MalformedFileIsRefusedWithTheLine)
{
    scratch_folder folder;
    write_bytes(folder.file("ragged.txt"), "1 2\n3\n");
    auto const [table, problem, unopened] = read_table_file(folder.file("ragged.txt"));
    EXPECT_EQ(table.size(), 0);
    // Looks anywhere in the reason, not just at its start, so a file reader may put other words
    // before the line number.
    EXPECT_NE(problem.find("line 2"), std::string::npos) << problem;
}

TEST(TableFile, DirectoryIsRefused)
{
    scratch_folder folder;
    // The path exists but holds no text, so it must be refused and not pass for a missing file.
    std::filesystem::create_directory(folder.path() / "coordinates.txt");
    auto const [table, problem, unopened] = read_table_file(folder.file("coordinates.txt"));
    EXPECT_EQ(table.size(), 0);
    EXPECT_FALSE(problem.empty());
}

TEST(TableFile, FileThatClaimsNoBytesIsReadToItsEnd)
{
    // /proc files report a size of 0 yet hold text: read by that size, this
    // one would be the placeholder 0.
    auto const [table, problem, unopened] = read_table_file("/proc/sys/kernel/pid_max");
    if (!problem.empty()) GTEST_SKIP() << "no readable /proc/sys/kernel/pid_max: " << problem;
    ASSERT_EQ(table.rows(), 1);
    ASSERT_EQ(table.cols(), 1);
    // The zero placeholder is also one by one, so only a positive value shows that the file's text
    // was read.
    EXPECT_GT(table(0, 0), 0.0);
}
