// groups.json: which nodes, Neumann or convection records and elements each
// group named on the command line became in the written tables, so that
// reports on a solved folder (fluxes per boundary, say) can speak of groups
// by name. The tables stay the solver's only input.
#pragma once

#include <string>

#include "prep_tables.h"

namespace prep {

// The document, format 1: dimension and one entry per mapping in
// command-line order, then one per insulated boundary group (kind
// "insulated", its nodes), values with 17 significant digits. A convection
// mapping gives "h" and "u_inf" where the others give "value".
std::string groups_json(const InputTables& tables);

}  // namespace prep
