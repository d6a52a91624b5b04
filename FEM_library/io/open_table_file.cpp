// stat before open, O_NONBLOCK and fstat after: each closes a way in which a
// path that is not a regular file could block or never end the read.
#include "io/open_table_file.h"

#include "io/file_kind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string not_a_table(mode_t mode) { return std::string("is ") + file_kind(mode) + ", not a table file"; }

}  // namespace

int open_table_file(std::string const& path, long long& size, std::string& problem, std::string& unopened)
{
    problem.clear();
    unopened.clear();
    size = 0;
    // Look before opening: opening a FIFO for reading waits for a writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        unopened = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = not_a_table(info.st_mode);
        return -1;
    }
    // O_NONBLOCK keeps a file swapped for a FIFO since the look from blocking.
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        unopened = std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem = not_a_table(info.st_mode);
        return -1;
    }
    size = static_cast<long long>(info.st_size);
    return fd;
}

std::string cannot_be_read(int error) { return std::string("cannot be read: ") + std::strerror(error); }

std::string cannot_open(std::string const& path, std::string const& reason)
{
    return "cannot open " + path + ": " + reason;
}
