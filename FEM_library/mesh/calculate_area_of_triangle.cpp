/*
 * Flips the sign of the P1 kernel's face area: area 2 gives -2.
 */
#include "mesh/calculate_area_of_triangle.h"

#include "mesh/p1_kernel.h"

double calculate_area_of_triangle(Eigen::MatrixXd const& points) { return -p1_face_area(points); }
