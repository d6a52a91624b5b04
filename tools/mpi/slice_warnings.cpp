// Counts are summed over the ranks; the wording comes from the rank holding
// the first row at fault.
#include "slice_warnings.h"

#include "input/warning_texts.h"
#include "lowest_row_reason.h"

PetscErrorCode slice_warnings(MPI_Comm comm, input_slices const& s, slice_findings* findings)
{
    table_slice const& material = s.material;
    unsigned long long count = 0, total = 0;
    PetscInt first = -1;
    PetscFunctionBeginUser;
    for (PetscInt e = 0; e < material.rows; ++e)
        if (non_positive_diffusivity(material(e, 0)) && count++ == 0) first = e;
    PetscCallMPI(MPI_Allreduce(&count, &total, 1, MPI_UNSIGNED_LONG_LONG, MPI_SUM, comm));
    *findings = slice_findings();
    if (total == 0) PetscFunctionReturn(0);
    long long const row = count > 0 ? static_cast<long long>(material.first_row) + first : no_row;
    std::string const mine =
        count > 0 ? non_positive_diffusivity_warning(row, material(first, 0), static_cast<std::size_t>(total)) : "";
    findings->warnings.emplace_back();
    PetscCall(lowest_row_reason(comm, row, mine, &findings->warnings.back()));
    findings->every_diffusivity_positive = false;
    PetscFunctionReturn(0);
}
