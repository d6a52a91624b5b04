// A quarter of an annulus, 1 <= r <= 2: the inner circle "inner", the outer
// "outer", the two straight cuts "cuts", the face "wall".
If (!Exists(lc)) lc = 0.2; EndIf
r1 = 1; r2 = 2;
Point(1) = {0, 0, 0, lc};
Point(2) = {r1, 0, 0, lc};
Point(3) = {r2, 0, 0, lc};
Point(4) = {0, r2, 0, lc};
Point(5) = {0, r1, 0, lc};
Line(1) = {2, 3};
Circle(2) = {3, 1, 4};
Line(3) = {4, 5};
Circle(4) = {5, 1, 2};
Curve Loop(1) = {1, 2, 3, 4};
Plane Surface(1) = {1};
Physical Curve("inner") = {4};
Physical Curve("outer") = {2};
Physical Curve("cuts") = {1, 3};
Physical Surface("wall") = {1};
