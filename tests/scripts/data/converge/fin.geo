// Half of a straight fin, 0 <= x <= 1, 0 <= y <= 0.25: the base "base"
// (x = 0), the faces in the air "air" (the side y = 0.25 and the tip
// x = 1), the mid-plane "middle" (y = 0, left insulated), the fin "fin".
If (!Exists(lc)) lc = 0.1; EndIf
Point(1) = {0, 0, 0, lc};
Point(2) = {1, 0, 0, lc};
Point(3) = {1, 0.25, 0, lc};
Point(4) = {0, 0.25, 0, lc};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4};
Plane Surface(1) = {1};
Physical Curve("base") = {4};
Physical Curve("air") = {2, 3};
Physical Curve("middle") = {1};
Physical Surface("fin") = {1};
