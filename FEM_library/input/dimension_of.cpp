#include "input/dimension_of.h"

int dimension_of(int element_type)
{
    if (element_type == 5) return 2;
    if (element_type == 10) return 3;
    return 0;
}

int element_type_of(int dim) { return dim == 2 ? 5 : 10; }
