// The mesh dimension an element type code stands for, and back, from the
// element kinds' table (element_kind.h).
#pragma once

// 2 for type 5, 3 for type 10, 0 for any other code.
int dimension_of(int element_type);

// The type code of the elements of a `dim`-dimensional mesh: 5 or 10.
int element_type_of(int dim);
