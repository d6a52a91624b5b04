// Plate [0,2] x [0,1] of two materials joined at x = 1, with a circular hole
// in the left one. Physical groups, mapped on the poisson-prep command line:
//   curves:   "left" (x = 0), "right" (x = 2), "hole" (the circle),
//             "top" and "bottom" (insulated unless mapped)
//   surfaces: "copper" (left part, around the hole), "steel" (right part)
// Solve with heat entering through the hole (README, "From a Gmsh model to a picture"):
//   build/poisson-prep examples/gmsh/plate_with_hole.geo build/examples/plate \
//     --dirichlet left=0 --dirichlet right=1 --neumann hole=10 \
//     --diffusivity copper=5 --diffusivity steel=1
lc = 0.05;      // element size away from the hole
lc_hole = 0.02; // element size on the hole

Point(1) = {0, 0, 0, lc};
Point(2) = {1, 0, 0, lc};
Point(3) = {2, 0, 0, lc};
Point(4) = {2, 1, 0, lc};
Point(5) = {1, 1, 0, lc};
Point(6) = {0, 1, 0, lc};

// Hole of radius 0.2 centred at (0.5, 0.5); point 10 is only the centre.
Point(10) = {0.5, 0.5, 0, lc_hole};
Point(11) = {0.7, 0.5, 0, lc_hole};
Point(12) = {0.5, 0.7, 0, lc_hole};
Point(13) = {0.3, 0.5, 0, lc_hole};
Point(14) = {0.5, 0.3, 0, lc_hole};

Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 5};
Line(5) = {5, 6};
Line(6) = {6, 1};
Line(7) = {2, 5};  // interface between the two materials
Circle(11) = {11, 10, 12};
Circle(12) = {12, 10, 13};
Circle(13) = {13, 10, 14};
Circle(14) = {14, 10, 11};

Curve Loop(1) = {1, 7, 5, 6};
Curve Loop(2) = {11, 12, 13, 14};
Plane Surface(1) = {1, 2};
Curve Loop(3) = {2, 3, 4, -7};
Plane Surface(2) = {3};

Physical Curve("left") = {6};
Physical Curve("right") = {3};
Physical Curve("hole") = {11, 12, 13, 14};
Physical Curve("top") = {4, 5};
Physical Curve("bottom") = {1, 2};
Physical Surface("copper") = {1};
Physical Surface("steel") = {2};
