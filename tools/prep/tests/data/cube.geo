// Test model: unit cube, Dirichlet face at z = 0, Neumann face at z = 1.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Mesh.MeshSizeMax = 0.5;
Physical Surface("bottom") = {5};
Physical Surface("top") = {6};
Physical Volume("block") = {1};
