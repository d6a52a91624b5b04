// L-shaped domain [0,1]^2 without the quarter [0.5,1] x [0.5,1]; the mesh is
// refined towards the re-entrant corner at (0.5, 0.5), where the gradient of
// the solution is singular. Physical groups:
//   curves:  "outer" (the four edges on the bounding square),
//            "notch" (the two edges meeting at the re-entrant corner)
//   surface: "domain"
// Unit source, zero on the whole boundary:
//   build/poisson-prep examples/gmsh/l_shape.geo build/examples/l_shape \
//     --dirichlet outer=0 --dirichlet notch=0 --source domain=1
lc = 0.04;
lc_corner = 0.005;

Point(1) = {0, 0, 0, lc};
Point(2) = {1, 0, 0, lc};
Point(3) = {1, 0.5, 0, lc};
Point(4) = {0.5, 0.5, 0, lc_corner};
Point(5) = {0.5, 1, 0, lc};
Point(6) = {0, 1, 0, lc};

Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 5};
Line(5) = {5, 6};
Line(6) = {6, 1};
Curve Loop(1) = {1, 2, 3, 4, 5, 6};
Plane Surface(1) = {1};

Physical Curve("outer") = {1, 2, 5, 6};
Physical Curve("notch") = {3, 4};
Physical Surface("domain") = {1};
