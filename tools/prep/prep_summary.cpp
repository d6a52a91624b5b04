// Summary of a written input folder and the command that solves it.
#include "prep_summary.h"

#include <cctype>
#include <iomanip>
#include <sstream>

namespace prep {

namespace {

// Single-quotes a path for the shell unless it is plainly safe.
std::string shell_word(const std::string& s) {
  bool safe = !s.empty();
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' ||
          c == '-' || c == '+'))
      safe = false;
  if (safe) return s;
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

const char* unit_of(const std::string& option, int dim) {
  if (option == "dirichlet") return "nodes";
  if (option == "neumann") return dim == 2 ? "edges" : "faces";
  return "elements";
}

}  // namespace

void print_summary(std::ostream& out, const InputTables& t, const std::string& model,
                   const std::string& outdir, const std::string& solver) {
  out << "poisson-prep: " << model << " -> " << outdir << " (" << t.dim << "D, linear "
      << (t.dim == 2 ? "triangles" : "tetrahedra") << ")\n";
  out << "  nodes            " << t.coordinates.size();
  if (t.dropped_nodes) out << "  (" << t.dropped_nodes << " unused model nodes dropped)";
  out << "\n  elements         " << t.connectivity.size();
  if (t.reoriented_cells) out << "  (" << t.reoriented_cells << " reoriented)";
  out << "\n  Dirichlet nodes  " << t.dirichlet.size() << "\n  Neumann records  "
      << t.neumann.size() << "\n";
  for (const MappingCount& m : t.mappings) {
    std::ostringstream value;
    value << std::setprecision(17) << m.value;
    out << "    " << std::left << std::setw(12) << m.option << std::setw(24)
        << (m.name + " = " + value.str()) << std::right << m.count << ' ' << unit_of(m.option, t.dim)
        << "\n";
  }
  out << "solve with:\n  printf '%s\\n2\\n5\\n1\\n-1\\n' " << shell_word(outdir) << " | "
      << shell_word(solver) << "\n";
}

}  // namespace prep
