// Kinds by dimension and order, from the solver's table of kinds.
#include "mesh_kind.h"

namespace prep {

const element_kind& mesh_kind(int dim, int order)
{
    if (order == 2)
        for (const element_kind& kind : element_kinds())
            if (kind.dim == dim && kind.vertices < kind.nodes_per_element) return kind;
    return element_kind_of_dimension(dim);
}

}  // namespace prep
