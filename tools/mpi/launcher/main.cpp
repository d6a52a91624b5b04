// poisson-mpi: starts the solver, poisson-mpi-solver from the same folder,
// in this process with the same arguments, its heap set for huge pages and
// its threads per rank chosen. Every rank mpirun starts runs this first.
#include "huge_page_malloc.h"
#include "rank_threads.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The solver's path: beside this executable, wherever it was started from.
std::string solver_path()
{
    char self[PATH_MAX];
    ssize_t const length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "poisson-mpi-solver";
    std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "poisson-mpi-solver";
}

}  // namespace

int main(int, char** argv)
{
    ask_for_huge_page_malloc();
    set_rank_threads(requested_rank_threads(argv));
    std::string const solver = solver_path();
    ::execv(solver.c_str(), argv);
    std::fprintf(stderr, "poisson-mpi: cannot start %s: %s\n", solver.c_str(), std::strerror(errno));
    return 127;
}
