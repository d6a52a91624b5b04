// The failure text of an output file; see write_problem.h.
#include "io/write_problem.h"

#include <cstring>

std::string write_problem(std::string const& path, int const error)
{
    return "cannot write " + path + ": " + std::strerror(error);
}
