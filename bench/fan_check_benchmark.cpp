// How long does the input check take on a fan, the mesh where one node
// belongs to every element? The duplicate checks group rows by their
// smallest node, so a fan puts the whole mesh in one group. Builds the
// tables in memory (triangles around node 0, an edge record on every rim
// edge), runs the console program's check stage a few times and prints the
// best times of its two parts. Usage: fan_check_benchmark [triangles]
#include "input/check_input.h"
#include "input/input_warnings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

input_tables fan_tables(int triangles)
{
    input_tables t;
    t.general.resize(7, 1);
    t.general << 5, triangles + 2, triangles, 1, 0, triangles, 0;
    t.coordinates.resize(triangles + 2, 2);
    t.coordinates.row(0) << 0.0, 0.0;
    // The rim on a half circle, counter-clockwise.
    double const step = std::acos(-1.0) / triangles;
    for (int k = 0; k <= triangles; ++k) t.coordinates.row(k + 1) << std::cos(k * step), std::sin(k * step);
    t.connectivity.resize(triangles, 3);
    t.line_neumann_bc.resize(triangles, 3);
    for (int k = 0; k < triangles; ++k) {
        t.connectivity.row(k) << 0, k + 1, k + 2;
        t.line_neumann_bc.row(k) << k + 1, k + 2, 1.0;
    }
    t.dirichlet_bc.resize(1, 2);
    t.dirichlet_bc << 0, 0.0;
    t.material = Eigen::MatrixXd::Ones(triangles, 1);
    t.source = Eigen::MatrixXd::Zero(triangles, 1);
    t.surf_neumann_bc = Eigen::MatrixXd::Zero(1, 1);
    return t;
}

// Wall and processor time in seconds.
std::array<double, 2> now()
{
    return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
            static_cast<double>(std::clock()) / CLOCKS_PER_SEC};
}

}  // namespace

int main(int argc, char** argv)
{
    int const triangles = argc > 1 ? std::atoi(argv[1]) : 300000;
    if (triangles < 1) return 1;
    input_tables const tables = fan_tables(triangles);
    // The check stage is both verdicts: whether the tables can be solved,
    // and what looks wrong in them (the duplicate checks). Processor time
    // beside wall time: on a shared machine the wall time counts the waits.
    double best_verdict[2] = {1e30, 1e30}, best_warnings[2] = {1e30, 1e30};
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto const start = now();
        input_verdict const verdict = check_input(tables);
        auto const middle = now();
        std::vector<std::string> const warnings = input_warnings(tables);
        auto const end = now();
        if (!verdict.problem.empty() || !warnings.empty()) {
            std::fprintf(stderr, "the fan was not accepted cleanly: %s\n",
                         verdict.problem.empty() ? warnings.front().c_str() : verdict.problem.c_str());
            return 1;
        }
        for (int k = 0; k < 2; ++k) {
            best_verdict[k] = std::min(best_verdict[k], middle[k] - start[k]);
            best_warnings[k] = std::min(best_warnings[k], end[k] - middle[k]);
        }
    }
    std::printf("input check of a fan of %d triangles and %d edge records (best of 3, wall / processor seconds): "
                "verdict %.3f / %.3f, warnings %.3f / %.3f\n",
                triangles, triangles, best_verdict[0], best_verdict[1], best_warnings[0], best_warnings[1]);
    return 0;
}
