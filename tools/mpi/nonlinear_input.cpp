/*
 * Reads the optional nonlinear tables of a folder and picks a starting value for the solution.
 * read_nonlinear_input takes the curves first, checking each table before the next step relies on
 * it, then notes the radiation file and its record count from slices already read. Refused input
 * is told through `reason`, which stays empty while all is well; the returned error code is for
 * failed calls. The general and connectivity slices must be filled beforehand.
 * starting_temperature works apart from this, on means of the boundary tables.
 */
#include "nonlinear_input.h"

#include "lowest_row_reason.h"
#include "read_table_slice.h"

#include "input/linear_only_terms.h"
#include "io/exact_text.h"
#include "io/input_table_registry.h"
#include "io/input_tables.h"
#include "io/read_data.h"

#include <sys/stat.h>

#include <cmath>

namespace {

// Rank 0 looks whether each file exists; all agree.
PetscErrorCode files_exist(MPI_Comm comm, std::string const& folder, std::vector<char const*> const& names,
                           std::vector<int>* found)
{
    PetscMPIInt rank = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    found->assign(names.size(), 0);
    if (rank == 0)
        for (std::size_t k = 0; k < names.size(); ++k) {
            struct stat status {};
            (*found)[k] = ::stat((folder + "/" + names[k]).c_str(), &status) == 0;
        }
    // Sharing rank 0's answer makes the ranks take the same branch in read_curves, and so enter
    // the same collective calls.
    PetscCallMPI(MPI_Bcast(found->data(), static_cast<int>(found->size()), MPI_INT, 0, comm));
    PetscFunctionReturn(0);
}

// One table's slice, its digest for the stamp; `reason` when it does not read.
PetscErrorCode read_slice(MPI_Comm comm, std::string const& folder, char const* name, input_slices* slices,
                          table_slice* slice, std::string* reason)
{
    std::string unopened, problem;
    content_digest digest;
    bool digested = false;
    PetscFunctionBeginUser;
    std::string const path = folder + "/" + name;
    PetscCall(read_table_slice(comm, path, slice, &unopened, &problem, &digest, &digested));
    if (!unopened.empty())
        *reason = path + ": cannot open: " + unopened;
    else if (!problem.empty())
        *reason = path + ": " + problem;
    // Kept whenever a digest was made, even if the table is refused.
    if (digested) slices->digests[name] = digest;
    PetscFunctionReturn(0);
}

// Every rank's rows of a small table, whole on every rank.
PetscErrorCode gathered(MPI_Comm comm, table_slice const& slice, Eigen::MatrixXd* table)
{
    PetscMPIInt size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_size(comm, &size));
    int const mine = static_cast<int>(slice.values.size());
    std::vector<int> counts(static_cast<std::size_t>(size)), starts(static_cast<std::size_t>(size), 0);
    PetscCallMPI(MPI_Allgather(&mine, 1, MPI_INT, counts.data(), 1, MPI_INT, comm));
    // Counts are of values, not rows, and each start is the sum of the counts before it: counts 4,
    // 6, 2 give starts 0, 4, 10 and a total of 12. The joined values form the table only if the
    // ranks hold consecutive rows in rank order.
    for (std::size_t r = 1; r < counts.size(); ++r) starts[r] = starts[r - 1] + counts[r - 1];
    std::vector<double> all(static_cast<std::size_t>(starts.back() + counts.back()));
    PetscCallMPI(MPI_Allgatherv(slice.values.data(), mine, MPI_DOUBLE, all.data(), counts.data(), starts.data(),
                                MPI_DOUBLE, comm));
    *table = Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
        all.data(), slice.total_rows, slice.columns);
    PetscFunctionReturn(0);
}

// The first faulty row of a slice by `problem(row values, row)`, lowest over the ranks.
template <class check>
PetscErrorCode first_faulty_row(MPI_Comm comm, table_slice const& slice, check const& problem, std::string* reason)
{
    std::string mine;
    long long row = no_row;
    PetscFunctionBeginUser;
    // Each rank stops at its own first fault and numbers it within the whole table: a slice
    // starting at row 100 whose third row is faulty offers 102. A rank without a fault, or without
    // rows, keeps no_row and still joins the agreement.
    for (PetscInt r = 0; r < slice.rows && mine.empty(); ++r) {
        mine = problem(&slice.values[static_cast<std::size_t>(r) * static_cast<std::size_t>(slice.columns)],
                       static_cast<long>(slice.first_row + r));
        if (!mine.empty()) row = slice.first_row + r;
    }
    PetscCall(lowest_row_reason(comm, row, mine, reason));
    PetscFunctionReturn(0);
}

PetscErrorCode read_curves(MPI_Comm comm, std::string const& folder, input_slices* slices, nonlinear_input* in,
                           std::string* reason)
{
    std::vector<int> found;
    PetscFunctionBeginUser;
    char const* const points = "material_curves.txt";
    char const* const elements = "element_curves.txt";
    PetscCall(files_exist(comm, folder, {points, elements}, &found));
    // With neither file the folder simply has no curves: `reason` stays empty and has_curves
    // untouched.
    if (!found[0] && !found[1]) PetscFunctionReturn(0);
    if (found[0] != found[1]) {
        *reason = folder + "/" + (found[0] ? elements : points) + ": missing; " + (found[0] ? points : elements) +
                  " needs it";
        PetscFunctionReturn(0);
    }
    in->has_curves = true;
    PetscCall(read_slice(comm, folder, points, slices, &in->material_curves, reason));
    // Reading is collective, so `reason` must be empty on all ranks or on none here; otherwise
    // some would wait for the others.
    if (reason->empty()) PetscCall(read_slice(comm, folder, elements, slices, &in->element_curves, reason));
    if (!reason->empty()) PetscFunctionReturn(0);
    Eigen::MatrixXd table;
    // An element may name any curve, so each rank needs the points whole, while the longer element
    // table stays sliced. Parsing the same table everywhere also gives the same verdict without
    // another exchange.
    PetscCall(gathered(comm, in->material_curves, &table));
    *reason = read_curve_points(table, in->curves.curves);
    if (!reason->empty()) PetscFunctionReturn(0);
    table_slice const& assignment = in->element_curves;
    PetscInt const elements_count = slices->connectivity.total_rows;
    // Checked before the rows are, since the check below reads one curve number from each row and
    // the rows must match the elements one to one.
    if (assignment.total_rows != elements_count || assignment.columns != 1) {
        *reason = std::string(elements) + ": expected " + std::to_string(elements_count) +
                  " rows of one curve number, found " + std::to_string(assignment.total_rows) + " x " +
                  std::to_string(assignment.columns);
        PetscFunctionReturn(0);
    }
    int const curves = static_cast<int>(in->curves.curves.size());
    PetscCall(first_faulty_row(
        comm, assignment, [&](double const* row, long r) { return element_curve_problem(row[0], r, curves); }, reason));
    // Handed over only after every check has passed. From here `in->element_curves`, and
    // `assignment` which refers to it, must not be read.
    slices->element_curves = std::move(in->element_curves);
    PetscFunctionReturn(0);
}

// The mean of column `column` over the first `rows` rows of a table, its slices summed.
PetscErrorCode table_mean(MPI_Comm comm, table_slice const& slice, PetscInt rows, int column, double* mean)
{
    double local[2] = {0.0, 0.0}, all[2];
    PetscFunctionBeginUser;
    // `rows` counts from the top of the whole table: with 10 wanted, a slice starting at row 8
    // adds at most two. A slice beyond the limit adds nothing but still takes part in the sum.
    // `rows` must be positive, as the mean divides by it.
    for (PetscInt r = 0; r < slice.rows && slice.first_row + r < rows; ++r) local[0] += slice(r, column);
    PetscCallMPI(MPI_Allreduce(local, all, 1, MPI_DOUBLE, MPI_SUM, comm));
    *mean = all[0] / static_cast<double>(rows);
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode read_nonlinear_input(MPI_Comm comm, std::string const& folder, int dim, input_slices* slices,
                                    nonlinear_input* input, std::string* reason)
{
    PetscMPIInt rank = 0;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    // Emptied first because the later steps run only while it is empty, so the first refusal is
    // the one reported.
    reason->clear();
    // temperature_unit.txt goes into the result stamp as the console
    // program stamps it, whenever it is there (rank 0 holds the digests).
    if (rank == 0) {
        content_digest digest;
        bool digested = false;
        (void)read_table_file(folder + "/temperature_unit.txt", &digest, &digested);
        // Only the digest is kept here; the values read are dropped, and the offset itself is
        // taken from `slices` below.
        if (digested) slices->digests["temperature_unit.txt"] = digest;
    }
    // The check accepted general.txt's element type.
    element_kind const& kind = *element_kind_of(static_cast<int>(slices->general(0, 0)));
    PetscCall(read_curves(comm, folder, slices, input, reason));
    if (reason->empty() && !input->curves.empty() && !nonlinear_terms_supported(kind))
        *reason = curves_need_linear_elements(folder);
    // The radiation records are the registry's, checked with the others.
    input_table const& radiation = boundary_table(table_role::radiation, dim);
    input->radiation_file = radiation.file;
    input->radiation_records = counts_announced_at(slices->general, radiation.count_line);
    input->kelvin_offset = slices->kelvin_offset;
    // The count alone does not refuse a folder: zero announced records pass with any element kind.
    if (reason->empty() && input->radiation_records > 0 && !nonlinear_terms_supported(kind))
        *reason = radiation_needs_linear_elements(input->radiation_file);
    PetscFunctionReturn(0);
}

// Takes the mean of the first kind of condition present: prescribed values, then line convection,
// then surface convection, or 0 without any. The column skips what stands before the temperature:
// one node id puts it at 1, two node ids and h at 3, three node ids and h at 4.
PetscErrorCode starting_temperature(MPI_Comm comm, input_slices const& slices, double* start)
{
    PetscFunctionBeginUser;
    announced_counts const counts = counts_announced_by(slices.general);
    *start = 0.0;
    // The counts come from the general table, the same for the whole run, so the ranks agree on
    // which mean to enter; each branch also guarantees table_mean a positive divisor.
    if (counts.dirichlet_conditions > 0)
        PetscCall(table_mean(comm, slices.dirichlet_bc, counts.dirichlet_conditions, 1, start));
    else if (counts.line_convection_records > 0)
        PetscCall(table_mean(comm, slices.line_robin_bc, counts.line_convection_records, 3, start));
    else if (counts.surface_convection_records > 0)
        PetscCall(table_mean(comm, slices.surf_robin_bc, counts.surface_convection_records, 4, start));
    PetscFunctionReturn(0);
}
