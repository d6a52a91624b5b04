#include "mesh/element_tri_quad_class.h"

#include "mesh/p2_kernel.h"

// The quadrature points of a straight-sided element; a curved one takes the
// kernel's higher rule.
element_tri_quad_class::element_tri_quad_class() { set_kind(22, p2_element_rule(2, false).points, values); }

element_tri_quad_class::~element_tri_quad_class() = default;
