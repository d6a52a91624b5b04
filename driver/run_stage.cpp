#include "run_stage.h"

#include <iomanip>
#include <iostream>

double elapsed_seconds(stage_clock::time_point start, stage_clock::time_point end)
{
    auto const ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    return static_cast<double>(static_cast<float>(ticks) / 1e9f);
}

stage::stage(char const* message, bool padded) : start(stage_clock::now())
{
    if (padded)
        std::cout << std::left << std::setw(40) << message;
    else
        std::cout << message;
}

void stage::done()
{
    std::cout << "\b\b\b DONE in " << elapsed_seconds(start, stage_clock::now()) << " seconds" << std::endl;
}
