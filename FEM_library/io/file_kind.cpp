/*
 * Tests the mode's type bits in turn; a regular file also gets the last text.
 */
#include "io/file_kind.h"

#include <sys/stat.h>

char const* file_kind(mode_t const mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}
