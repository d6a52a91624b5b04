// Writing results.vtk through a temporary file; see result_file_replacement.h.
#include "io/result_file_replacement.h"

#include "io/buffered_file.h"
#include "io/write_problem.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary files of NAME are named .NAME.<pid>.XXXXXX.
std::string temporary_prefix(char const* name) { return std::string(".") + name + "."; }

std::string result_path(std::string const& folder, char const* name) { return folder + "/" + name; }

// The permission bits of the file being replaced, so that replacing it does
// not change who may read or write it; set-id and sticky bits are not
// carried onto a file this program wrote. A new file gets the usual mode.
mode_t result_mode(std::string const& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
    mode_t const mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The lock of each temporary file this process is writing, on a descriptor
// of its own: the writers close theirs (MPI-IO reopens the file by name)
// before the rename, and the lock must outlive that.
std::map<std::string, int>& held_locks()
{
    static std::map<std::string, int> locks;
    return locks;
}

void release_lock(std::string const& temporary)
{
    auto const found = held_locks().find(temporary);
    if (found == held_locks().end()) return;
    ::close(found->second);
    held_locks().erase(found);
}

bool same_file(struct stat const& a, struct stat const& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` has the form of a temporary file of this kind.
bool is_temporary_name(char const* name, std::string const& prefix)
{
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
    char const* const pid_text = name + prefix.size();
    long pid = 0;
    auto const [end, error] = std::from_chars(pid_text, pid_text + std::strlen(pid_text), pid);
    return error == std::errc() && end != pid_text && *end == '.' && std::strlen(end + 1) == 6 && pid > 0;
}

// A temporary file nobody holds locked was left by an export that was
// killed: remove it. A writer holds its lock until the rename, so a live
// run's file (another run on the same folder, maybe in another container
// whose process ids mean nothing here) is never removed.
void remove_leftovers(std::string const& folder, std::string const& prefix)
{
    DIR* const directory = ::opendir(folder.c_str());
    if (directory == nullptr) return;
    while (dirent const* entry = ::readdir(directory)) {
        char const* const name = entry->d_name;
        if (!is_temporary_name(name, prefix)) continue;
        int const fd = ::openat(::dirfd(directory), name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        struct stat opened {
        }, named{};
        // Removed only if it is still the file that was locked under that name.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(::dirfd(directory), name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named))
            ::unlinkat(::dirfd(directory), name, 0);
        ::close(fd);
    }
    ::closedir(directory);
}

// Creates and locks one temporary file. Returns 0, or -1 when a clean-up
// removed the file between its creation and the lock (try again), or errno.
int create_locked(std::string& path, mode_t const mode, int& descriptor)
{
    descriptor = ::mkstemp(path.data());
    if (descriptor < 0) return errno;
    int lock = -1;
    struct stat opened {};
    int error = 0;
    if (::flock(descriptor, LOCK_EX) != 0 || (lock = ::dup(descriptor)) < 0 || ::fstat(descriptor, &opened) != 0)
        error = errno;
    else if (opened.st_nlink == 0)
        error = -1;
    if (error != 0) {
        if (lock >= 0) ::close(lock);
        ::close(descriptor);
        if (error != -1) ::unlink(path.c_str());
        return error;
    }
    ::fchmod(descriptor, mode);
    held_locks()[path] = lock;
    return 0;
}

// Whether a file in the way of the result may be replaced: one this user may
// not write is not theirs to replace (renaming over it needs only the
// folder's permission). Returns 0 or the errno of the refusal.
int replacement_refused(std::string const& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

int create_temporary_result(std::string const& folder, int& descriptor, std::string& path, char const* name)
{
    std::string const prefix = temporary_prefix(name);
    remove_leftovers(folder, prefix);
    mode_t const mode = result_mode(result_path(folder, name));
    std::string const pattern = folder + "/" + prefix + std::to_string(::getpid()) + ".XXXXXX";
    int error = -1;
    for (int attempt = 0; attempt < 100 && error == -1; ++attempt) {
        path = pattern;
        error = create_locked(path, mode, descriptor);
    }
    return error == -1 ? EAGAIN : error;
}

int finish_temporary_result(std::string const& temporary, std::string const& folder, int error, char const* name)
{
    std::string const target = result_path(folder, name);
    if (error == 0) error = replacement_refused(target);
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    release_lock(temporary);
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

std::string write_result_file(std::string const& folder, char const* name,
                              std::function<void(buffered_file&)> const& write)
{
    int fd = -1;
    std::string temporary;
    if (int const error = create_temporary_result(folder, fd, temporary, name); error != 0)
        return result_create_problem(folder, error);
    buffered_file out(fd);
    write(out);
    int error = out.flush();
    if (::close(fd) != 0 && error == 0) error = errno;
    error = finish_temporary_result(temporary, folder, error, name);
    return error == 0 ? "" : result_write_problem(folder, error, name);
}
