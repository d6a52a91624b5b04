// Test model: unit cube cut into three slabs; the middle one, 0.45 < z < 0.55,
// is "layer", the others "bulk"; boundary groups "bottom" (z = 0) and
// "top" (z = 1).
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 0.45};
Box(2) = {0, 0, 0.45, 1, 1, 0.1};
Box(3) = {0, 0, 0.55, 1, 1, 0.45};
BooleanFragments{ Volume{1, 2, 3}; Delete; }{}
Mesh.MeshSizeMax = 0.25;
eps = 1e-6;
Physical Surface("bottom") = Surface In BoundingBox{-eps, -eps, -eps, 1 + eps, 1 + eps, eps};
Physical Surface("top") = Surface In BoundingBox{-eps, -eps, 1 - eps, 1 + eps, 1 + eps, 1 + eps};
Physical Volume("bulk") = Volume In BoundingBox{-eps, -eps, -eps, 1 + eps, 1 + eps, 0.45 + eps};
Physical Volume("bulk") += Volume In BoundingBox{-eps, -eps, 0.55 - eps, 1 + eps, 1 + eps, 1 + eps};
Physical Volume("layer") = Volume In BoundingBox{-eps, -eps, 0.45 - eps, 1 + eps, 1 + eps, 0.55 + eps};
