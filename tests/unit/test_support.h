// Shared helpers of the unit tests: console capture, scratch folders, and
// small meshes (a triangulated square, a cube of tetrahedra) with their
// elements computed, so that each test file states only its own cases.
#pragma once

#include "io/input_tables.h"
#include "mesh/general_element_class.h"

#include <Eigen/Dense>
#include <filesystem>
#include <ios>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Redirects std::cout into a string for its lifetime and then restores the
// stream buffer and every format setting (print_matrix changes them on purpose).
class cout_capture {
public:
    cout_capture();
    ~cout_capture();
    cout_capture(cout_capture const&) = delete;
    cout_capture& operator=(cout_capture const&) = delete;
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* previous;
    std::ios saved_format{nullptr};
};

// A fresh empty folder under the system temp folder, removed with its
// content at the end of the test.
class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(scratch_folder const&) = delete;
    scratch_folder& operator=(scratch_folder const&) = delete;
    std::filesystem::path const& path() const { return root; }
    std::string file(std::string const& name) const { return (root / name).string(); }
    // Names in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path root;
};

void write_bytes(std::string const& path, std::string const& bytes);
std::string read_bytes(std::string const& path);

// Rows as written in a table literal: {{0, 0}, {1, 0}}.
Eigen::MatrixXd rows(std::vector<std::vector<double>> const& values);
Eigen::VectorXd vec(std::vector<double> const& values);

// Consistent, valid tables: two counter-clockwise triangles on the unit
// square, Dirichlet on nodes 0 and 3 (announced as 1 + 1), one line Neumann
// record on edge 1-2, no surface records.
input_tables square_tables();

// Nodes and elements of a mesh; connectivity rows are 0-based node ids.
struct mesh {
    Eigen::MatrixXd coordinates;
    Eigen::MatrixXd connectivity;
    int dim() const { return static_cast<int>(coordinates.cols()); }
};

// The unit square cut into nx x ny squares, each split into two
// counter-clockwise triangles.
mesh triangle_grid(int nx, int ny);
// The unit cube cut into n^3 cubes, each split into six tetrahedra along its
// main diagonal, numbered so that (p1-p0).((p2-p0)x(p3-p0)) > 0.
mesh tetrahedron_grid(int n);
// Every element with its node order reversed in the last two positions.
mesh reversed_orientation(mesh m);

// The quadratic mesh on the same elements: a node at the midpoint of every
// edge, numbered after the vertices, each element's edge nodes in VTK's
// order ((0,1), (1,2), (2,0), then (0,3), (1,3), (2,3)).
mesh quadratic_mesh(mesh const& linear);

// Edges (2D) or faces (3D) that belong to exactly one element.
std::vector<std::vector<int>> boundary_facets(mesh const& m);

// Elements owned by the test, with the pointer list the library takes.
struct element_list {
    std::vector<std::unique_ptr<general_element_class>> owned;
    std::vector<general_element_class*> pointers;
};

// One element of the kind that fits the coordinate and node counts (the
// linear kind of the dimension for any other count), populated and
// computed: coordinates are the element's node rows, connectivity its ids.
std::unique_ptr<general_element_class> computed_element(Eigen::MatrixXd const& coordinates,
                                                        Eigen::VectorXd const& connectivity, double diff, double source,
                                                        int id = 0);
// Every element of the mesh with the same diffusivity and source, computed.
element_list computed_elements(mesh const& m, double diff, double source);
