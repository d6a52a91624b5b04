// The reason given for a node the system cannot determine: no element holds
// it, or its connected part of the mesh has no Dirichlet node. Shared by the
// console program's input check and the MPI tool.
#pragma once

#include <string>

// The reason for `node` (0-based, the lowest such node); `in_element` false
// when the node belongs to no element.
std::string undetermined_node_problem(long long node, bool in_element);
