// Writes the solved mesh as results.vtk (legacy VTK, ASCII, unstructured
// grid, point scalar Ux) into the input folder.
#pragma once

#include "general_element_class.h"
#include "node_class.h"

#include <string>
#include <vector>

class export_vtk_class {
public:
    export_vtk_class();
    ~export_vtk_class();

    // Writes to a temporary file beside the target and renames it over
    // results.vtk only once everything is written, so a failed export never
    // leaves a truncated file and the previous result survives.
    void export_vtk(std::vector<general_element_class*>& elements, std::vector<node_class>& nodes,
                    std::string const& folder);

    // "" after a successful export, else why the file could not be written.
    std::string get_last_problem() const;

private:
    std::string last_problem;
};
