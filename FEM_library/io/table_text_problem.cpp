// The wording of every table text fault.
#include "io/table_text_problem.h"

std::string table_text_problem(table_text_fault const& f)
{
    switch (f.kind) {
    case table_text_fault::none: return "";
    case table_text_fault::not_a_number: return "line " + std::to_string(f.line) + ": " + f.word + " is not a number";
    case table_text_fault::too_large:
        return "line " + std::to_string(f.line) + ": " + f.word + " is too large for a double";
    case table_text_fault::blank_line: return "line " + std::to_string(f.blank) + ": blank line inside the table";
    case table_text_fault::column_count:
        return "line " + std::to_string(f.line) + ": " + std::to_string(f.values) + " values, but line 1 has " +
               std::to_string(f.columns);
    case table_text_fault::carriage_return:
        return "line " + std::to_string(f.line) +
               ": values after a carriage return (CR): the file's lines end in CR alone; save it with LF or CR LF "
               "line ends";
    }
    return "";
}
