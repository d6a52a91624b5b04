// The words every writer of an output file fails with, so that a failed
// export reads the same whichever program or file it was.
#pragma once

#include <string>

// "cannot write PATH: <strerror(error)>".
std::string write_problem(std::string const& path, int error);
