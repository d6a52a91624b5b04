// Finned heat sink in cross-section, lengths in cm: a copper base plate
// 6 x 1 with six aluminium fins 0.3 wide and 2 tall on top. A chip 1.5 wide
// under the middle of the base feeds heat in; air at 20 degC cools the fins'
// faces by convection. Physical groups:
//   curves:   "chip" (the heated middle of the base's bottom edge),
//             "fins" (every fin's two sides and tip),
//             "bottom" (the rest of the bottom edge), "gaps" (the base's top
//             beside the fins), "ends" (the base's left and right edges):
//             insulated unless mapped
//   surfaces: "copper" (the base), "aluminium" (the fins)
// 10 W/cm2 into the chip (outward flux D du/dn = 10: the field rises towards
// it), forced air on the fins with h = 100 W/(m2 K) = 0.01 W/(cm2 K) at
// 20 degC, D in W/(cm K); the README walks through it:
//   build/poisson-prep examples/gmsh/heat_sink.geo build/examples/heat_sink \
//     --neumann chip=10 --convection fins=0.01,20 \
//     --diffusivity copper=4 --diffusivity aluminium=2
//   printf '%s\n2\n5\n1\n-1\n' build/examples/heat_sink | build/poisson
//   /usr/bin/python3 scripts/plot.py build/examples/heat_sink/results.vtk \
//     --out heat_sink.png --label "T [°C]" --contours 15
//   /usr/bin/python3 scripts/fluxes.py build/examples/heat_sink
width = 6;        // base length
base = 1.0;       // base thickness
fins = 6;         // fin count, evenly spread
fin_width = 0.3;
fin_height = 2;
chip = 1.5;       // heated width, centred
Mesh.MeshSizeMax = 0.05;

pitch = width / fins;
top = base + fin_height;

// Bottom edge: corners and the chip's ends.
Point(1) = {0, 0, 0};
Point(2) = {(width - chip) / 2, 0, 0};
Point(3) = {(width + chip) / 2, 0, 0};
Point(4) = {width, 0, 0};
Point(5) = {width, base, 0};
Point(6) = {0, base, 0};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 5};
bottom_lines[] = {1, 3};
gap_lines[] = {};
fin_lines[] = {};
base_loop[] = {1, 2, 3, 4};

// Fins from right to left, so that the base's top edge runs from x = width
// back to 0 and its loop stays counter-clockwise.
previous = 5;
For k In {0 : fins - 1}
  x1 = width - k * pitch - (pitch - fin_width) / 2;
  x0 = x1 - fin_width;
  p = 10 + 4 * k;
  Point(p) = {x1, base, 0};
  Point(p + 1) = {x1, top, 0};
  Point(p + 2) = {x0, top, 0};
  Point(p + 3) = {x0, base, 0};
  l = 10 + 5 * k;
  Line(l) = {previous, p};          // base top before this fin
  Line(l + 1) = {p, p + 3};         // fin root: copper-aluminium interface
  Line(l + 2) = {p, p + 1};         // right side
  Line(l + 3) = {p + 1, p + 2};     // tip
  Line(l + 4) = {p + 2, p + 3};     // left side
  Curve Loop(100 + k) = {-(l + 1), l + 2, l + 3, l + 4};
  Plane Surface(100 + k) = {100 + k};
  base_loop[] += {l, l + 1};
  gap_lines[] += {l};
  fin_lines[] += {l + 2, l + 3, l + 4};
  previous = p + 3;
EndFor
Line(9) = {previous, 6};
Line(8) = {6, 1};
base_loop[] += {9, 8};
Curve Loop(1) = base_loop[];
Plane Surface(1) = {1};

Physical Curve("chip") = {2};
Physical Curve("fins") = fin_lines[];
Physical Curve("bottom") = bottom_lines[];
Physical Curve("gaps") = {gap_lines[], 9};
Physical Curve("ends") = {4, 8};
Physical Surface("copper") = {1};
Physical Surface("aluminium") = {100 : 100 + fins - 1};
