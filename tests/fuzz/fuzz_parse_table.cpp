// libFuzzer target for the table reader. Beyond "never crashes", it holds
// the reader to its contract: an accepted text is a non-empty table of
// finite values, holding exactly the words of the text in reading order,
// each equal to what the C library's strtod makes of it, and surviving a
// print-and-reparse unchanged; a refused text yields an empty table with a
// one-line reason that starts with an existing line number.
#include "io/parse_table.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The words of the text in reading order, split the simple way: at line
// feeds and blanks, after an optional UTF-8 byte-order mark.
std::vector<std::string> words_of(char const* text, std::size_t size)
{
    std::size_t i = size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    std::vector<std::string> words;
    auto const separates = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
    };
    while (i < size) {
        if (separates(text[i])) {
            ++i;
            continue;
        }
        std::size_t const start = i;
        while (i < size && !separates(text[i])) ++i;
        words.emplace_back(text + start, i - start);
    }
    return words;
}

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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
    std::string problem = parse_table(text, size, table);
    if (!problem.empty()) {
        if (table.size() != 0) finding("refused text left a non-empty table", problem);
        if (problem.find('\n') != std::string::npos) finding("reason is not one line", problem);
        unsigned long line = 0;
        if (std::sscanf(problem.c_str(), "line %lu:", &line) != 1 || line < 1 || line > line_count(text, size))
            finding("reason does not start with an existing line number", problem);
        return 0;
    }
    if (table.rows() < 1 || table.cols() < 1) finding("accepted table has no rows or columns", problem);
    if (static_cast<std::size_t>(table.rows()) > line_count(text, size)) finding("more rows than lines", problem);
    for (Eigen::Index i = 0; i < table.size(); ++i)
        if (!std::isfinite(table.data()[i])) finding("accepted table holds a non-finite value", printed(table));

    // Text without any word is the 1x1 table 0; otherwise word w is entry
    // (w / columns, w % columns).
    std::vector<std::string> const words = words_of(text, size);
    if (words.empty()) {
        if (table.size() != 1 || !same_double(table(0, 0), 0.0)) finding("text without values is not the table 0", "");
    } else {
        if (words.size() != static_cast<std::size_t>(table.size()))
            finding("word count differs from table size", printed(table));
        for (std::size_t w = 0; w < words.size(); ++w) {
            double const expected = std::strtod(words[w].c_str(), nullptr);
            auto const r = static_cast<Eigen::Index>(w / static_cast<std::size_t>(table.cols()));
            auto const k = static_cast<Eigen::Index>(w % static_cast<std::size_t>(table.cols()));
            if (!same_double(table(r, k), expected)) finding("value differs from strtod", words[w]);
        }
    }

    std::string const again = printed(table);
    Eigen::MatrixXd reread;
    if (!(problem = parse_table(again.data(), again.size(), reread)).empty())
        finding("printed table is refused", problem);
    if (reread.rows() != table.rows() || reread.cols() != table.cols() ||
        std::memcmp(reread.data(), table.data(), sizeof(double) * static_cast<std::size_t>(table.size())) != 0)
        finding("printed table reads back differently", again);
    return 0;
}
