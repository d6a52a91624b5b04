// A lock on an input folder itself (flock on its directory): poisson-prep
// holds it exclusively while it replaces the tables, the solvers hold it
// shared from reading the tables to writing their results, so that a solve
// never reads half a rewrite and two rewrites never interleave. Nothing is
// created in the folder, so a read-only folder can be locked too.
#pragma once

#include <string>

class folder_lock {
public:
    folder_lock() = default;
    ~folder_lock() { release(); }
    folder_lock(folder_lock const&) = delete;
    folder_lock& operator=(folder_lock const&) = delete;

    // Locks `folder`, exclusively or shared; without `wait`, a lock another
    // process holds in the way gives EWOULDBLOCK at once. Returns 0 or the
    // errno of the failure.
    int acquire(std::string const& folder, bool exclusive, bool wait);
    void release();

private:
    int descriptor_ = -1;
};
