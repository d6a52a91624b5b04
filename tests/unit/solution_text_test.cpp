// solution.txt's lines are printf's "%.17g" exactly, for the values where a
// shortcut formatter could differ: exponents at the switch to scientific
// notation, subnormals, signed zero, extremes and non-numbers.
#include "io/solution_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

TEST(SolutionText, EveryLineIsWhatPrintfWrites)
{
    double const values[] = {0.0,
                             -0.0,
                             1.0,
                             0.1,
                             -2.5,
                             1.0 / 3.0,
                             1e-5,
                             1e-4,
                             123456789012345678.0,
                             1e16,
                             1e17,
                             9.9999999999999995e16,
                             DBL_MAX,
                             DBL_MIN,
                             DBL_TRUE_MIN,
                             -4.9406564584124654e-320,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nan("")};
    for (double const v : values) {
        std::string text;
        solution_append_value(text, v);
        char expected[40];
        std::snprintf(expected, sizeof expected, "%.17g\n", v);
        EXPECT_EQ(text, expected) << "value " << expected;
    }
}
