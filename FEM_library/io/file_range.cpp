/*
 * Holds a byte range of an open file as one block, in a mapping or in the string `copy`, with
 * `first` and `size` describing whichever is in use. read_to_end calls read, then probes past the
 * stated size. The destructor unmaps.
 */
#include "io/file_range.h"

#include <algorithm>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

file_range::~file_range()
{
    if (mapping != nullptr) ::munmap(mapping, length);
}

namespace {

// pread that retries when interrupted: the count read, or -1 with errno.
ssize_t read_at(int fd, char* into, std::size_t count, long long at)
{
    for (;;) {
        ssize_t const got = ::pread(fd, into, count, at);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

int file_range::read_to_end(int fd, long long start, long long file_size)
{
    if (int const error = read(fd, start, file_size); error != 0) return error;
    char probe = 0;
    // A start past the stated size was read as an empty range, so the probe begins at start: start
    // 100 with size 0 probes byte 100.
    ssize_t got = read_at(fd, &probe, 1, std::max(start, file_size));
    if (got < 0) return errno;
    if (got == 0) return 0;
    // More than the size said: read it all into the buffer instead.
    std::string whole(data(), bytes());
    whole.push_back(probe);
    for (;;) {
        std::size_t const done = whole.size();
        // The probe byte makes `done` at least 1, so there is room to read and a count of 0 means
        // end of file.
        whole.resize(std::max<std::size_t>(2 * done, 4096));
        got = read_at(fd, &whole[done], whole.size() - done, start + static_cast<long long>(done));
        if (got < 0) return errno;
        whole.resize(done + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    if (mapping != nullptr) ::munmap(mapping, length);
    mapping = nullptr;
    copy = std::move(whole);
    // Taken after the move, since a short string keeps its text inside the object itself.
    first = copy.data();
    size = copy.size();
    return 0;
}

int file_range::read(int fd, long long start, long long end)
{
    if (end <= start) return 0;
    long long const page = ::sysconf(_SC_PAGESIZE);
    // mmap takes only page-aligned offsets: start 5000 with 4096-byte pages maps from 4096, and
    // the data begins 904 bytes in.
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
        ssize_t const got = read_at(fd, &copy[done], copy.size() - done, start + static_cast<long long>(done));
        if (got < 0) return errno;
        if (got == 0) break;  // the file shrank: read what there is
        done += static_cast<std::size_t>(got);
    }
    copy.resize(done);
    first = copy.data();
    size = copy.size();
    return 0;
}
