// The text of results.xdmf, the few lines that tell ParaView and meshio
// what the datasets of results.h5 are; both programs write the same layout.
#pragma once

#include "mesh/element_kind.h"

#include <cstddef>
#include <string>

struct xdmf_layout {
    element_kind const* kind = &element_kind_of_dimension(2);  // of every cell
    long long nodes = 0, elements = 0;
    std::size_t index_bytes = 4;  // of the topology's integers
    std::size_t real_bytes = 8;
    // The element groups' numbers: integers of 4 bytes, or (from PETSc's
    // viewer, which writes integers only with a second dimension) doubles.
    bool group_integers = true;
    // The element datasets q (dim values each), q_magnitude and group
    // besides the mesh and the nodal Ux.
    bool element_fields = false;
};

std::string xdmf_text(xdmf_layout const& layout);
