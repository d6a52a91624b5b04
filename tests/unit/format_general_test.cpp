// The result file's number text must be exactly what "%g" writes.
#include "io/format_general.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Checks the text and the read-back value that the formatter gives for doubles. The first two
// tests format into a buffer of format_general_capacity chars and build a string from the returned
// length, so they need no terminator. The last test parses that same text and compares the result
// with format_general_value, which takes the double directly.
TEST(FormatGeneral, MatchesPrintfPercentG)
{
    using limits = std::numeric_limits<double>;
    // Many values sit where "%g" changes form or rounds. The form is chosen after rounding to six
    // digits: 0.000099999999 becomes 0.0001, while 0.0000999995 stays 9.99995e-05.
    double const values[] = {
        0.0,
        -0.0,
        1e-5,
        -1e-5,
        0.0001,
        0.00012345678,
        1.5e-7,
        0.5,
        2.0,
        1.0 / 3.0,
        2.0 / 3.0,
        0.1 + 0.2,
        123456.0,
        1234567.0,
        999999.0,
        999999.5,
        9999995.0,
        123456.5,
        100000.0,
        1e6,
        -1e6,
        1e100,
        1e-100,
        3.14159265358979,
        -2.5,
        1e21,
        0.000099999999,
        0.0000999995,
        limits::denorm_min(),
        limits::min(),
        4.9406564584124654e-320,
        limits::max(),
        -limits::max(),
        limits::quiet_NaN(),
        -limits::quiet_NaN(),
        limits::infinity(),
        -limits::infinity(),
        1.0,
        -1.0,
        7.0,
        10.0,
        42.0,
        -99999.0,
        100001.0,
        999998.0,
        -999999.0,
        1000001.0,
        1048576.0,
        0.99999999999999989,
        999999.00000000012,
    };
    for (double value : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", value);
        char out[format_general_capacity];
        std::size_t const length = format_general(value, out);
        // Stops the test before the string below could read past the end of out.
        ASSERT_LE(length, format_general_capacity);
        EXPECT_EQ(std::string(out, length), expected) << "value " << std::hexfloat << value;
    }
}

TEST(FormatGeneral, NegativeNanKeepsItsSign)
{
    double const negative_nan = -std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal even to itself, so the sign bit is the way to confirm the premise.
    ASSERT_TRUE(std::signbit(negative_nan));
    char out[format_general_capacity];
    // Both arguments are evaluated before the constructor reads out, so the buffer is already
    // filled.
    EXPECT_EQ(std::string(out, format_general(negative_nan, out)), "-nan");
}

// The precision rule of results.vtk reads 6-digit texts back by this
// shortcut: it must give exactly what parsing the text gives.
TEST(FormatGeneral, ValueReadBackIsWhatParsingTheTextGives)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> values = {
        0.1,        1.0 / 3.0, 4.5e6 + 0.125, 5.3e6 + 1.0 / 7.0, 123456.5, 999999.5, 1e-17,
        9.99999e26, 1e27,      2.5e-30,       1.7976931e308,     -0.0,     1234567,  0.30000000000000004};
    // The exponent cycles from -30 to 29, so small and large magnitudes are drawn equally often.
    for (int i = 0; i < 20000; ++i) values.push_back(unit(random) * std::pow(10.0, (i % 60) - 30));
    for (double const value : values) {
        char text[format_general_capacity];
        std::size_t const length = format_general(value, text);
        double parsed = 0.0;
        std::from_chars(text, text + length, parsed);
        double const back = format_general_value(value);
        // Comparing bytes tells -0.0 from 0.0, which == would not.
        EXPECT_EQ(std::memcmp(&back, &parsed, sizeof back), 0)
            << std::hexfloat << value << " read back " << parsed << ", shortcut " << back;
    }
}
