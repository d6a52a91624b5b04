// The guards around a run: the size estimate that refuses impossible meshes
// and the progress watcher that stays quiet on short runs.
#include <gtest/gtest.h>

#include <cmath>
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

// An edge node on every edge: a size whose linear mesh fits can be refused
// at order 2, and the message then counts the nodes too.
TEST(SizeGuard, QuadraticMeshesCountTheirEdgeNodes)
{
    struct Case {
        std::array<double, 3> extent;
        int dim;
        double h, memory;
    };
    // 8.5e6 tetrahedra in 10 GB: 8.5 GB of linear ones, 24 GB with the
    // 1.2 edge nodes a tetrahedron; 2.3e6 triangles in 5 GB: 2.3 and 7.5 GB.
    for (const Case& c : std::vector<Case>{{{1, 1, 1}, 3, 0.01, 1e10}, {{1, 1, 0}, 2, 0.001, 5e9}}) {
        SCOPED_TRACE(c.dim);
        EXPECT_FALSE(size_refusal(c.extent, c.dim, c.h, c.memory).has_value());
        EXPECT_FALSE(size_refusal(c.extent, c.dim, c.h, c.memory, "--size", 1).has_value());
        const auto refused = size_refusal(c.extent, c.dim, c.h, c.memory, "--size", 2);
        ASSERT_TRUE(refused.has_value());
        EXPECT_NE(refused->find("elements of order 2 with about "), std::string::npos) << *refused;
        const double elements = estimated_elements(c.extent, c.dim, c.h);
        EXPECT_FALSE(count_refusal(elements, c.memory, "--size-in core", c.dim, 1).has_value());
        EXPECT_TRUE(count_refusal(elements, c.memory, "--size-in core", c.dim, 2).has_value());
        // The size that would fill the memory grows with the order's cost.
        EXPECT_GT(smallest_size(c.extent, c.dim, c.memory, 2), smallest_size(c.extent, c.dim, c.memory, 1));
    }
    // Gmsh's meshes of the examples hold 1.5 edges a triangle and 1.22 to
    // 1.25 a tetrahedron: 3.9 and 7.5 to 7.8 nodes at order 2 per vertex.
    EXPECT_NEAR(estimated_nodes(1e6, 2, 2) / estimated_nodes(1e6, 2, 1), 3.9, 0.2);
    EXPECT_NEAR(estimated_nodes(1e6, 3, 2) / estimated_nodes(1e6, 3, 1), 7.5, 0.6);
}

// A face, curve or point refined in 3D is at least one layer of elements of
// its size, not the zero volume of its box.
TEST(SizeGuard, FineRegionOfNoVolumeCountsALayerOfItsElements)
{
    const double plain = estimated_elements({1, 1, 1}, 3, 0.1);
    const double face = estimated_elements({1, 1, 1}, 3, 0.1, {{{1, 1, 0}, 0.001}}, 0.1) - plain;
    EXPECT_GT(face, 1 * 1 * 0.001 / estimated_elements({1, 1, 1}, 3, 1) / 1e-9 * 0.99);  // the layer alone
    const double point = estimated_elements({1, 1, 1}, 3, 0.1, {{{0, 0, 0}, 1e-6}}, 0.1) - plain;
    // Around a point the sizes grow back fast: a ball would hold
    // 4 pi / c (band / (bulk - h))^3 ln(bulk / h), about 1200 elements, the
    // box grown around it twice that.
    const double ball = 4 * M_PI * 6 * std::sqrt(2.0) * std::log(1e5);
    EXPECT_GT(point, ball);
    EXPECT_LT(point, 2 * ball);
    EXPECT_FALSE(count_refusal(plain + face, 1e11, "--size-in top=0.001").has_value());
    EXPECT_TRUE(count_refusal(estimated_elements({1, 1, 1}, 3, 0.1, {{{1, 1, 0}, 1e-5}}, 0.1), 1e9, "--size-in top")
                    .has_value());
}

// The band's count is the integral of 1 / element measure across it, the
// size growing linearly from h to the bulk's, and stops at the model's
// sides: checked against a sum.
TEST(SizeGuard, BandCountIsTheIntegralOfTheGradedSize)
{
    const double h = 0.01, bulk = 0.1, band = 0.2;
    const std::array<double, 3> layer = {1, 0.1, 0};
    const double counted = estimated_elements({1, 1, 0}, 2, bulk, {{layer, h}}, band) -
                           estimated_elements({1, 1, 0}, 2, bulk) - estimated_elements(layer, 2, h);
    double band_count = 0;
    const int steps = 100000;
    for (int i = 0; i < steps; ++i) {
        const double z = (i + 0.5) * band / steps, size = h + (bulk - h) * z / band;
        // The layer spans the model's width: it grows across only, on both sides.
        band_count += 2 * 1 * band / steps / (std::sqrt(3.0) / 4 * size * size);
    }
    EXPECT_NEAR(counted, band_count, 1e-4 * counted);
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
