// One reduction picks the lowest failing rank, which broadcasts the kind of
// its outcome and the text's length in a small struct, then the text.
#include "agree_on_file_outcome.h"

namespace {

struct file_outcome {
    int unopened;  // 1: the text is open_table_file's `unopened`, 0: its `problem`
    long long length;
};

}  // namespace

PetscErrorCode agree_on_file_outcome(MPI_Comm comm, std::string* problem, std::string* unopened, PetscBool* failed)
{
    PetscMPIInt rank = 0, size = 1, from = 0;
    MPI_Datatype outcome_type;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    PetscMPIInt const mine = !problem->empty() || !unopened->empty() ? rank : size;
    PetscCallMPI(MPI_Allreduce(&mine, &from, 1, MPI_INT, MPI_MIN, comm));
    *failed = from < size ? PETSC_TRUE : PETSC_FALSE;
    if (!*failed) PetscFunctionReturn(0);
    std::string text = !problem->empty() ? *problem : *unopened;
    file_outcome outcome{problem->empty() ? 1 : 0, static_cast<long long>(text.size())};
    PetscCallMPI(MPI_Type_contiguous(static_cast<int>(sizeof(file_outcome)), MPI_BYTE, &outcome_type));
    PetscCallMPI(MPI_Type_commit(&outcome_type));
    PetscCallMPI(MPI_Bcast(&outcome, 1, outcome_type, from, comm));
    PetscCallMPI(MPI_Type_free(&outcome_type));
    text.resize(static_cast<std::size_t>(outcome.length));
    PetscCallMPI(MPI_Bcast(text.data(), static_cast<int>(outcome.length), MPI_CHAR, from, comm));
    problem->clear();
    unopened->clear();
    *(outcome.unopened ? unopened : problem) = text;
    PetscFunctionReturn(0);
}
