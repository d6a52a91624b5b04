// Reads the whole file in one go and hands the bytes to parse_table.
#include "read_data.h"

#include "open_table_file.h"
#include "parse_table.h"

#include <cerrno>
#include <sys/mman.h>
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

Eigen::MatrixXd read_data(std::string const& path, std::string& problem, std::string& unopened)
{
    long long file_size = 0;
    int const fd = open_table_file(path, file_size, problem, unopened);
    // An empty `unopened` means refusal, a 0x0 result with `problem` set by the open; otherwise
    // the file counts as absent and reads as zero.
    if (fd < 0) return unopened.empty() ? Eigen::MatrixXd() : Eigen::MatrixXd::Zero(1, 1);  // the placeholder table

    Eigen::MatrixXd table;
    // mmap rejects a length of zero, so a file whose size is reported as 0 goes to the read loop.
    if (file_size > 0) {
        // Mapping the file spares a copy of the text in fresh memory.
        auto const size = static_cast<std::size_t>(file_size);
        void* const text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        // When mapping fails, fd is still open and the loop below reads the same file. On success
        // the mapping outlives the close, but must stay until parse_table has finished with the
        // text.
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
            // A signal interrupted the read before it delivered anything, so it is simply
            // repeated.
            if (errno == EINTR) continue;
            problem = cannot_be_read(errno);
            ::close(fd);
            return Eigen::MatrixXd();
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    parse_table(text.data(), text.size(), table, problem);
    return table;
}
