// Reads the whole file in one go and hands the bytes to parse_table.
#include "read_data.h"

#include "parse_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

Eigen::MatrixXd read_data(std::string const& path)
{
    std::string problem;
    Eigen::MatrixXd table = read_data(path, problem);
    if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", path.c_str(), problem.c_str());
    return table;
}

Eigen::MatrixXd read_data(std::string const& path, std::string& problem)
{
    problem.clear();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Eigen::MatrixXd::Zero(1, 1);  // missing: the placeholder table
    if (S_ISDIR(info.st_mode)) {
        problem = "is a directory, not a table file";
        return Eigen::MatrixXd();
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return Eigen::MatrixXd::Zero(1, 1);

    std::string text;
    char chunk[1 << 16];
    if (S_ISREG(info.st_mode)) text.reserve(static_cast<std::size_t>(info.st_size));
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    bool const failed = std::ferror(file) != 0;
    int const error = errno;
    std::fclose(file);
    if (failed) {
        problem = std::string("cannot be read: ") + std::strerror(error);
        return Eigen::MatrixXd();
    }

    Eigen::MatrixXd table;
    parse_table(text.data(), text.size(), table, problem);
    return table;
}
