// Parsing of the poisson-prep command line. Numbers must be complete and
// finite: a typo such as "--neumann hole=1,5" is refused rather than half read.
#include "prep_options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "prep_error.h"

namespace prep {

namespace {

double parse_number(const std::string& text, const std::string& what) {
  const char* begin = text.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  if (text.empty() || end != begin + text.size() || !std::isfinite(v))
    throw UsageError(what + ": '" + text + "' is not a finite number");
  return v;
}

NamedValue parse_named(const std::string& text, const std::string& option) {
  auto eq = text.rfind('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError(option + " expects NAME=VALUE, got '" + text + "'");
  return {text.substr(0, eq), parse_number(text.substr(eq + 1), option + " " + text.substr(0, eq))};
}

}  // namespace

Options parse_options(int argc, const char* const* argv) {
  Options opt;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      opt.help = true;
      return opt;
    }
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) throw UsageError(arg + " needs a value");
    std::string val = argv[++i];
    if (arg == "--size") {
      double h = parse_number(val, arg);
      if (h <= 0) throw UsageError("--size must be positive");
      opt.size = h;
    } else if (arg == "--dirichlet") {
      opt.dirichlet.push_back(parse_named(val, arg));
    } else if (arg == "--neumann") {
      opt.neumann.push_back(parse_named(val, arg));
    } else if (arg == "--diffusivity") {
      opt.diffusivity.push_back(parse_named(val, arg));
    } else if (arg == "--source") {
      opt.source.push_back(parse_named(val, arg));
    } else if (arg == "--default-diffusivity") {
      opt.default_diffusivity = parse_number(val, arg);
    } else if (arg == "--default-source") {
      opt.default_source = parse_number(val, arg);
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  if (positional.size() != 2)
    throw UsageError("expected MODEL and OUTDIR, got " + std::to_string(positional.size()) +
                     " positional argument(s)");
  opt.model = positional[0];
  opt.outdir = positional[1];
  return opt;
}

std::string usage_text() {
  return "usage: poisson-prep MODEL OUTDIR [options]\n"
         "  MODEL  a Gmsh .geo model (meshed here, 2D or 3D by its highest dimension)\n"
         "         or a .msh mesh (MSH 2.2 or 4.1, ASCII or binary)\n"
         "  OUTDIR input folder for the solver (created if missing)\n"
         "options (NAME is a physical group name; options may be repeated):\n"
         "  --size H                  uniform element size for a .geo model\n"
         "  --dirichlet NAME=VALUE    every node of the group gets VALUE\n"
         "  --neumann NAME=VALUE      outward flux D du/dn on the group's boundary edges/faces\n"
         "  --diffusivity NAME=VALUE  diffusivity of the domain group's elements\n"
         "  --source NAME=VALUE       source of the domain group's elements\n"
         "  --default-diffusivity V   elements in no named domain group (default 1)\n"
         "  --default-source V        elements in no named domain group (default 0)\n";
}

}  // namespace prep
