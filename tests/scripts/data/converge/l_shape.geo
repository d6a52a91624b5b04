// L-shaped plate [0,1]^2 without [0.5,1] x [0.5,1], uniform element size.
// Heat flows from the end of the lower arm, "hot" (x = 1), round the
// re-entrant corner at (0.5, 0.5), where the gradient is singular, to the
// end of the upper arm, "cold" (y = 1); "sides" is the rest of the
// boundary (left insulated), "plate" the plate.
If (!Exists(lc)) lc = 0.1; EndIf
Point(1) = {0, 0, 0, lc};
Point(2) = {1, 0, 0, lc};
Point(3) = {1, 0.5, 0, lc};
Point(4) = {0.5, 0.5, 0, lc};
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
Physical Curve("hot") = {2};
Physical Curve("cold") = {5};
Physical Curve("sides") = {1, 3, 4, 6};
Physical Surface("plate") = {1};
