#include "huge_page_malloc.h"

#include <cstdlib>
#include <unistd.h>

void restart_with_huge_page_malloc(char** argv)
{
    if (std::getenv("GLIBC_TUNABLES") != nullptr) return;
    if (::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    // Still here: the restart failed; run with the usual pages.
}
