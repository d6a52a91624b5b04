/*
 * Creates an element through its kind's make; the caller owns it.
 */
#include "mesh/make_element.h"

std::unique_ptr<general_element_class> make_element(element_kind const& kind) { return kind.make(); }
