// Counts are summed over the ranks; the wording comes from the rank holding
// the first row at fault.
#include "slice_warnings.h"

#include "input/warning_texts.h"
#include "lowest_row_reason.h"

slice_findings slice_warnings(MPI_Comm comm, input_slices const& s)
{
    table_slice const& material = s.material;
    unsigned long long count = 0;
    PetscInt first = -1;
    for (PetscInt e = 0; e < material.rows; ++e)
        if (non_positive_diffusivity(material(e, 0)) && count++ == 0) first = e;
    unsigned long long total = 0;
    MPI_Allreduce(&count, &total, 1, MPI_UNSIGNED_LONG_LONG, MPI_SUM, comm);
    if (total == 0) return {{}, true};
    long long const row = count > 0 ? static_cast<long long>(material.first_row) + first : no_row;
    std::string const mine =
        count > 0 ? non_positive_diffusivity_warning(row, material(first, 0), static_cast<std::size_t>(total)) : "";
    return {{lowest_row_reason(comm, row, mine)}, false};
}
