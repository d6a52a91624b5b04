// Single pass over the raw bytes: values are converted with std::from_chars,
// which is correctly rounded, so the doubles equal those of classic-locale
// stream extraction without paying for a stream per value.
#include "parse_table.h"

#include "populate_memory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string quoted(char const* first, char const* last)
{
    constexpr std::ptrdiff_t shown = 40;
    std::string word(first, last - first > shown ? first + shown : last);
    for (char& c : word)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    if (last - first > shown) word += "...";
    return "'" + word + "'";
}

// Converts one word the way the classic-locale extraction of a double reads
// it: optional sign, digits with an optional point, optional exponent.
// Words the stream would stop inside ("1.5x", "inf", "0x10") are refused.
enum class word_status { ok, not_a_number, overflow };

word_status convert(char const* first, char const* last, double& value)
{
    char const* p = first;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    if (p == last || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) return word_status::not_a_number;
    // Whole numbers of up to 15 digits (node ids, counts) are exact in a
    // double, so summing their digits gives the correctly rounded value
    // directly; most of a mesh's tables are such words.
    if (last - p <= 15) {
        std::int64_t whole = 0;
        char const* q = p;
        for (; q != last && static_cast<unsigned>(*q - '0') < 10; ++q) whole = whole * 10 + (*q - '0');
        if (q == last) {
            value = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
            return word_status::ok;
        }
    }
    auto [end, ec] = std::from_chars(p, last, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument || end != last) return word_status::not_a_number;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike; only overflow is an
        // error, an underflowing value reads as its denormal or zero.
        std::string copy(p, last);
        value = std::strtod(copy.c_str(), nullptr);
        if (std::isinf(value)) return word_status::overflow;
    }
    if (negative) value = -value;
    return word_status::ok;
}

}  // namespace

bool parse_table(char const* text, std::size_t size, Eigen::MatrixXd& table, std::string& problem)
{
    table.resize(0, 0);
    problem.clear();
    char const* p = text;
    char const* const end = text + size;
    // Editors may start a UTF-8 file with a byte-order mark.
    if (size >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;

    // Values go straight into the matrix, sized from the line count (an upper
    // bound on the rows) and the first line's value count.
    // Exact for the usual file that ends in a line feed: a column-major
    // matrix with rows to spare must be copied whole to drop them.
    std::size_t const max_rows =
        static_cast<std::size_t>(std::count(p, end, '\n')) + (p < end && end[-1] != '\n' ? 1 : 0);
    Eigen::Index columns = 0, rows = 0;
    std::size_t line = 0;
    std::size_t blank_line = 0;  // first blank line not yet followed by values
    std::vector<double> first_line;
    char const* line_start = p;
    while (p < end) {
        ++line;
        line_start = p;
        Eigen::Index on_line = 0;
        while (p < end && *p != '\n') {
            if (is_blank(*p)) {
                ++p;
                continue;
            }
            char const* word = p;
            while (p < end && *p != '\n' && !is_blank(*p)) ++p;
            double value;
            switch (convert(word, p, value)) {
            case word_status::ok: break;
            case word_status::not_a_number:
                problem = "line " + std::to_string(line) + ": " + quoted(word, p) + " is not a number";
                table.resize(0, 0);
                return false;
            case word_status::overflow:
                problem = "line " + std::to_string(line) + ": " + quoted(word, p) + " is too large for a double";
                table.resize(0, 0);
                return false;
            }
            if (rows == 0) {
                first_line.push_back(value);
            } else if (on_line < columns) {
                if (rows == table.rows())
                    table.conservativeResize(2 * rows, columns);  // cannot happen; never write past the end
                table(rows, on_line) = value;
            }
            ++on_line;
        }
        if (p < end) ++p;  // the line feed
        if (on_line == 0) {
            if (blank_line == 0) blank_line = line;
            continue;
        }
        if (blank_line != 0) {
            problem = "line " + std::to_string(blank_line) + ": blank line inside the table";
            table.resize(0, 0);
            return false;
        }
        if (rows == 0) {
            columns = on_line;
            // A row of c values takes at least 2c bytes (value and separator
            // or line end), which bounds the rows by what the text holds:
            // blank lines counted above must not size the matrix.
            std::size_t const fit_rows =
                (static_cast<std::size_t>(end - line_start) + 1) / (2 * static_cast<std::size_t>(columns));
            table.resize(static_cast<Eigen::Index>(std::min(max_rows, fit_rows)), columns);
            populate_memory(table.data(), static_cast<std::size_t>(table.size()) * sizeof(double));
            for (Eigen::Index k = 0; k < columns; ++k) table(0, k) = first_line[static_cast<std::size_t>(k)];
        } else if (on_line != columns) {
            problem = "line " + std::to_string(line) + ": " + std::to_string(on_line) + " values, but line 1 has " +
                      std::to_string(columns);
            table.resize(0, 0);
            return false;
        }
        ++rows;
    }
    if (rows == 0) {
        table = Eigen::MatrixXd::Zero(1, 1);
        return true;
    }
    if (rows < table.rows()) table.conservativeResize(rows, columns);
    return true;
}
