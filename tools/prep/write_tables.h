// Writes InputTables as the eight whitespace-separated table files the solver
// reads, values with 17 significant digits so they survive the round trip,
// and groups.json beside them. Each file is replaced atomically: a reader
// never sees one half written.
#pragma once

#include <string>

#include "prep_tables.h"

namespace prep {

// Creates `folder` if needed; throws PrepError when a file cannot be written.
void write_tables(const InputTables& tables, const std::string& folder);

}  // namespace prep
