#include "mesh/element_tri_lin_class.h"

// N0 = xi, N1 = eta, N2 = 1 - xi - eta with the one-point rule at the
// centroid: the closed-form P1 kernel (p1_kernel.h) integrates it, so the
// reference data of a quadrature kernel is not allocated.
element_tri_lin_class::element_tri_lin_class() { set_kind(5, 1, values); }

element_tri_lin_class::~element_tri_lin_class() = default;
