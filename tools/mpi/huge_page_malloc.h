// Large heap blocks on transparent huge pages. On the virtual machines this
// tool runs on, the first write to each fresh 4 KiB page costs about ten
// microseconds, which for a mesh of millions of nodes is seconds of every
// stage that builds arrays (PETSc's matrices and multigrid levels
// included). glibc madvises its blocks for huge pages when its
// glibc.malloc.hugetlb tunable is 1, and reads tunables only at start-up.
#pragma once

// Called first thing in main: unless GLIBC_TUNABLES is already set (the
// user's choice stands), sets it and restarts the program in place (same
// process, same arguments). Returns when no restart is needed or possible.
void restart_with_huge_page_malloc(char** argv);
