// Bytes [start, end) of an open file, for parsing in place: mapped where the
// system allows, which spares a copy of the text in fresh memory, else read
// into a buffer. The console program reads whole tables through it, the MPI
// tool each rank's byte range of one.
#pragma once

#include <cstddef>
#include <string>

class file_range {
public:
    file_range() = default;
    file_range(file_range const&) = delete;
    file_range& operator=(file_range const&) = delete;
    ~file_range();

    // 0 or the errno of the failure. A file that shrank since its size was
    // taken yields what it still holds.
    int read(int fd, long long start, long long end);

    // Bytes [start, end of file). `file_size` is the file's length as fstat gave
    // it, which a file in /proc reports as 0 and a growing file outdates:
    // what lies past it is read too.
    int read_to_end(int fd, long long start, long long file_size);

    char const* data() const { return first; }
    std::size_t bytes() const { return size; }

private:
    void* mapping = nullptr;
    std::size_t length = 0;
    std::string copy;
    char const* first = "";
    std::size_t size = 0;
};
