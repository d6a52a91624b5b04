// Why a solve may have failed, from what the program can see: the input
// (diffusivities, element shapes, orientation) and the method and solver the
// user chose. Completes the solve warning with advice that fits the case.
#pragma once

#include "io/input_tables.h"

#include <string>

// Call after the input check passed and the solution was found not
// trustworthy. One clause, no line feed.
std::string likely_cause_of_failed_solve(input_tables const& tables, int method, int solver);
