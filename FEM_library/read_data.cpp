// Reads the whole file in one go and hands the bytes to parse_table.
#include "read_data.h"

#include "parse_table.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

Eigen::MatrixXd read_data(std::string const& path)
{
    std::string problem;
    return read_data(path, problem);
}

Eigen::MatrixXd read_data(std::string const& path, std::string& problem)
{
    std::string unopened;
    return read_data(path, problem, unopened);
}

namespace {

char const* kind_of(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

Eigen::MatrixXd read_data(std::string const& path, std::string& problem, std::string& unopened)
{
    problem.clear();
    unopened.clear();
    // Look before opening: opening a FIFO for reading waits for a writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        unopened = std::strerror(errno);
        return Eigen::MatrixXd::Zero(1, 1);  // missing: the placeholder table
    }
    if (!S_ISREG(info.st_mode)) {
        problem = std::string("is ") + kind_of(info.st_mode) + ", not a table file";
        return Eigen::MatrixXd();
    }
    // O_NONBLOCK keeps a file swapped for a FIFO since the look from blocking.
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        unopened = std::strerror(errno);
        return Eigen::MatrixXd::Zero(1, 1);  // unreadable: the placeholder table
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem = std::string("is ") + kind_of(info.st_mode) + ", not a table file";
        return Eigen::MatrixXd();
    }

    Eigen::MatrixXd table;
    if (info.st_size > 0) {
        // Mapping the file spares a copy of the text in fresh memory.
        auto const size = static_cast<std::size_t>(info.st_size);
        void* const text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (text != MAP_FAILED) {
            ::close(fd);
            parse_table(static_cast<char const*>(text), size, table, problem);
            ::munmap(text, size);
            return table;
        }
    }
    std::string text;
    char chunk[1 << 16];
    for (;;) {
        ssize_t const got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            problem = std::string("cannot be read: ") + std::strerror(errno);
            ::close(fd);
            return Eigen::MatrixXd();
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    parse_table(text.data(), text.size(), table, problem);
    return table;
}
