#include "solution_dump.h"

#include "write_sections.h"

#include "write_problem.h"

#include <petscsys.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// 0 when `path` can be written (an existing file, or a new one in a
// writable folder), else the errno saying why not.
int unwritable(std::string const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return EISDIR;
        return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    std::string::size_type const slash = path.rfind('/');
    std::string const folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

std::string solution_dump_target(MPI_Comm comm, std::string& path)
{
    char value[PETSC_MAX_PATH_LEN] = "";
    PetscBool set = PETSC_FALSE;
    path.clear();
    PetscCallAbort(comm, PetscOptionsGetString(nullptr, nullptr, "-poisson_dump_solution", value, sizeof value, &set));
    if (!set) return "";
    if (value[0] == '\0') return "-poisson_dump_solution needs a file name";
    // Every rank writes its part, so every rank must be able to.
    int error = unwritable(value);
    MPI_Allreduce(MPI_IN_PLACE, &error, 1, MPI_INT, MPI_MAX, comm);
    if (error != 0) return write_problem(value, error);
    path = value;
    return "";
}

std::string dump_solution(MPI_Comm comm, std::string const& path, std::vector<double> const& values)
{
    std::string text;
    char line[32];
    for (double v : values) text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%.17g\n", v)));
    int const error = write_sections(comm, path, {text});
    return error == 0 ? "" : write_problem(path, error);
}
