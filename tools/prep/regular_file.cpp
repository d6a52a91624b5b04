// Telling a regular file from everything Gmsh must not be handed.
#include "regular_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace prep {

namespace {

const char* kind_of(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

}  // namespace

std::optional<std::string> regular_file_problem(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return "no such file: " + path;
        return "cannot read " + path + ": " + std::strerror(errno);
    }
    if (S_ISREG(info.st_mode)) return std::nullopt;
    return path + " is not a regular file (" + kind_of(info.st_mode) + ")";
}

}  // namespace prep
