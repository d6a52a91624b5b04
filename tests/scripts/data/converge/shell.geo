// An eighth of a spherical shell, 1 <= r <= 2, x, y, z >= 0: the inner
// sphere "inner", the outer "outer", the three symmetry planes "cuts"
// (left insulated), the shell "wall".
SetFactory("OpenCASCADE");
If (!Exists(lc)) lc = 0.3; EndIf
r1 = 1; r2 = 2; e = 1e-6;
Sphere(1) = {0, 0, 0, r2, 0, Pi/2, Pi/2};
Sphere(2) = {0, 0, 0, r1, 0, Pi/2, Pi/2};
BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };
inner[] = Surface In BoundingBox{-e, -e, -e, r1 + e, r1 + e, r1 + e};
cuts[] = Surface In BoundingBox{-e, -e, -e, e, r2 + e, r2 + e};
cuts[] += Surface In BoundingBox{-e, -e, -e, r2 + e, e, r2 + e};
cuts[] += Surface In BoundingBox{-e, -e, -e, r2 + e, r2 + e, e};
outer[] = Surface{:};
outer[] -= inner[];
outer[] -= cuts[];
Physical Surface("inner") = {inner[]};
Physical Surface("outer") = {outer[]};
Physical Surface("cuts") = {cuts[]};
Physical Volume("wall") = {3};
Mesh.MeshSizeMax = lc;
// Gmsh's serial Delaunay: the same mesh on every run (the parallel HXT
// default may differ from run to run).
Mesh.Algorithm3D = 1;
