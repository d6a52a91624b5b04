// A double as text that reads back to the same value (17 significant digits,
// trailing zeros dropped), for messages that quote the input.
#pragma once

#include <string>

std::string exact_text(double value);
