/*
 * Changes only the environment, which a program started by execv inherits.
 */
#include "huge_page_malloc.h"

#include <cstdlib>

void ask_for_huge_page_malloc()
{
    if (std::getenv("GLIBC_TUNABLES") == nullptr) ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
}
