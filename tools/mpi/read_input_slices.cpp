// The console program's read_input_tables, rank by rank: the same file
// order, the same placeholder for a file that cannot be opened.
#include "read_input_slices.h"

#include "agree_on_file_outcome.h"
#include "io/open_table_file.h"
#include "io/read_data.h"
#include "read_table_slice.h"

std::string read_input_slices(MPI_Comm comm, std::string const& folder, input_slices& s)
{
    s.unopened.clear();
    std::string problem, unopened;
    std::string const general_path = folder + "/general.txt";
    s.general = read_data(general_path, problem, unopened);
    bool const general_failed = agree_on_file_outcome(comm, problem, unopened);
    if (!problem.empty()) return general_path + ": " + problem;
    // Unlike the other tables, general.txt has no placeholder: without it
    // (a mistyped folder, say) the run is refused for that reason.
    if (general_failed) return cannot_open(general_path, unopened);

    struct named {
        char const* file;
        table_slice& slice;
    };
    for (named const& t :
         {named{"connectivity.txt", s.connectivity}, named{"coordinates.txt", s.coordinates},
          named{"dirichlet_bc.txt", s.dirichlet_bc}, named{"material.txt", s.material}, named{"source.txt", s.source},
          named{"line_neumann_bc.txt", s.line_neumann_bc}, named{"surf_neumann_bc.txt", s.surf_neumann_bc}}) {
        std::string const path = folder + "/" + t.file;
        problem = read_table_slice(comm, path, t.slice, unopened);
        if (!problem.empty()) return path + ": " + problem;
        if (!unopened.empty()) s.unopened[t.file] = cannot_open(path, unopened);
    }
    return "";
}
