// Reads the whole file (to its end, whatever size it claims) in one go and hands the bytes to parse_table.
#include "io/read_data.h"

#include "io/file_range.h"
#include "io/open_table_file.h"
#include "io/parse_table.h"

#include <unistd.h>

Eigen::MatrixXd read_data(std::string const& path)
{
    std::string problem;
    return read_data(path, problem);
}

Eigen::MatrixXd read_data(std::string const& path, std::string& problem)
{
    std::string unopened;
    return read_data(path, problem, unopened);
}

Eigen::MatrixXd read_data(std::string const& path, std::string& problem, std::string& unopened)
{
    long long file_size = 0;
    int const fd = open_table_file(path, file_size, problem, unopened);
    if (fd < 0) return unopened.empty() ? Eigen::MatrixXd() : Eigen::MatrixXd::Zero(1, 1);  // the placeholder table

    file_range text;
    int const error = text.read_to_end(fd, 0, file_size);
    ::close(fd);
    if (error != 0) {
        problem = cannot_be_read(error);
        return Eigen::MatrixXd();
    }
    Eigen::MatrixXd table;
    parse_table(text.data(), text.bytes(), table, problem);
    return table;
}
