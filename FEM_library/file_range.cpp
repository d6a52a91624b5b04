/*
 * Makes the bytes from start up to end of an open file readable through first and size, by mapping
 * them or, if mmap fails, by reading a copy. The result is 0 or an errno.
 */
#include "file_range.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

file_range::~file_range()
{
    if (mapping != nullptr) ::munmap(mapping, length);
}

int file_range::read(int fd, long long start, long long end)
{
    if (end <= start) return 0;
    long long const page = ::sysconf(_SC_PAGESIZE);
    // mmap needs an offset on a page boundary: with 4096-byte pages and start 5000 the mapping
    // begins at 4096 and first points 904 bytes into it.
    long long const aligned = start / page * page;
    length = static_cast<std::size_t>(end - aligned);
    void* const mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, aligned);
    if (mapped != MAP_FAILED) {
        mapping = mapped;
        first = static_cast<char const*>(mapped) + (start - aligned);
        size = static_cast<std::size_t>(end - start);
        return 0;
    }
    copy.resize(static_cast<std::size_t>(end - start));
    std::size_t done = 0;
    while (done < copy.size()) {
        ssize_t const got = ::pread(fd, &copy[done], copy.size() - done, start + static_cast<long long>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;  // the file shrank: read what there is
        done += static_cast<std::size_t>(got);
    }
    copy.resize(done);
    first = copy.data();
    size = copy.size();
    return 0;
}
