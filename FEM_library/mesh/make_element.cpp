#include "mesh/make_element.h"

#include "mesh/element_tet_lin_class.h"
#include "mesh/element_tri_lin_class.h"

std::unique_ptr<general_element_class> make_element(int dim)
{
    if (dim == 2) return std::make_unique<element_tri_lin_class>();
    return std::make_unique<element_tet_lin_class>();
}
