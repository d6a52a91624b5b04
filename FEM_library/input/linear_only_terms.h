// The nonlinear terms (D(u) curves, radiation) are built on linear elements
// only; both programs refuse them on a quadratic mesh in these words.
#pragma once

#include "mesh/element_kind.h"

#include <string>

// Whether the nonlinear terms can be built on elements of `kind`.
inline bool nonlinear_terms_supported(element_kind const& kind) { return kind.nodes_per_element == kind.vertices; }

// The refusal of material_curves.txt in `folder` (as the user named it).
std::string curves_need_linear_elements(std::string const& folder);
// The refusal of the radiation table `file`.
std::string radiation_needs_linear_elements(char const* file);
