// How long does reading a coordinates table of a million rows take?
// Writes the table to a temporary file, reads it back with read_data a few
// times and prints the best time. Usage: read_table_benchmark [rows]
#include "io/read_data.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    long const rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    char path[] = "/tmp/read_table_benchmark_XXXXXX";
    int const fd = ::mkstemp(path);
    if (fd < 0) return 1;
    std::FILE* file = ::fdopen(fd, "w");
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> coordinate(0.0, 1.0);
    for (long r = 0; r < rows; ++r)
        std::fprintf(file, "%.17g %.17g %.17g\n", coordinate(random), coordinate(random), coordinate(random));
    std::fclose(file);

    double best = 1e30;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto const start = std::chrono::steady_clock::now();
        Eigen::MatrixXd const table = read_data(path);
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (table.rows() != rows || table.cols() != 3) {
            std::fprintf(stderr, "read %ld x %ld, expected %ld x 3\n", static_cast<long>(table.rows()),
                         static_cast<long>(table.cols()), rows);
            ::unlink(path);
            return 1;
        }
        if (seconds < best) best = seconds;
    }
    ::unlink(path);
    std::printf("read_data: %ld rows x 3 columns (17 significant digits) in %.3f s (best of 3)\n", rows, best);
    return 0;
}
