// The console program's read_input_tables, rank by rank: the same file
// order, the same placeholder for a file that cannot be opened.
#include "read_input_slices.h"

#include "agree_on_file_outcome.h"
#include "io/open_table_file.h"
#include "io/read_data.h"
#include "read_table_slice.h"

#include <utility>

PetscErrorCode read_input_slices(MPI_Comm comm, std::string const& folder, input_slices* s, std::string* reason)
{
    std::string problem, unopened;
    PetscBool general_failed = PETSC_FALSE;
    PetscFunctionBeginUser;
    s->unopened.clear();
    s->digests.clear();
    reason->clear();
    std::string const general_path = folder + "/general.txt";
    content_digest digest;
    bool digested = false;
    table_file_read general = read_table_file(general_path, &digest, &digested);
    if (digested) s->digests["general.txt"] = digest;
    s->general = std::move(general.table);
    problem = std::move(general.problem);
    unopened = std::move(general.unopened);
    PetscCall(agree_on_file_outcome(comm, &problem, &unopened, &general_failed));
    // Unlike the other tables, general.txt has no placeholder: without it
    // (a mistyped folder, say) the run is refused for that reason.
    if (!problem.empty()) *reason = general_path + ": " + problem;
    if (problem.empty() && general_failed) *reason = cannot_open(general_path, unopened);
    if (!reason->empty()) PetscFunctionReturn(0);

    struct named {
        char const* file;
        table_slice& slice;
    };
    for (named const& t :
         {named{"connectivity.txt", s->connectivity}, named{"coordinates.txt", s->coordinates},
          named{"dirichlet_bc.txt", s->dirichlet_bc}, named{"material.txt", s->material},
          named{"source.txt", s->source}, named{"line_neumann_bc.txt", s->line_neumann_bc},
          named{"surf_neumann_bc.txt", s->surf_neumann_bc}, named{"line_robin_bc.txt", s->line_robin_bc},
          named{"surf_robin_bc.txt", s->surf_robin_bc}}) {
        std::string const path = folder + "/" + t.file;
        PetscCall(read_table_slice(comm, path, &t.slice, &unopened, &problem, &digest, &digested));
        if (!problem.empty()) {
            *reason = path + ": " + problem;
            PetscFunctionReturn(0);
        }
        if (!unopened.empty()) s->unopened[t.file] = cannot_open(path, unopened);
        if (digested) s->digests[t.file] = digest;
    }
    PetscFunctionReturn(0);
}
