// The one pass over a table's text that both readers share: parse_table
// (the whole file, into a column-major matrix) and parse_table_slice (one
// rank's run of lines, row-major). A template so that storing a value stays
// an inlined write in the console program's hot loop.
#pragma once

#include "io/table_text_problem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace table_text {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Editors may start a UTF-8 file with a byte-order mark.
inline char const* skip_byte_order_mark(char const* p, char const* end)
{
    if (end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        return p + 3;
    return p;
}

inline std::string quoted(char const* first, char const* last)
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
// Values are converted with std::from_chars, which is correctly rounded, so
// the doubles equal those of stream extraction without a stream per value.
inline table_text_fault::kind_t convert(char const* first, char const* last, double& value)
{
    char const* p = first;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    if (p == last || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'))
        return table_text_fault::not_a_number;
    // Whole numbers of up to 15 digits (node ids, counts) are exact in a
    // double, so summing their digits gives the correctly rounded value
    // directly; most of a mesh's tables are such words.
    if (last - p <= 15) {
        std::int64_t whole = 0;
        char const* q = p;
        for (; q != last && static_cast<unsigned>(*q - '0') < 10; ++q) whole = whole * 10 + (*q - '0');
        if (q == last) {
            value = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
            return table_text_fault::none;
        }
    }
    auto [end, ec] = std::from_chars(p, last, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument || end != last) return table_text_fault::not_a_number;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike; only overflow is an
        // error, an underflowing value reads as its denormal or zero.
        std::string copy(p, last);
        value = std::strtod(copy.c_str(), nullptr);
        if (std::isinf(value)) return table_text_fault::too_large;
    }
    if (negative) value = -value;
    return table_text_fault::none;
}

// What one pass saw; lines are numbered from 1 at the start of the text.
struct scan_result {
    long long lines = 0;              // lines in the text (an unterminated last line counts)
    long long rows = 0;               // values lines stored before any fault
    long long columns = 0;            // values on the first values line
    long long first_values_line = 0;  // first line holding a word, 0 when none
    long long first_blank_line = 0;   // first blank line not followed by values, 0 when none
    table_text_fault fault;           // the first fault; the pass stops there
};

// The words of the line at `p`, up to its line feed (left for the caller):
// the k-th value goes to `store(k, value)`. Returns how many values there
// were; at a word that is not a value, sets `fault` (kind and word) and
// returns the count before it.
template <class Store>
long long scan_words(char const*& p, char const* const end, table_text_fault& fault, Store&& store)
{
    long long count = 0;
    bool carriage_return = false;  // met on this line so far
    while (p < end && *p != '\n') {
        if (is_blank(*p)) {
            carriage_return |= *p == '\r';
            ++p;
            continue;
        }
        // A word after a carriage return on the same line: the text's lines
        // end in CR alone, and read as one line they would make one long row.
        if (carriage_return) {
            fault.kind = table_text_fault::carriage_return;
            return count;
        }
        char const* word = p;
        while (p < end && *p != '\n' && !is_blank(*p)) ++p;
        double value;
        fault.kind = convert(word, p, value);
        if (fault.kind != table_text_fault::none) {
            fault.word = quoted(word, p);
            return count;
        }
        store(count++, value);
    }
    return count;
}

// Reads the text [p, end) line by line. The first values line fixes the
// column count, and `sink.start(capacity, columns, first_values)` is told
// the rows the text can hold at most; each later row's values go to
// `sink.put(row, column, value)`, rows numbered from 0.
template <class Sink>
scan_result scan(char const* p, char const* const end, Sink& sink)
{
    scan_result r;
    // The line count bounds the rows, exactly for the usual text that ends in
    // a line feed.
    r.lines = static_cast<long long>(std::count(p, end, '\n')) + (p < end && end[-1] != '\n' ? 1 : 0);
    long long line = 0, rows = 0, columns = 0;
    long long blank_line = 0;  // first blank line not yet followed by values
    std::vector<double> first_line;
    auto stop = [&](table_text_fault::kind_t kind) {
        r.fault.kind = kind;
        r.fault.line = line;
        r.rows = rows;
        r.columns = columns;
        r.first_blank_line = blank_line;
        if (r.first_values_line == 0) r.first_values_line = line;
        return r;
    };
    while (p < end) {
        ++line;
        char const* const line_start = p;
        long long const on_line = scan_words(p, end, r.fault, [&](long long column, double value) {
            if (rows == 0)
                first_line.push_back(value);
            else if (column < columns)
                sink.put(rows, column, value);
        });
        if (r.fault.kind != table_text_fault::none) return stop(r.fault.kind);
        if (p < end) ++p;  // the line feed
        if (on_line == 0) {
            if (blank_line == 0) blank_line = line;
            continue;
        }
        if (blank_line != 0) {
            r.fault.blank = blank_line;
            return stop(table_text_fault::blank_line);
        }
        if (rows == 0) {
            columns = on_line;
            r.first_values_line = line;
            // A row of c values takes at least 2c bytes (value and separator
            // or line end), which bounds the rows by what the text holds:
            // blank lines counted above must not size the table.
            long long const fit_rows = (static_cast<long long>(end - line_start) + 1) / (2 * columns);
            sink.start(std::min(r.lines - line + 1, fit_rows), columns, first_line.data());
        } else if (on_line != columns) {
            r.fault.values = on_line;
            r.fault.columns = columns;
            return stop(table_text_fault::column_count);
        }
        ++rows;
    }
    r.rows = rows;
    r.columns = columns;
    r.first_blank_line = blank_line;
    return r;
}

}  // namespace table_text
