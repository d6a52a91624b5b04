// A double as the shortest decimal text that reads back to the same double:
// 0.03 prints as "0.03", not as its 17-digit expansion. For the summary and
// for numbers handed on to Gmsh.
#pragma once

#include <string>

namespace prep {

std::string number_text(double value);

}  // namespace prep
