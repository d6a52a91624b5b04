// One wording for an undetermined node, whoever finds it.
#include "input/undetermined_node_problem.h"

std::string undetermined_node_problem(long long const node, bool const in_element)
{
    if (!in_element)
        return "coordinates.txt line " + std::to_string(node + 1) + ": node " + std::to_string(node) +
               " belongs to no element and has no Dirichlet value, so the system cannot determine it";
    return "dirichlet_bc.txt: the part of the mesh that holds node " + std::to_string(node) +
           " has no Dirichlet node and no convection record with h > 0, so its solution is not determined";
}
