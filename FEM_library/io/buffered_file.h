// A result file's text collected in memory and handed to the file a
// megabyte at a time, so that writing millions of short lines costs few
// system calls and the text never has to be held whole.
#pragma once

#include <cstddef>
#include <string>

class buffered_file {
public:
    explicit buffered_file(int descriptor);

    // Where the next text goes; call settle() after appending.
    std::string& text() { return pending; }
    void settle()
    {
        if (pending.size() >= chunk) flush();
    }

    // Returns 0 or the errno of the first failed write.
    int flush();

private:
    static constexpr std::size_t chunk = 1 << 20;
    int fd;
    int error = 0;
    std::string pending;
};
