// Reading is local; combining needs, from every rank, five numbers about its
// run of lines (gathered: a handful per rank, whatever the file's size) and
// then only the one winning reason.
#include "read_table_slice.h"

#include "agree_on_file_outcome.h"
#include "gather_digest.h"
#include "io/file_range.h"
#include "io/open_table_file.h"
#include "io/parse_table_slice.h"
#include "lowest_row_reason.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// The start of the first line at or after byte `offset`; -1 with errno set
// when the file cannot be read.
long long line_start_at(int fd, long long offset, long long size)
{
    if (offset <= 0) return 0;
    if (offset >= size) return size;
    char chunk[1 << 16];
    for (long long at = offset - 1; at < size;) {
        ssize_t const got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;  // the file shrank
        if (void const* feed = std::memchr(chunk, '\n', static_cast<std::size_t>(got)))
            return at + (static_cast<char const*>(feed) - chunk) + 1;
        at += got;
    }
    return size;
}

// This rank's byte range of the file, read; `problem` "" or why it could not be.
PetscErrorCode read_own_range(MPI_Comm comm, int fd, long long size, file_range& text, bool& at_file_start,
                              std::string* problem)
{
    PetscMPIInt rank = 0, ranks = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &ranks));
    long long const start = line_start_at(fd, size / ranks * rank + size % ranks * rank / ranks, size);
    int error = start < 0 ? errno : 0;
    long long const end = rank + 1 == ranks
                              ? size
                              : line_start_at(fd, size / ranks * (rank + 1) + size % ranks * (rank + 1) / ranks, size);
    if (error == 0 && end < 0) error = errno;
    // The last rank reads on to the end of the file: a file in /proc says it
    // has 0 bytes, and what a growing file holds past its size is read too.
    if (error == 0 && rank + 1 == ranks)
        error = text.read_to_end(fd, start, size);
    else if (error == 0 && start < end)
        error = text.read(fd, start, end);
    at_file_start = start == 0;
    PetscCall(lowest_row_reason(comm, error != 0 ? rank : no_row, error != 0 ? cannot_be_read(error) : "", problem));
    PetscFunctionReturn(0);
}

// What the other ranks need to know of one rank's run of lines.
struct run_summary {
    long long lines, rows, columns, first_values_line, first_blank_line;
};

// This rank's first fault as a pass over the whole file meets it, in whole
// file line numbers. A run judged alone misses two faults: values after
// blank lines that end an earlier run, and a first row whose length differs
// from the file's line 1; both are met on the run's first values line.
table_text_fault first_fault(std::vector<run_summary> const& runs, int rank, table_text_slice const& mine)
{
    long long offset = 0, before = 0, first_blank = 0, first_values = 0, columns = 0;
    for (std::size_t q = 0; q < runs.size(); ++q) {
        run_summary const& run = runs[q];
        if (static_cast<int>(q) == rank) offset = before;
        if (first_blank == 0 && run.first_blank_line != 0) first_blank = before + run.first_blank_line;
        if (first_values == 0 && run.first_values_line != 0) {
            first_values = before + run.first_values_line;
            columns = run.columns;
        }
        before += run.lines;
    }
    table_text_fault fault = mine.fault;
    fault.line += offset;
    if (fault.kind == table_text_fault::blank_line) fault.blank = first_blank;
    auto consider = [&fault](table_text_fault const& f) {
        if (fault.kind == table_text_fault::none || f.order() < fault.order()) fault = f;
    };
    long long const values_line = mine.first_values_line != 0 ? offset + mine.first_values_line : 0;
    if (values_line != 0 && first_blank != 0 && first_blank < values_line)
        consider({table_text_fault::blank_line, values_line, "", first_blank, 0, 0});
    if (values_line != 0 && values_line != first_values && mine.columns != 0 && mine.columns != columns)
        consider({table_text_fault::column_count, values_line, "", 0, mine.columns, columns});
    return fault;
}

// The 1x1 table 0 (or -0, as a file may write it), its row on rank 0.
void make_placeholder(PetscMPIInt rank, table_slice& slice, double zero = 0.0)
{
    slice = table_slice();
    slice.total_rows = 1;
    slice.columns = 1;
    slice.placeholder = true;
    slice.first_row = rank == 0 ? 0 : 1;
    slice.rows = rank == 0 ? 1 : 0;
    if (rank == 0) slice.values.assign(1, zero);
}

// The slice of a well-formed table from every rank's run: this rank's rows
// placed after the earlier ranks'; the placeholder for a table without
// values or holding just 0 (the console program cannot tell the two apart,
// neither does the tool).
PetscErrorCode settle_slice(MPI_Comm comm, std::vector<run_summary> const& runs, PetscMPIInt rank,
                            table_text_slice& mine, table_slice* slice)
{
    long long first_row = 0, total_rows = 0, columns = 0;
    int holder = -1;  // the first rank with rows
    PetscFunctionBeginUser;
    for (std::size_t q = 0; q < runs.size(); ++q) {
        if (static_cast<PetscMPIInt>(q) == rank) first_row = total_rows;
        total_rows += runs[q].rows;
        if (holder < 0 && runs[q].rows > 0) {
            holder = static_cast<int>(q);
            columns = runs[q].columns;
        }
    }
    double single = total_rows == 1 && rank == holder ? mine.values[0] : 0.0;
    if (total_rows == 1 && columns == 1) PetscCallMPI(MPI_Bcast(&single, 1, MPI_DOUBLE, holder, comm));
    if (total_rows == 0 || (total_rows == 1 && columns == 1 && single == 0.0)) {
        make_placeholder(rank, *slice, single);
        PetscFunctionReturn(0);
    }
    slice->first_row = static_cast<PetscInt>(first_row);
    slice->rows = static_cast<PetscInt>(mine.rows);
    slice->total_rows = static_cast<PetscInt>(total_rows);
    slice->columns = static_cast<int>(columns);
    slice->values = std::move(mine.values);
    PetscFunctionReturn(0);
}

}  // namespace

PetscErrorCode read_table_slice(MPI_Comm comm, std::string const& path, table_slice* slice, std::string* unopened,
                                std::string* problem, content_digest* digest, bool* digested)
{
    PetscMPIInt rank = 0, ranks = 1;
    PetscBool failed = PETSC_FALSE;
    table_text_slice mine;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &ranks));
    *slice = table_slice();
    opened_table_file file = open_table_file(path);
    int const fd = file.descriptor;
    long long const size = file.size;
    *problem = std::move(file.problem);
    *unopened = std::move(file.unopened);
    PetscCall(agree_on_file_outcome(comm, problem, unopened, &failed));
    if (digested != nullptr) *digested = false;
    if (failed) {
        if (fd >= 0) ::close(fd);
        if (problem->empty()) make_placeholder(rank, *slice);
        PetscFunctionReturn(0);
    }
    {
        file_range text;
        bool at_file_start = false;
        PetscCall(read_own_range(comm, fd, size, text, at_file_start, problem));
        ::close(fd);
        if (!problem->empty()) PetscFunctionReturn(0);
        mine = parse_table_slice(text.data(), text.bytes(), at_file_start);
        if (digest != nullptr) PetscCall(gather_digest(comm, digest_of(text.data(), text.bytes()), digest));
        if (digested != nullptr) *digested = true;
    }
    run_summary const own{mine.lines, mine.rows, mine.columns, mine.first_values_line, mine.first_blank_line};
    std::vector<run_summary> runs(static_cast<std::size_t>(ranks));
    PetscCallMPI(MPI_Allgather(&own, 5, MPI_LONG_LONG, runs.data(), 5, MPI_LONG_LONG, comm));
    table_text_fault const fault = first_fault(runs, rank, mine);
    PetscCall(lowest_row_reason(comm, fault.kind == table_text_fault::none ? no_row : fault.order(),
                                table_text_problem(fault), problem));
    if (problem->empty()) PetscCall(settle_slice(comm, runs, rank, mine, slice));
    PetscFunctionReturn(0);
}
