// What each convection group amounts to, for the summary: its area (length
// in 2D), its conductance h A, and its Biot number h L / k against the
// material beside it, so that a film coefficient in the wrong unit shows
// before a solve (h in W/(cm^2 K) on a metre model is 1e4 too small).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "prep_tables.h"

namespace prep {

struct ConvectionFigures {
    std::string name;
    double h = 0;
    double area = 0;         // of the group's edges (2D) or faces (3D)
    double conductance = 0;  // h area
    double length = 0;       // the body's size seen from the group: domain measure / area
    double diffusivity = 0;  // of the elements on the group, weighted by their facets' area
    double biot = 0;         // h length / diffusivity
};

// Biot numbers outside this range are most likely a unit slip.
constexpr double kLowestPlausibleBiot = 1e-4;
constexpr double kHighestPlausibleBiot = 1e4;

// One entry per convection mapping, in command-line order.
std::vector<ConvectionFigures> convection_figures(const InputTables& tables);

// The warning for a Biot number outside the plausible range, or nullopt.
std::optional<std::string> biot_warning(const ConvectionFigures& figures);

}  // namespace prep
