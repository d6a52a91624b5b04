// Test model: a single line, so there is no surface or volume to solve on.
Point(1) = {0, 0, 0, 0.5};
Point(2) = {1, 0, 0, 0.5};
Line(1) = {1, 2};
Physical Curve("wire") = {1};
