// A new element of `kind` (element_kind.h): a linear triangle for type code
// 5, a linear tetrahedron for 10.
#pragma once

#include "mesh/element_kind.h"
#include "mesh/general_element_class.h"

#include <memory>

std::unique_ptr<general_element_class> make_element(element_kind const& kind);
