/*
 * Translates both ways through the element kinds' table; a code without a kind becomes 0.
 */
#include "input/dimension_of.h"

#include "mesh/element_kind.h"

int dimension_of(int element_type)
{
    element_kind const* kind = element_kind_of(element_type);
    return kind ? kind->dim : 0;
}

int element_type_of(int dim) { return element_kind_of_dimension(dim).type_code; }
