// A double as the shortest text that reads back to the same value (2.9,
// 1e+30, -0, nan), for messages that quote the input; from 2^53 on in
// scientific notation (9.223372036854776e+18), which claims no more digits
// than the double holds.
#pragma once

#include <string>

std::string exact_text(double value);
