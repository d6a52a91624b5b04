#include "mesh/element_tet_quad_class.h"

#include "mesh/p2_kernel.h"

// The quadrature points of a straight-sided element; a curved one takes the
// kernel's higher rule.
element_tet_quad_class::element_tet_quad_class() { set_kind(24, p2_element_rule(3, false).points, values); }

element_tet_quad_class::~element_tet_quad_class() = default;
