// Summary of a written input folder and the command that solves it.
#include "prep_summary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "convection_figures.h"
#include "mesh_kind.h"
#include "number_text.h"
#include "point_text.h"

namespace prep {

namespace {

// Single-quotes a word for a POSIX shell unless it is plainly safe; inside
// single quotes only the quote itself needs care.
std::string shell_word(const std::string& s)
{
    // An empty word starts out unsafe, so it comes back as '' and still reaches the command as an
    // argument instead of vanishing from it.
    bool safe = !s.empty();
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+'))
            safe = false;
    if (safe) return s;
    std::string q = "'";
    // A quote inside the word ends the quoted string, adds an escaped quote and opens a new
    // string: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Says what the ids of a mapping count, for the figure at the end of its summary line. Options not
// named here fall through to elements, as diffusivity and source should, since their ids are
// element rows.
const char* unit_of(const std::string& option, int dim)
{
    if (option == "dirichlet") return "nodes";
    if (option == "neumann" || option == "convection" || option == "radiation")
        return element_kind_of_dimension(dim).facet_plural;
    return "elements";
}

// Width of "NAME = VALUE" in the mapping lines.
constexpr std::size_t kMappingColumn = 24;

// Points in messages: short, for the summary.
std::string where(const Point& p, int dim) { return point_text(p, dim, 6); }

}  // namespace

// Any dim other than 2 gets the 3D averages, and any order other than 2 the linear ones.
double entries_per_row(int dim, int order)
{
    if (dim == 2) return order == 2 ? 11.4 : 6.8;
    return order == 2 ? 27.6 : 14.1;
}

double linear_equivalent_nodes(const InputTables& t)
{
    const double nodes = static_cast<double>(t.coordinates.size());
    // In 3D the weight is 27.6 / 14.1, about 1.96, so 6000 quadratic nodes count as some 11700 and
    // pass kParallelNodes3D, which 6000 linear ones do not.
    return t.order == 2 ? nodes * (entries_per_row(t.dim, 2) / entries_per_row(t.dim, 1)) : nodes;
}

unsigned suggested_ranks(const InputTables& t, unsigned processors)
{
    // poisson-mpi's nonlinear solve is not yet measured against the console's.
    const bool linear = t.radiation.empty() && t.curves.empty();
    const double nodes = linear_equivalent_nodes(t);
    // The limit itself still belongs to the console: exactly kParallelNodes3D weighted nodes give
    // 0.
    if (!linear || t.dim != 3 || nodes <= kParallelNodes3D) return 0;
    // Just above the threshold the floor is 0 (12000 / 25000) and is raised to 1; 80000 nodes give
    // 3, cut to 2 on two processors. Taking at least one processor keeps the upper bound from
    // dropping below the lower, which std::clamp requires.
    return static_cast<unsigned>(
        std::clamp<double>(std::floor(nodes / kNodesPerRank), 1, static_cast<double>(std::max(processors, 1u))));
}

std::string solve_command(const InputTables& t, const std::string& outdir, const std::string& solver,
                          const std::optional<ParallelSolver>& parallel)
{
    // Without a parallel solver the ranks are 0, the same answer as for a folder that suits the
    // console better, so both cases fall through to the pipe below.
    if (const unsigned ranks = parallel ? suggested_ranks(t, parallel->processors) : 0; ranks > 0) {
        // OpenMPI's shared-memory transport spares the probe of the network ones.
        return "mpirun --mca pml ob1 --mca btl self,vader -np " + std::to_string(ranks) + " " +
               shell_word(parallel->program) + " " + shell_word(outdir);
    }
    const bool iterative = t.dim == 3 && linear_equivalent_nodes(t) > kIterativeNodes3D;
    // The folder is printf's argument, not part of its format, so a percent sign or backslash in
    // its name arrives unchanged. The answers follow it one per line in the order the solver reads
    // them; the second is 1 for CG or 5 for LDLT.
    return std::string("printf '%s\\n2\\n") + (iterative ? "1" : "5") + "\\n1\\n-1\\n' " + shell_word(outdir) + " | " +
           shell_word(solver);
}

void print_summary(std::ostream& out, const InputTables& t, const std::optional<QualityReport>& quality,
                   const std::string& model, const std::string& outdir, const std::string& solver,
                   const std::optional<ParallelSolver>& parallel)
{
    out << "poisson-prep: " << model << " -> " << outdir << " (" << t.dim << "D, " << (t.order == 1 ? "linear " : "")
        << mesh_kind(t.dim, t.order).plural << ")\n";
    out << "  nodes            " << t.coordinates.size();
    if (t.dropped_nodes) out << "  (" << t.dropped_nodes << " unused model nodes dropped)";
    out << "\n  elements         " << t.connectivity.size();
    if (t.reoriented_cells) out << "  (" << t.reoriented_cells << " reoriented)";
    out << "\n  Dirichlet nodes  " << t.dirichlet.size() << "\n  Neumann records  " << t.neumann.size() << "\n";
    if (!t.convection.empty())
        out << "  Convection " << element_kind_of_dimension(t.dim).facet_plural << " " << t.convection.size() << "\n";
    if (quality)
        out << "  worst element    " << quality->element << ", quality (SICN) " << std::setprecision(3)
            << quality->quality << ", centroid " << where(quality->centroid, t.dim) << "\n";
    // Figures are paired with convection mappings by position alone, so they must come in the
    // order of t.mappings. The iterator moves on only at a convection line; radiation shares the
    // unit and the ambient value but has no figures.
    const std::vector<ConvectionFigures> films = convection_figures(t);
    auto film = films.begin();
    for (const MappingCount& m : t.mappings) {
        // The count in its column, or two blanks after a longer mapping.
        std::string mapping = m.name + " = " + number_text(m.value);
        if (m.option == "convection" || m.option == "radiation")
            mapping += "," + number_text(m.u_inf);  // as on the command line
        // A mapping of 20 characters gets 4 blanks, so the count starts at column 24 of the
        // mapping text; one of 23 gets 2, and its count shifts right.
        const std::size_t pad = mapping.size() + 2 <= kMappingColumn ? kMappingColumn - mapping.size() : 2;
        out << "    " << std::left << std::setw(12) << m.option << mapping << std::string(pad, ' ') << std::right
            << m.ids.size() << ' ' << unit_of(m.option, t.dim) << "\n";
        if (m.option == "convection" && film != films.end()) {
            // A stream of its own keeps the three-digit precision of these figures from changing
            // the state of `out`.
            std::ostringstream figures;
            figures.precision(3);
            figures << "      " << (t.dim == 2 ? "length " : "area ") << film->area << ", h A " << film->conductance
                    << ", Biot h L / k " << film->biot << " (L " << film->length << ", k " << film->diffusivity
                    << ")\n";
            out << figures.str();
            ++film;
        }
    }
    out << "solve with:\n  " << solve_command(t, outdir, solver, parallel) << "\n";
}

std::optional<std::string> sliver_warning(const std::optional<QualityReport>& q, int dim)
{
    // No report and a report without slivers both mean there is nothing to warn about.
    if (!q || q->slivers == 0) return std::nullopt;
    std::ostringstream s;
    s << "warning: " << q->slivers << " element" << (q->slivers == 1 ? "" : "s") << " with quality (SICN) below "
      << kSliverQuality << ", the worst " << std::setprecision(3) << q->quality << " (element " << q->element
      << ", centroid " << where(q->centroid, dim)
      << "); such slivers spoil the accuracy near them: refine or fix the model there";
    return s.str();
}

}  // namespace prep
