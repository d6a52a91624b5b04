// Whether results.vtk may write a section as it always has, "float" with 6
// significant digits, or must write it as "double" with round-trip digits
// because 6 digits would misrepresent it: a point moved by more than a
// thousandth of its shortest edge as a float reader takes the text (so two
// close nodes never merge, also below float's normal range), or a value
// that reads back beyond float's range or with fewer digits, below it. Both programs decide here:
// the console program over the whole mesh, each rank of the MPI tool over
// its own nodes and elements before the ranks agree.
#pragma once

#include <cstddef>

class vtk_precision {
public:
    // How far the point moves when its `count` coordinates are written with
    // 6 digits and read as floats; records an overflow of float.
    double point(double const* coordinates, std::size_t count);

    // One edge of a cell: its ends and how far each moves (from point()).
    void edge(double const* a, double a_shift, double const* b, double b_shift, std::size_t count);

    // One nodal value of the scalar section.
    void value(double v);

    // Takes in what the other parts of the mesh found (the MPI tool's ranks).
    void merge(bool points, bool values)
    {
        points_double = points_double || points;
        values_double = values_double || values;
    }

    bool points_need_double() const { return points_double; }
    bool values_need_double() const { return values_double; }

private:
    bool points_double = false;
    bool values_double = false;
};
