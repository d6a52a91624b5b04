// The processor count follows the affinity mask (taskset, cpusets, mpirun's
// binding), not the machine's core count: this thread narrowed to one
// processor counts one.
#include "io/usable_processors.h"

#include <gtest/gtest.h>

#include <sched.h>

TEST(UsableProcessors, FollowTheAffinityMaskNotTheMachine)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    EXPECT_EQ(usable_processors(), static_cast<unsigned>(CPU_COUNT(&before)));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    unsigned const narrowed = usable_processors();
    std::vector<unsigned char> const mask = usable_processor_mask();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(narrowed, 1u);
    EXPECT_EQ(processor_count(mask), 1u);
    EXPECT_EQ(mask[static_cast<std::size_t>(first / 8)], 1u << (first % 8));
}
