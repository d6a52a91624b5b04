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

// The folder's files a dump must not replace: the tables a run reads and
// the result files it writes (solution.txt aside, the dump's own default).
char const* const run_files[] = {"general.txt",       "connectivity.txt",  "coordinates.txt",     "dirichlet_bc.txt",
                                 "material.txt",      "source.txt",        "line_neumann_bc.txt", "surf_neumann_bc.txt",
                                 "line_robin_bc.txt", "surf_robin_bc.txt", "results.vtk",         "results.xdmf",
                                 "results.h5",        "results.stamp"};

bool same_file(struct stat const& a, struct stat const& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` is FOLDER/NAME: the same file (any name, link or hard
// link to it), or, where neither exists yet, that name in the same folder.
bool is_folder_file(std::string const& path, std::string const& folder, char const* name)
{
    struct stat target {
    }, file{}, target_folder{}, own_folder{};
    std::string const own = folder + "/" + name;
    if (::stat(path.c_str(), &target) == 0) return ::stat(own.c_str(), &file) == 0 && same_file(target, file);
    std::string const base = path.substr(path.rfind('/') + 1);
    return base == name && ::stat(folder_of(path).c_str(), &target_folder) == 0 &&
           ::stat(folder.c_str(), &own_folder) == 0 && same_file(target_folder, own_folder);
}

}  // namespace

PetscErrorCode solution_dump_target(MPI_Comm comm, std::string const& folder, solution_target* target,
                                    std::string* problem)
{
    char value[PETSC_MAX_PATH_LEN] = "";
    PetscBool set = PETSC_FALSE, wanted = PETSC_TRUE;
    PetscFunctionBeginUser;
    *target = solution_target();
    problem->clear();
    PetscCall(PetscOptionsGetString(nullptr, nullptr, "-poisson_dump_solution", value, sizeof value, &set));
    PetscCall(PetscOptionsGetBool(nullptr, nullptr, "-poisson_solution_txt", &wanted, nullptr));
    if (!set) {
        // Beside results.vtk; a folder that cannot take it is told after the
        // run, as results.vtk's own failure is.
        if (wanted) *target = solution_target{folder + "/solution.txt", true};
        PetscFunctionReturn(0);
    }
    if (value[0] == '\0') {
        *problem = "-poisson_dump_solution needs a file name";
        PetscFunctionReturn(0);
    }
    // The folder's own solution.txt is the default target, replaced as usual.
    if (is_folder_file(value, folder, "solution.txt")) {
        *target = solution_target{folder + "/solution.txt", true};
        PetscFunctionReturn(0);
    }
    // Decided together: every rank must see the same outcome.
    int clash = -1;
    for (int k = 0; k < static_cast<int>(sizeof run_files / sizeof run_files[0]) && clash < 0; ++k)
        if (is_folder_file(value, folder, run_files[k])) clash = k;
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &clash, 1, MPI_INT, MPI_MAX, comm));
    if (clash >= 0) {
        std::string const name = run_files[clash];
        *problem = std::string("-poisson_dump_solution ") + value + ": that is " + folder + "/" + name +
                   ", one of this run's " + (name.rfind("results", 0) == 0 ? "results" : "tables") +
                   "; name another file";
        PetscFunctionReturn(0);
    }
    // Every rank writes its part, so every rank must be able to.
    int error = unwritable(value);
    PetscCallMPI(MPI_Allreduce(MPI_IN_PLACE, &error, 1, MPI_INT, MPI_MAX, comm));
    if (error != 0)
        *problem = write_problem(value, error);
    else
        *target = solution_target{value, false};
    PetscFunctionReturn(0);
}

PetscErrorCode dump_solution(MPI_Comm comm, solution_target const& target, std::vector<double> const& values,
                             std::string* problem)
{
    std::string text, temporary;
    PetscMPIInt rank = 0;
    int error = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    text.reserve(values.size() * 24);
    for (double const v : values) solution_append_value(text, v);
    problem->clear();
    if (!target.replace) {
        PetscCall(write_sections(comm, target.path, {text}, &error));
        if (error != 0) *problem = write_problem(target.path, error);
        PetscFunctionReturn(0);
    }
    std::string const folder = folder_of(target.path);
    std::string const name = target.path.substr(target.path.rfind('/') + 1);
    PetscCall(create_shared_temporary(comm, folder, name.c_str(), &temporary, &error));
    if (error != 0) {
        *problem = result_create_problem(folder, error);
        PetscFunctionReturn(0);
    }
    PetscCall(write_sections(comm, temporary, {text}, &error));
    // Renamed only once every rank's part is in the file.
    if (rank == 0) error = finish_temporary_result(temporary, folder, error, name.c_str());
    PetscCallMPI(MPI_Bcast(&error, 1, MPI_INT, 0, comm));
    if (error != 0) *problem = write_problem(target.path, error);
    PetscFunctionReturn(0);
}
