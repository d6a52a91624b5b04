/*
 * Streams the value at 17 digits, so 0.1 becomes 0.10000000000000001.
 */
#include "exact_text.h"

#include <sstream>

std::string exact_text(double value)
{
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}
