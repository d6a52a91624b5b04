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

opened_table_file open_table_file(std::string const& path)
{
    opened_table_file file;
    // Look before opening: opening a FIFO for reading waits for a writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        file.unopened = std::strerror(errno);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.problem = not_a_table(info.st_mode);
        return file;
    }
    // O_NONBLOCK keeps a file swapped for a FIFO since the look from blocking.
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        file.unopened = std::strerror(errno);
        return file;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        file.problem = not_a_table(info.st_mode);
        return file;
    }
    file.descriptor = fd;
    file.size = static_cast<long long>(info.st_size);
    return file;
}

std::string cannot_be_read(int error) { return std::string("cannot be read: ") + std::strerror(error); }

std::string cannot_open(std::string const& path, std::string const& reason)
{
    return "cannot open " + path + ": " + reason;
}
