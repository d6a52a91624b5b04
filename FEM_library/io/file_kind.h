// How a path that is not a regular file is named in a refusal ("a FIFO",
// "a directory", ...): the table reader and poisson-prep's model check say
// it the same way.
#pragma once

#include <sys/types.h>

char const* file_kind(mode_t mode);
