// libFuzzer target for the table reader. Beyond "never crashes", it holds
// the reader to its contract: an accepted text is a non-empty table of
// finite values that survives a print-and-reparse unchanged (so no value is
// shifted, truncated or invented), and a refused text yields an empty table
// with a one-line reason that starts with an existing line number.
#include "parse_table.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void finding(char const* what, std::string const& detail)
{
    std::fprintf(stderr, "parse_table contract broken: %s (%s)\n", what, detail.c_str());
    std::abort();
}

std::size_t line_count(char const* text, std::size_t size)
{
    std::size_t lines = 1;
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] == '\n') ++lines;
    return lines;
}

// Every value with 17 significant digits, one row per line: the shortest
// form that is guaranteed to read back as the same double.
std::string printed(Eigen::MatrixXd const& table)
{
    std::string text;
    char word[40];
    for (Eigen::Index r = 0; r < table.rows(); ++r) {
        for (Eigen::Index k = 0; k < table.cols(); ++k) {
            std::snprintf(word, sizeof word, k == 0 ? "%.17g" : " %.17g", table(r, k));
            text += word;
        }
        text += '\n';
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto const* text = reinterpret_cast<char const*>(data);
    Eigen::MatrixXd table;
    std::string problem;
    if (!parse_table(text, size, table, problem)) {
        if (table.size() != 0) finding("refused text left a non-empty table", problem);
        if (problem.empty() || problem.find('\n') != std::string::npos) finding("reason is not one line", problem);
        unsigned long line = 0;
        if (std::sscanf(problem.c_str(), "line %lu:", &line) != 1 || line < 1 || line > line_count(text, size))
            finding("reason does not start with an existing line number", problem);
        return 0;
    }
    if (!problem.empty()) finding("accepted text came with a reason", problem);
    if (table.rows() < 1 || table.cols() < 1) finding("accepted table has no rows or columns", problem);
    if (static_cast<std::size_t>(table.rows()) > line_count(text, size)) finding("more rows than lines", problem);
    for (Eigen::Index i = 0; i < table.size(); ++i)
        if (!std::isfinite(table.data()[i])) finding("accepted table holds a non-finite value", printed(table));

    std::string const again = printed(table);
    Eigen::MatrixXd reread;
    if (!parse_table(again.data(), again.size(), reread, problem)) finding("printed table is refused", problem);
    if (reread.rows() != table.rows() || reread.cols() != table.cols() ||
        std::memcmp(reread.data(), table.data(), sizeof(double) * static_cast<std::size_t>(table.size())) != 0)
        finding("printed table reads back differently", again);
    return 0;
}
