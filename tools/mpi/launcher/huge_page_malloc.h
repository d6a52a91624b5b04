// Large heap blocks on transparent huge pages. On the virtual machines this
// tool runs on, the first write to each fresh 4 KiB page costs about ten
// microseconds, which for a mesh of millions of nodes is seconds of every
// stage that builds arrays (PETSc's matrices and multigrid levels
// included). glibc madvises its blocks for huge pages when its
// glibc.malloc.hugetlb tunable is 1, and reads tunables only at start-up,
// so the solver is started with them by this small program, which links
// none of PETSc's libraries (loading and initialising them twice, as a
// restart of the solver itself would, costs 0.1 s a run).
#pragma once

// Sets GLIBC_TUNABLES=glibc.malloc.hugetlb=1 unless GLIBC_TUNABLES is set
// (the user's choice stands).
void ask_for_huge_page_malloc();
