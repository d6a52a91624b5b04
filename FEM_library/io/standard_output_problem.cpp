// The end-of-run check of standard output; see standard_output_problem.h.
#include "io/standard_output_problem.h"

#include "io/write_problem.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

std::string standard_output_problem()
{
    errno = 0;
    std::cout.flush();
    bool const failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
    if (!failed) return "";
    if (errno != 0) return write_problem("standard output", errno);
    // A write that failed earlier (std::endl flushes) leaves only the error flag.
    return "cannot write standard output: a write to it failed, so the output is incomplete";
}
