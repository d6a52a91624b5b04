// The film contrast of a folder's convection records (h times the record's
// size over the smallest positive diffusivity, the ratio of its boundary
// mass term to the stiffness beside it) and the warning that it is beyond
// what an iterative solver answers to 1e-6. A film that strong swamps the
// right-hand side with h u_inf, so an iterative solve whose interior is off
// by whole units still passes the residual check; the factorisations, which
// a row's scale does not disturb, stay accurate.
#pragma once

#include "io/input_tables.h"

#include <string>

// The largest film contrast over both convection tables, 0 without records,
// and the record that has it (its table and 1-based line).
struct film_contrast {
    double contrast = 0.0;
    char const* file = "";
    long long line = 0;
    double film = 0.0, size = 0.0, diffusivity = 0.0;
};

film_contrast film_contrast_of(input_tables const& tables);

// One record's film contrast (file and line left to the caller): `corners`
// holds its nodes' coordinates, a row each, 2 for an edge, 3 for a face.
film_contrast record_film_contrast(double film, Eigen::MatrixXd const& corners, double smallest_diffusivity);

// One line for standard error, or "" when the contrast is within the
// solver's limit. `solver` names the solve, `direct` the factorisation advised.
std::string film_contrast_warning(film_contrast const& worst, double limit, std::string const& solver,
                                  std::string const& direct);

// The console program's warning for the menu's solver number.
std::string console_film_contrast_warning(input_tables const& tables, int solver);
