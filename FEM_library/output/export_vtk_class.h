// Writes the solved mesh as results.vtk (legacy VTK, ASCII, unstructured
// grid, point scalar Ux) into the input folder.
#pragma once

#include "mesh/general_element_class.h"
#include "mesh/node_class.h"

#include <string>
#include <vector>

class export_vtk_class {
public:
    export_vtk_class();
    ~export_vtk_class();

    // Writes to a temporary file beside the target and renames it over
    // results.vtk only once everything is written, so a failed export never
    // leaves a truncated file and the previous result survives. Both forms
    // return "" after a successful export, else why the file could not be
    // written.
    std::string export_vtk(std::vector<general_element_class*> const& elements, std::vector<node_class> const& nodes,
                           std::string const& folder);

    // The same file from the connectivity table itself (one row per element,
    // all of one VTK cell type, in `dim` dimensions), for callers that hold
    // no element objects.
    std::string export_vtk(Eigen::MatrixXd const& connectivity, int paraview_type, int dim,
                           std::vector<node_class> const& nodes, std::string const& folder);

private:
    template <class cell_source>
    std::string write(cell_source const& cells, std::vector<node_class> const& nodes, std::string const& folder);
};
