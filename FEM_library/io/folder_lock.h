// A lock on an input folder itself (flock on its directory, the lock
// folder_result_lock takes while results are replaced): poisson-prep holds
// it exclusively while it replaces the tables, the solvers hold it shared
// while they read the tables, so that a solve never reads half a rewrite
// and two rewrites never interleave. Nothing is created in the folder, so a
// read-only folder can be locked too. A process holding it shared must
// release it before taking folder_result_lock, which would wait on it.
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
