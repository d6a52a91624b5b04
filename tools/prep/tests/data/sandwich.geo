// Test model: a sandwich panel 0.2 x 0.2: two 5 mm skins ("skin") around a
// 30 mm core ("core"); boundary groups "inner" (z = 0) and "outer" (z = 0.04).
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 0.2, 0.2, 0.005};
Box(2) = {0, 0, 0.005, 0.2, 0.2, 0.03};
Box(3) = {0, 0, 0.035, 0.2, 0.2, 0.005};
BooleanFragments{ Volume{1, 2, 3}; Delete; }{}
Mesh.MeshSizeMax = 0.02;
eps = 1e-6;
Physical Surface("inner") = Surface In BoundingBox{-eps, -eps, -eps, 0.2 + eps, 0.2 + eps, eps};
Physical Surface("outer") = Surface In BoundingBox{-eps, -eps, 0.04 - eps, 0.2 + eps, 0.2 + eps, 0.04 + eps};
Physical Volume("skin") = Volume In BoundingBox{-eps, -eps, -eps, 0.2 + eps, 0.2 + eps, 0.005 + eps};
Physical Volume("skin") += Volume In BoundingBox{-eps, -eps, 0.035 - eps, 0.2 + eps, 0.2 + eps, 0.04 + eps};
Physical Volume("core") = Volume In BoundingBox{-eps, -eps, 0.005 - eps, 0.2 + eps, 0.2 + eps, 0.035 + eps};
