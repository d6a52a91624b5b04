// Telling a regular file from everything Gmsh must not be handed.
#include "regular_file.h"

#include "io/file_kind.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace prep {

std::optional<std::string> regular_file_problem(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return "no such file: " + path;
        return "cannot read " + path + ": " + std::strerror(errno);
    }
    if (S_ISREG(info.st_mode)) return std::nullopt;
    return path + " is not a regular file (" + file_kind(info.st_mode) + ")";
}

}  // namespace prep
