// A quarter of the unit square heated inside, x, y in [0, 0.5]: the two
// edges "edges" (held), the two symmetry cuts "cuts" (left insulated), the
// plate "plate". With a uniform source the hottest point is the square's
// centre, the corner where the cuts meet.
If (!Exists(lc)) lc = 0.1; EndIf
Point(1) = {0, 0, 0, lc};
Point(2) = {0.5, 0, 0, lc};
Point(3) = {0.5, 0.5, 0, lc};
Point(4) = {0, 0.5, 0, lc};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4};
Plane Surface(1) = {1};
Physical Curve("edges") = {2, 3};
Physical Curve("cuts") = {1, 4};
Physical Surface("plate") = {1};
