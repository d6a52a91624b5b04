// The ranks' runs of a file copied into it through memory maps of it, each
// rank its own runs at once. Buffered writes to one file take the file's
// lock for the whole call, so ranks writing their parts of it with write
// or MPI-IO wait for each other while the kernel finds pages for the
// text; page faults on a map of it do not, and the pages of every part are
// made at the same time. Only where every rank shares the machine's page
// cache (one node) and the file system reserves space ahead (fallocate),
// so that a copy never meets a full disk.
#pragma once

#include <petscsys.h>
#include <string>
#include <vector>

// One contiguous run of the file: `length` bytes of `data` at `offset`.
struct file_run {
    long long offset;
    char const* data;
    std::size_t length;
};

// Collective: empties `path` (creating it if need be), reserves every
// rank's runs and copies them in. `written`, the same on every rank: true
// when the file holds every rank's runs; false when this way could not be
// taken (another node, a device, a file system without fallocate, no
// space, a limit) or a copy failed, so that the caller writes the whole
// file its usual way and reports that way's reason.
PetscErrorCode write_mapped_runs(MPI_Comm comm, std::string const& path, std::vector<file_run> const& runs,
                                 PetscBool* written);
