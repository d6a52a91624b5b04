// Writing results.vtk through a temporary file; see result_file_replacement.h.
#include "result_file_replacement.h"

#include "write_problem.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary files of NAME are named .NAME.<pid>.XXXXXX.
std::string temporary_prefix(char const* name) { return std::string(".") + name + "."; }

std::string result_path(std::string const& folder, char const* name) { return folder + "/" + name; }

// The mode of the file being replaced, so that replacing it does not
// change who may read or write it; a new file gets the usual mode.
mode_t result_mode(std::string const& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    mode_t const mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A temporary file whose writer no longer runs was left by an export that
// was killed: remove it. A live writer's file (another run on the same
// folder) is left alone.
void remove_leftovers(std::string const& folder, std::string const& prefix)
{
    DIR* const directory = ::opendir(folder.c_str());
    if (directory == nullptr) return;
    while (dirent const* entry = ::readdir(directory)) {
        char const* const name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        char const* const pid_text = name + prefix.size();
        long pid = 0;
        auto const [end, error] = std::from_chars(pid_text, pid_text + std::strlen(pid_text), pid);
        if (error != std::errc() || end == pid_text || *end != '.' || std::strlen(end + 1) != 6 || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(::dirfd(directory), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(::dirfd(directory), name, 0);
    }
    ::closedir(directory);
}

}  // namespace

int create_temporary_result(std::string const& folder, int& descriptor, std::string& path, char const* name)
{
    std::string const prefix = temporary_prefix(name);
    remove_leftovers(folder, prefix);
    path = folder + "/" + prefix + std::to_string(::getpid()) + ".XXXXXX";
    descriptor = ::mkstemp(path.data());
    if (descriptor < 0) return errno;
    ::fchmod(descriptor, result_mode(result_path(folder, name)));
    return 0;
}

int finish_temporary_result(std::string const& temporary, std::string const& folder, int error, char const* name)
{
    if (error == 0 && std::rename(temporary.c_str(), result_path(folder, name).c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

std::string result_create_problem(std::string const& folder, int const error)
{
    return "cannot create a file in " + folder + ": " + std::strerror(error);
}

std::string result_write_problem(std::string const& folder, int const error, char const* name)
{
    return write_problem(result_path(folder, name), error);
}
