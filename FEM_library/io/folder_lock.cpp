// flock on the folder's directory descriptor; see folder_lock.h.
#include "io/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int folder_lock::acquire(std::string const& folder, bool const exclusive, bool const wait)
{
    // An flock still held through another descriptor would conflict with the new request, even
    // within this process, so it goes first.
    release();
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int const operation = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    int result = 0;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {}
    if (result != 0) {
        // close may change errno, so the reason is saved first.
        int const error = errno;
        ::close(fd);
        return error;
    }
    descriptor_ = fd;
    return 0;
}

void folder_lock::release()
{
    // Makes a second release, such as the destructor's, do nothing.
    if (descriptor_ < 0) return;
    ::close(descriptor_);  // closing the only descriptor releases the lock
    descriptor_ = -1;
}
