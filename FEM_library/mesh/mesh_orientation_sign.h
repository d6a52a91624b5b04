// Whether a mesh runs the usual way round or the other way, from the sign of
// its elements' Jacobian determinants, so that the boundary loads can take
// the sign the element matrices carry (the sign convention is p1_kernel.h's).
// Shared by the console program and the MPI tool.
#pragma once

// +1 when elements of `dim` (2 or 3) dimensions whose Jacobian determinant
// (p1_determinant: rows p_j - p_last) has the sign of `determinant` run the
// usual way: counter-clockwise triangles, tetrahedra with
// (p1 - p0).((p2 - p0) x (p3 - p0)) > 0. -1 when they run the other way; 0
// for a zero or NaN determinant or another dimension.
int mesh_orientation_sign(int dim, double determinant);
