// The console program's read_input_tables, rank by rank: the same file
// order, the same placeholder for a file that cannot be opened.
#include "read_input_slices.h"

#include "agree_on_file_outcome.h"
#include "input/radiation_records.h"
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

    for (input_table const& t : input_table_registry()) {
        table_slice* slice = s->slice_of(t);
        if (!slice) continue;  // general.txt, read above
        std::string const path = folder + "/" + t.file;
        PetscCall(read_table_slice(comm, path, slice, &unopened, &problem, &digest, &digested));
        if (!problem.empty()) {
            *reason = path + ": " + problem;
            PetscFunctionReturn(0);
        }
        if (!unopened.empty()) s->unopened[t.file] = cannot_open(path, unopened);
        if (digested) s->digests[t.file] = digest;
    }
    // One value: every rank reads it, as general.txt.
    s->unit_problem = read_temperature_unit(folder, s->kelvin_offset);
    PetscFunctionReturn(0);
}
