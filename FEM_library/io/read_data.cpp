// Reads the whole file (to its end, whatever size it claims) in one go and hands the bytes to parse_table.
#include "io/read_data.h"

#include "io/file_range.h"
#include "io/open_table_file.h"
#include "io/parse_table.h"

#include <unistd.h>

Eigen::MatrixXd read_data(std::string const& path) { return read_table_file(path).table; }

table_file_read read_table_file(std::string const& path, content_digest* digest, bool* digested)
{
    if (digested != nullptr) *digested = false;
    opened_table_file const file = open_table_file(path);
    table_file_read read{Eigen::MatrixXd(), file.problem, file.unopened};
    if (file.descriptor < 0) {
        if (!read.unopened.empty()) read.table = Eigen::MatrixXd::Zero(1, 1);  // the placeholder table
        return read;
    }
    file_range text;
    int const error = text.read_to_end(file.descriptor, 0, file.size);
    ::close(file.descriptor);
    if (error != 0) {
        read.problem = cannot_be_read(error);
    } else {
        read.problem = parse_table(text.data(), text.bytes(), read.table);
        if (digest != nullptr) *digest = digest_of(text.data(), text.bytes());
        if (digested != nullptr) *digested = true;
    }
    return read;
}
