// A mesh point as text for messages and the summary: "(x, y)" in 2D,
// "(x, y, z)" in 3D.
#pragma once

#include <string>

#include "mesh_data.h"

namespace prep {

std::string point_text(const Point& p, int dim, int precision);

}  // namespace prep
