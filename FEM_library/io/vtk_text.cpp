// The pieces of results.vtk; see vtk_text.h.
#include "io/vtk_text.h"

#include "io/format_general.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// 6 significant digits, or the shortest text that reads back as the same
// double.
std::size_t format_number(double const value, char* text, bool const doubles)
{
    if (!doubles) return format_general(value, text);
    static_assert(format_general_capacity >= 25, "the longest shortest double text");
    if (std::isnan(value) || std::isinf(value)) return format_general(value, text);
    return static_cast<std::size_t>(std::to_chars(text, text + format_general_capacity, value).ptr - text);
}

char const* type_name(bool const doubles) { return doubles ? " double\n" : " float\n"; }

// A row as one line of text without its end: each entry right-aligned to
// the widest entry of the row, separated by one blank. Node ids of a
// million and more are written as plain integers, never in exponent form;
// whole ids below are too, directly (the general format gives the same
// digits more slowly, and most of a result file is these rows).
void append_row(std::string& out, double const* values, std::size_t count, bool node_ids, bool doubles)
{
    char texts[4][format_general_capacity];
    std::size_t lengths[4];
    std::vector<std::string> many;  // rows longer than four entries are rare
    std::size_t width = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double const value = values[i];
        char buffer[format_general_capacity];
        char* const text = count <= 4 ? texts[i] : buffer;
        bool const digits = node_ids && std::fabs(value) < 9e18 &&
                            (std::fabs(value) >= 1e6 || (value == std::floor(value) && !std::signbit(value)));
        std::size_t const length =
            digits ? static_cast<std::size_t>(
                         std::to_chars(text, text + format_general_capacity, static_cast<long long>(value)).ptr - text)
                   : format_number(value, text, doubles);
        if (count <= 4)
            lengths[i] = length;
        else
            many.emplace_back(buffer, length);
        width = std::max(width, length);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out.push_back(' ');
        char const* text = count <= 4 ? texts[i] : many[i].data();
        std::size_t const length = count <= 4 ? lengths[i] : many[i].size();
        out.append(width - length, ' ');
        out.append(text, length);
    }
}

}  // namespace

void vtk_append_header(std::string& out, long long const nodes, bool const doubles)
{
    out += "# vtk DataFile Version 1.0\nQUILLAVER\nASCII\n\nDATASET UNSTRUCTURED_GRID\nPOINTS ";
    out += std::to_string(nodes);
    out += type_name(doubles);
}

void vtk_append_point(std::string& out, double const* coordinates, std::size_t const count, bool const planar,
                      bool const doubles)
{
    append_row(out, coordinates, count, false, doubles);
    if (planar) out += " 0.0000";
    out.push_back('\n');
}

void vtk_append_cells_header(std::string& out, long long const elements, std::size_t const nodes_per_cell)
{
    out += "\nCELLS ";
    out += std::to_string(elements);
    out.push_back(' ');
    out += std::to_string(static_cast<long long>(nodes_per_cell + 1) * elements);
    out.push_back('\n');
}

void vtk_append_cell(std::string& out, double const* node_ids, std::size_t const count)
{
    out += std::to_string(count);
    out.push_back(' ');
    append_row(out, node_ids, count, true, false);
    out.push_back('\n');
}

void vtk_append_cell_types_header(std::string& out, long long const elements)
{
    out += "CELL_TYPES ";
    out += std::to_string(elements);
    out.push_back('\n');
}

void vtk_append_cell_type(std::string& out, int const type)
{
    char text[12];
    out.append(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, type).ptr - text));
    out.push_back(' ');
}

void vtk_append_point_data_header(std::string& out, long long const nodes, bool const doubles)
{
    out += "\nPOINT_DATA ";
    out += std::to_string(nodes);
    out += "\nSCALARS Ux";
    out += type_name(doubles);
    out += "LOOKUP_TABLE default\n";
}

void vtk_append_value(std::string& out, double const value, bool const doubles)
{
    char buffer[format_general_capacity];
    out.append(buffer, format_number(value, buffer, doubles));
    out.push_back('\n');
}
