// Buffered writing of result files; see buffered_file.h.
#include "io/buffered_file.h"

#include <cerrno>
#include <unistd.h>

buffered_file::buffered_file(int const descriptor) : fd(descriptor) { pending.reserve(chunk + 4096); }

// The first error sticks: later calls write nothing, drop the pending text and return the same
// errno. A partial write resumes at done, and one of zero bytes becomes EIO, which ends the loop.
int buffered_file::flush()
{
    std::size_t done = 0;
    while (error == 0 && done < pending.size()) {
        ssize_t const n = ::write(fd, pending.data() + done, pending.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    pending.clear();
    return error;
}
