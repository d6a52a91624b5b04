// The guards around a run: the size estimate that refuses impossible meshes
// and the progress watcher that stays quiet on short runs.
#include <gtest/gtest.h>

#include <sstream>

#include "progress.h"
#include "size_guard.h"

namespace prep {
namespace {

TEST(SizeGuard, EstimateCoversTheBoxWithIdealElements)
{
    // 100 x 100 squares of side 0.01, two triangles each, ~15% more for
    // equilateral ones; ~8.5 regular tetrahedra fill a unit cube of side h.
    EXPECT_NEAR(estimated_elements({1, 1, 0}, 2, 0.01), 23094, 1);
    EXPECT_NEAR(estimated_elements({0, 1, 1}, 2, 0.01), 23094, 1);  // the plane need not be z = 0
    EXPECT_NEAR(estimated_elements({1, 1, 1}, 3, 0.1), 8485, 1);
}

TEST(SizeGuard, RefusesWhatMemoryCannotHold)
{
    const double gigabyte = 1e9;
    struct Case {
        std::array<double, 3> extent;
        int dim;
        double h;
        bool refused;
    };
    const std::vector<Case> cases = {
        {{2, 1, 0}, 2, 0.01, false},   {{2, 1, 0}, 2, 1e-300, true},  // overflows to infinity
        {{1, 1, 1}, 3, 0.005, false},                                 // 6.8e7 elements of 1 kB fit in 100 GB
        {{1, 1, 1}, 3, 0.001, true},                                  // 8.5e9 elements
        {{0, 0, 0}, 2, 1e-300, false},                                // nothing to mesh
    };
    for (const Case& c : cases) {
        auto reason = size_refusal(c.extent, c.dim, c.h, 100 * gigabyte);
        EXPECT_EQ(reason.has_value(), c.refused) << c.h << ": " << reason.value_or("");
    }
    EXPECT_NE(size_refusal({1, 1, 1}, 3, 0.001, gigabyte)->find("--size 0.001 would give about 8.49e+09"),
              std::string::npos);
}

TEST(Progress, QuietWhenTheRunEndsEarly)
{
    std::ostringstream out;
    {
        Progress p(out, std::chrono::seconds(10));
        p.stage("meshing 2D");
    }
    EXPECT_EQ(out.str(), "");
}

TEST(Progress, NamesStagesOnceTheQuietPeriodIsOver)
{
    std::ostringstream out;
    Progress p(out, std::chrono::milliseconds(0), std::chrono::milliseconds(150));
    p.stage("meshing 3D");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    p.stage("writing out");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    p.finish();
    const std::string s = out.str();
    EXPECT_NE(s.find("poisson-prep: meshing 3D (started at 0.0 s)\n"), std::string::npos) << s;
    EXPECT_NE(s.find("poisson-prep: still meshing 3D, "), std::string::npos) << s;
    EXPECT_NE(s.find("poisson-prep: writing out (started at "), std::string::npos) << s;
    EXPECT_NE(s.find("poisson-prep: done after "), std::string::npos) << s;
}

}  // namespace
}  // namespace prep
