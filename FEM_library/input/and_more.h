// The tail of a warning that names the first finding of several: " (N
// WHAT in all)". Shared by the console program's warnings and the MPI tool's.
#pragma once

#include <cstddef>
#include <string>

// "" for a single finding.
std::string and_more(std::size_t count, char const* what);
