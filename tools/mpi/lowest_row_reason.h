// Agreement on one reason among ranks that each found their own first
// fault: the fault with the lowest row wins, as a single pass over the whole
// table would have met it first.
#pragma once

#include <petscsys.h>
#include <string>

// Collective. `row` is this rank's first faulty row (any value >= `none`
// when it found none) and `reason` its text. `agreed` receives, on every
// rank, the reason of the lowest row (ties: the lowest rank), or "" when no
// rank found one.
PetscErrorCode lowest_row_reason(MPI_Comm comm, long long row, std::string const& reason, std::string* agreed);

constexpr long long no_row = 0x7fffffffffffffffLL;
