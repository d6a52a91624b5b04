// A quarter of an insulated pipe, 1 <= r <= 2, 0 <= z <= 0.5: the inner
// surface "inner", the outer "outer", the symmetry cuts and the ends
// "cuts" (left insulated), the insulation "wall".
If (!Exists(lc)) lc = 0.25; EndIf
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
out[] = Extrude {0, 0, 0.5} { Surface{1}; };
Physical Surface("inner") = {out[5]};
Physical Surface("outer") = {out[3]};
Physical Surface("cuts") = {1, out[0], out[2], out[4]};
Physical Volume("wall") = {out[1]};
// Gmsh's serial Delaunay: the same mesh on every run (the parallel HXT
// default may differ from run to run).
Mesh.Algorithm3D = 1;
