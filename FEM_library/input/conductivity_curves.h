// Diffusivities that depend on the temperature: piecewise-linear curves
// D(u) through given points, constant beyond the first and the last, and the
// curve each element follows. A folder holds them in two optional tables:
// material_curves.txt (rows "curve u D", the points of curve 0 first, then
// curve 1, ..., u increasing along each) and element_curves.txt (one row per
// element: its curve, or -1 for the constant D of material.txt). Without
// both files every D is constant, as material.txt gives it.
#pragma once

#include <string>
#include <vector>

struct conductivity_curve {
    std::vector<double> u, D;

    double value(double t) const;
    // dD/du at t: the slope of the piece holding t (the right one at a
    // point), 0 beyond the ends.
    double slope(double t) const;
    bool holds(double t) const { return t >= u.front() && t <= u.back(); }
};

struct conductivity_curves {
    std::vector<conductivity_curve> curves;
    std::vector<int> element_curve;  // per element; -1: material.txt's D
    std::string problem;             // why the tables cannot be used, naming file, line and value

    bool empty() const { return curves.empty(); }
};

// The path of the first of the two tables FOLDER holds, or "": for a
// program that solves only constant diffusivities and must refuse them.
std::string curve_table_in(std::string const& folder);

// Reads and checks FOLDER's two tables for a mesh of `elements` elements:
// refused (problem set) are a table without the other, D <= 0, u not
// increasing along a curve, curve numbers not 0, 1, ... in blocks, an
// element's curve out of range, NaN or infinite entries, wrong row counts.
conductivity_curves read_conductivity_curves(std::string const& folder, int elements);
