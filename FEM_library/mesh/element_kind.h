// The element kinds a mesh can be made of, as data: one row per general.txt
// element type code (the VTK cell type). Everything that depends on the kind
// (sizes, strides, names in files and messages, the boundary facets, the
// kernel, the element class) is read from its row, so that a new kind is a
// new row.
#pragma once

#include <Eigen/Dense>

#include <cstddef>
#include <memory>

class general_element_class;

struct element_kind {
    int type_code;          // general.txt line 1 and the VTK cell type
    int dim;                // space dimension
    int nodes_per_element;  // columns of connectivity.txt
    int vertices;           // corner nodes among them (the first ones)
    int nodes_per_facet;    // node columns of a boundary record (an edge in 2D, a face in 3D)
    int facet_count;
    // Local nodes of each reference facet, nodes_per_facet of them: its
    // vertices, then (quadratic kinds) its edge nodes in VTK's order.
    int facets[4][6];
    char const* vtk_name;       // VTK's name of the cell type
    char const* xdmf_name;      // XDMF's TopologyType
    char const* xdmf_geometry;  // XDMF's GeometryType
    char const* name;           // in messages: "triangle"
    char const* plural;         // "triangles"
    char const* facet_name;     // "edge"
    char const* facet_plural;   // "edges"
    char const* measure;        // what a degenerate element has none of: "area"
    char const* coordinates;    // the columns of coordinates.txt: "x y"
    // K and f of one element from its corners (one row per node), D and s.
    void (*local_system)(Eigen::Ref<Eigen::MatrixXd const> const& corners, double diff, double source,
                         Eigen::MatrixXd& K, Eigen::MatrixXd& f);
    // A new element object of this kind.
    std::unique_ptr<general_element_class> (*make)();
    // The same in `place`, object_size bytes of storage aligned for a
    // double or a pointer; destroyed by calling its destructor.
    general_element_class* (*make_at)(void* place);
    std::size_t object_size;
};

// Every row, in type code order.
struct element_kind_rows {
    element_kind const* first;
    element_kind const* last;
    element_kind const* begin() const { return first; }
    element_kind const* end() const { return last; }
};
element_kind_rows element_kinds();

// The row of an element type code, nullptr for a code no kind has.
element_kind const* element_kind_of(int type_code);

// The kind of a mesh of `dim` (2 or 3) dimensions: the linear triangle or tetrahedron.
// (The first row of that dimension.)
element_kind const& element_kind_of_dimension(int dim);

// The kind of a mesh of `dim` dimensions whose connectivity table has
// `columns` node ids a row (checked against general.txt's type before), or
// the linear kind of that dimension when no kind has that many.
element_kind const& element_kind_of_columns(int dim, int columns);
