// A file made of sections, each the ranks' texts of it in rank order,
// written in parallel with MPI-IO: every rank writes its text of each
// section at the offset the prefix sums of all lengths give.
#pragma once

#include <petscsys.h>
#include <string>
#include <vector>

// Collective: creates or empties `path` and writes the sections into it.
// Every rank passes the same number of sections (its text of a section may
// be empty). `error` receives 0 or the errno closest to the first failure,
// the same on every rank, so that reasons read like the console program's.
PetscErrorCode write_sections(MPI_Comm comm, std::string const& path, std::vector<std::string> const& text, int* error);
