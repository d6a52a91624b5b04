#include "solution_dump.h"

#include "io/result_file_replacement.h"
#include "io/solution_text.h"
#include "io/write_problem.h"
#include "shared_temporary_result.h"
#include "write_sections.h"

#include <petscsys.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// 0 when `path` can be written (an existing file, or a new one in a
// writable folder), else the errno saying why not.
// The folder `path` is in.
std::string folder_of(std::string const& path)
{
    std::string::size_type const slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int unwritable(std::string const& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return EISDIR;
        return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    return ::access(folder_of(path).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

std::string solution_dump_target(MPI_Comm comm, std::string const& folder, solution_target& target)
{
    char value[PETSC_MAX_PATH_LEN] = "";
    PetscBool set = PETSC_FALSE, wanted = PETSC_TRUE;
    target = solution_target();
    PetscCallAbort(comm, PetscOptionsGetString(nullptr, nullptr, "-poisson_dump_solution", value, sizeof value, &set));
    PetscCallAbort(comm, PetscOptionsGetBool(nullptr, nullptr, "-poisson_solution_txt", &wanted, nullptr));
    if (!set) {
        // Beside results.vtk; a folder that cannot take it is told after the
        // run, as results.vtk's own failure is.
        if (wanted) target = solution_target{folder + "/solution.txt", true};
        return "";
    }
    if (value[0] == '\0') return "-poisson_dump_solution needs a file name";
    // Every rank writes its part, so every rank must be able to.
    int error = unwritable(value);
    MPI_Allreduce(MPI_IN_PLACE, &error, 1, MPI_INT, MPI_MAX, comm);
    if (error != 0) return write_problem(value, error);
    target = solution_target{value, false};
    return "";
}

std::string dump_solution(MPI_Comm comm, solution_target const& target, std::vector<double> const& values)
{
    std::string text;
    text.reserve(values.size() * 24);
    for (double const v : values) solution_append_value(text, v);
    if (!target.replace) {
        int const error = write_sections(comm, target.path, {text});
        return error == 0 ? "" : write_problem(target.path, error);
    }
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    std::string const folder = folder_of(target.path);
    std::string const name = target.path.substr(target.path.rfind('/') + 1);
    std::string temporary;
    if (int const error = create_shared_temporary(comm, folder, name.c_str(), temporary); error != 0)
        return result_create_problem(folder, error);
    int error = write_sections(comm, temporary, {text});
    // Renamed only once every rank's part is in the file.
    if (rank == 0) error = finish_temporary_result(temporary, folder, error, name.c_str());
    MPI_Bcast(&error, 1, MPI_INT, 0, comm);
    return error == 0 ? "" : write_problem(target.path, error);
}
