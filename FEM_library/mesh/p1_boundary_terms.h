// The boundary terms of a P1 mesh, written once for every program that
// assembles one: the measure of a boundary edge or triangular face, the
// nodal load of a constant Neumann value, and the matrix and load of a
// convection (Robin) condition D du/dn = -h (u - u_inf).
//
// Sign convention: every term here belongs to the positive-definite system
// K u = f (K = integral of D grad Ni . grad Nj). A program whose element
// matrices carry the sign of the Jacobian determinant (the console program)
// multiplies these terms by that same sign, so a reversed mesh solves the
// same problem.
#pragma once

#include <Eigen/Dense>

// Length of an edge in the x-y plane: rows 0 and 1 of `points`, columns 0, 1.
double p1_edge_length(Eigen::MatrixXd const& points);

// Area (never negative) of the triangle on rows 0..2 of `points` (x y z).
double p1_triangle_area(Eigen::MatrixXd const& points);

// Each node's share of a constant value over a boundary piece of `measure`
// with `nodes` nodes (2: edge, 3: face): value x measure / nodes.
Eigen::RowVectorXd p1_neumann_load(double value, double measure, int nodes);

// The consistent boundary mass matrix h x integral of Ni Nj over the piece:
// h L/6 [[2,1],[1,2]] on an edge, h A/12 (1 + delta_ij) on a face.
Eigen::MatrixXd p1_convection_matrix(double h, double measure, int nodes);

// The convection load h u_inf x integral of Ni: h u_inf x measure / nodes each.
Eigen::RowVectorXd p1_convection_load(double h, double ambient, double measure, int nodes);
