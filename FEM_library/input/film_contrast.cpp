// The film contrast of the convection records and its warning.
#include "input/film_contrast.h"

#include "input/diffusivity_contrast.h"
#include "io/input_table_registry.h"
#include "mesh/boundary_role.h"
#include "mesh/p1_kernel.h"

#include <cmath>
#include <cstdio>
#include <limits>

film_contrast record_film_contrast(double film, Eigen::MatrixXd const& corners, double smallest_diffusivity)
{
    // The record's size: an edge's length, or the square root of a face's area
    // (edges belong to 2D meshes, faces to 3D ones).
    double const size = corners.rows() == 3 ? std::sqrt(p1_face_area(corners)) : p1_edge_length(corners);
    film_contrast record;
    record.contrast = film * size / smallest_diffusivity;
    record.film = film;
    record.size = size;
    record.diffusivity = smallest_diffusivity;
    return record;
}

film_contrast film_contrast_of(input_tables const& tables)
{
    film_contrast worst;
    double const smallest = diffusivity_range_of(tables.material).smallest;
    if (!std::isfinite(smallest)) return worst;  // no positive D: its own warning
    struct named {
        Eigen::MatrixXd const& table;
        char const* file;
        int corners;  // the record's vertices: a quadratic record's size is its chord's
        int node_columns;
        long long announced;
    };
    element_kind const* kind = element_kind_of(static_cast<int>(tables.general(0, 0)));
    for (input_table const& row : input_table_registry()) {
        if (row.role != table_role::convection) continue;
        named const t{tables.*row.table, row.file, facet_nodes(row), kind ? node_columns(row, *kind) : facet_nodes(row),
                      counts_announced_at(tables.general, row.count_line)};
        if (t.announced <= 0 || t.table.cols() < t.node_columns + 2) continue;
        Eigen::MatrixXd corners(t.corners, tables.coordinates.cols());
        for (Eigen::Index r = 0; r < t.table.rows(); ++r) {
            for (int c = 0; c < t.corners; ++c)
                corners.row(c) = tables.coordinates.row(static_cast<Eigen::Index>(t.table(r, c)));
            film_contrast const record = record_film_contrast(t.table(r, t.node_columns), corners, smallest);
            if (record.contrast > worst.contrast) {
                worst = record;
                worst.file = t.file;
                worst.line = r + 1;
            }
        }
    }
    return worst;
}

std::string film_contrast_warning(film_contrast const& worst, double limit, std::string const& solver,
                                  std::string const& direct)
{
    if (!(worst.contrast > limit)) return "";
    char text[256];
    std::snprintf(text, sizeof text,
                  ": film coefficient h = %g on a record of size %.3g, against a smallest diffusivity of %g, makes "
                  "a contrast of %.1e (above %.0e)",
                  worst.film, worst.size, worst.diffusivity, worst.contrast, limit);
    return "warning: " + std::string(worst.file) + " line " + std::to_string(worst.line) + text + ", where " + solver +
           " can pass its residual check with a wrong answer: use " + direct +
           " (a film that strong holds its boundary at u_inf, which a Dirichlet condition says directly)";
}

std::string console_film_contrast_warning(input_tables const& tables, int solver)
{
    // The factorisations are not disturbed by a film's scale; the iterative
    // solvers keep the limits they have for a diffusivity contrast.
    bool const factorisation = solver == 5 || solver == 6;
    double const limit =
        factorisation ? std::numeric_limits<double>::infinity() : console_contrast_limits(solver).solver;
    return film_contrast_warning(film_contrast_of(tables), limit, console_solver_name(solver), console_solver_name(5));
}
