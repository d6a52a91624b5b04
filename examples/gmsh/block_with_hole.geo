// Block [0,2] x [0,1] x [0,0.5] with a cylindrical hole of radius 0.2 along z
// through (1, 0.5). Physical groups:
//   surfaces: "cold" (x = 0), "heated" (x = 2), "hole" (the cylinder wall)
//   volume:   "block"
// Faces not mapped on the command line are insulated (zero flux).
// Fixed at x = 0, flux through x = 2 and the hole wall:
//   build/poisson-prep examples/gmsh/block_with_hole.geo build/examples/block \
//     --dirichlet cold=0 --neumann heated=1 --neumann hole=-0.5
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 1, 0.5};
Cylinder(2) = {1, 0.5, 0, 0, 0, 0.5, 0.2};
BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };

Mesh.MeshSizeMax = 0.08;
eps = 1e-6;
Physical Surface("cold") = Surface In BoundingBox{-eps, -eps, -eps, eps, 1 + eps, 0.5 + eps};
Physical Surface("heated") = Surface In BoundingBox{2 - eps, -eps, -eps, 2 + eps, 1 + eps, 0.5 + eps};
Physical Surface("hole") = Surface In BoundingBox{0.8 - eps, 0.3 - eps, -eps, 1.2 + eps, 0.7 + eps, 0.5 + eps};
Physical Volume("block") = {3};
