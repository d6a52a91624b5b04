// The processors this process may run on: its affinity mask, which
// taskset, a cgroup's cpuset and mpirun's binding narrow, not the machine's
// core count. What a suggested or running rank count is measured against.
#pragma once

#include <vector>

// One bit per processor (bit i of byte i / 8 for processor i), as
// sched_getaffinity gives it; every processor the machine reports when
// that fails.
std::vector<unsigned char> usable_processor_mask();

// The bits set in `mask`.
unsigned processor_count(std::vector<unsigned char> const& mask);

// processor_count(usable_processor_mask()), at least 1.
unsigned usable_processors();
