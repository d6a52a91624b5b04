// A run of lines through the console program's own pass, stored row-major.
#include "io/parse_table_slice.h"

#include "io/table_text_scan.h"

#include <algorithm>

namespace {

// Receives the values from the scan: start sizes the array and stores the first row, put stores
// one value. With 3 columns, row 2 column 1 lands at index 7.
struct row_major_sink {
    std::vector<double>& values;
    long long columns = 0;

    void start(long long capacity, long long row_length, double const* first)
    {
        columns = row_length;
        values.assign(static_cast<std::size_t>(capacity * columns), 0.0);
        std::copy(first, first + columns, values.begin());
    }
    void put(long long row, long long column, double value)
    {
        auto const at = static_cast<std::size_t>(row * columns + column);
        if (at >= values.size()) values.resize(2 * at + 1);  // cannot happen; never write past the end
        values[at] = value;
    }
};

}  // namespace

table_text_slice parse_table_slice(char const* text, std::size_t size, bool at_file_start)
{
    table_text_slice s;
    char const* const end = text + size;
    row_major_sink sink{s.values};
    // A byte-order mark is skipped only at the file's start; in a later run the same bytes are
    // scanned as text.
    table_text::scan_result const r =
        table_text::scan(at_file_start ? table_text::skip_byte_order_mark(text, end) : text, end, sink);
    s.rows = r.rows;
    s.columns = r.columns;
    s.lines = r.lines;
    s.first_values_line = r.first_values_line;
    s.first_blank_line = r.first_blank_line;
    s.fault = r.fault;
    // start sized the array by capacity, so the excess goes: capacity 5 with 3 rows of 2 columns
    // keeps 6 of 10 values.
    s.values.resize(static_cast<std::size_t>(s.rows * s.columns));
    return s;
}
