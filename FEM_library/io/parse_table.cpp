// The whole text in one pass (table_text::scan), its values going straight
// into the matrix, sized from the line count before the first row is stored.
#include "io/parse_table.h"

#include "io/populate_memory.h"
#include "io/table_text_scan.h"

namespace {

// Column-major storage: a matrix with rows to spare must be copied whole to
// drop them, so the capacity is exact for the usual text ending in a line feed.
struct matrix_sink {
    Eigen::MatrixXd& table;

    void start(long long capacity, long long columns, double const* first)
    {
        table.resize(static_cast<Eigen::Index>(capacity), static_cast<Eigen::Index>(columns));
        populate_memory(table.data(), static_cast<std::size_t>(table.size()) * sizeof(double));
        for (Eigen::Index k = 0; k < columns; ++k) table(0, k) = first[k];
    }
    void put(long long row, long long column, double value)
    {
        if (row == table.rows()) table.conservativeResize(2 * row, table.cols());  // cannot happen; never write past
        table(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(column)) = value;
    }
};

}  // namespace

std::string parse_table(char const* text, std::size_t size, Eigen::MatrixXd& table)
{
    table.resize(0, 0);
    matrix_sink sink{table};
    table_text::scan_result const r =
        table_text::scan(table_text::skip_byte_order_mark(text, text + size), text + size, sink);
    if (r.fault.kind != table_text_fault::none) {
        table.resize(0, 0);
        return table_text_problem(r.fault);
    }
    if (r.rows == 0)
        table = Eigen::MatrixXd::Zero(1, 1);
    else if (r.rows < table.rows())
        table.conservativeResize(static_cast<Eigen::Index>(r.rows), table.cols());
    return "";
}
