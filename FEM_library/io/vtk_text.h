// The text of results.vtk (legacy VTK, ASCII, unstructured grid, point
// scalar Ux), piece by piece, appended to a buffer: every writer of the
// file formats it here, whether it holds the whole mesh or a rank's slice.
#pragma once

#include <cstddef>
#include <string>

// A section is "float" with 6 significant digits unless vtk_precision found
// that it needs "double" (`doubles`), whose numbers are then written with
// the shortest digits that read back as the same double.

// From the first line to "POINTS <nodes> float\n" (or double).
void vtk_append_header(std::string& out, long long nodes, bool doubles);

// One POINTS row: the coordinates right-aligned to the widest of them; a
// planar mesh gets the z column " 0.0000".
void vtk_append_point(std::string& out, double const* coordinates, std::size_t count, bool planar, bool doubles);

// "\nCELLS <elements> <list size>\n".
void vtk_append_cells_header(std::string& out, long long elements, std::size_t nodes_per_cell);

// One CELLS row: the node count, then the node ids right-aligned to the
// widest of them.
void vtk_append_cell(std::string& out, double const* node_ids, std::size_t count);

// "CELL_TYPES <elements>\n".
void vtk_append_cell_types_header(std::string& out, long long elements);

// One cell's type on the single line of types: "<type> ".
void vtk_append_cell_type(std::string& out, int type);

// "\nPOINT_DATA <nodes>\n" and the scalar's two lines.
void vtk_append_point_data_header(std::string& out, long long nodes, bool doubles);

// One nodal value on its own line.
void vtk_append_value(std::string& out, double value, bool doubles);
