// A double as the shortest text that reads back to the same value (2.9,
// 1e+30, -0, nan), for messages that quote the input.
#pragma once

#include <string>

std::string exact_text(double value);
