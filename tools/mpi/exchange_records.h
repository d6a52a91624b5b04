// Sends fixed-width records of numbers to the ranks that need them, each
// record to every rank of its destination list, in one MPI_Alltoallv. The
// way every table row of the input reaches its new owners.
#pragma once

#include <mpi.h>
#include <petscsys.h>

#include <cstddef>
#include <type_traits>
#include <vector>

// `destinations(i, ranks)` fills `ranks` with the distinct ranks record i
// goes to; `pack(i, out)` writes its `width` values at `out`. `in` receives
// the records this rank receives, in rank order, `width` values each. Values
// are doubles, PetscInt where a record holds only ids (half the bytes), or
// a plain struct (width 1) where a record holds both.
template <class value_type = double, class destinations_type, class pack_type>
PetscErrorCode exchange_records(MPI_Comm comm, int width, std::size_t count, destinations_type&& destinations,
                                pack_type&& pack, std::vector<value_type>* in)
{
    static_assert(std::is_trivially_copyable_v<value_type>);
    constexpr bool plain_struct = !std::is_same_v<value_type, double> && !std::is_same_v<value_type, PetscInt>;
    MPI_Datatype type = std::is_same_v<value_type, PetscInt> ? MPIU_INT : MPI_DOUBLE;
    PetscMPIInt size = 1;
    PetscFunctionBeginUser;
    if constexpr (plain_struct) {
        PetscCallMPI(MPI_Type_contiguous(static_cast<int>(sizeof(value_type)), MPI_BYTE, &type));
        PetscCallMPI(MPI_Type_commit(&type));
    }
    PetscCallMPI(MPI_Comm_size(comm, &size));
    std::vector<int> send_counts(static_cast<std::size_t>(size), 0), ranks;
    for (std::size_t i = 0; i < count; ++i) {
        destinations(i, ranks);
        for (int r : ranks) send_counts[static_cast<std::size_t>(r)] += width;
    }
    std::vector<int> send_starts(static_cast<std::size_t>(size) + 1, 0);
    for (int r = 0; r < size; ++r)
        send_starts[static_cast<std::size_t>(r) + 1] =
            send_starts[static_cast<std::size_t>(r)] + send_counts[static_cast<std::size_t>(r)];
    std::vector<value_type> out(static_cast<std::size_t>(send_starts.back()));
    std::vector<int> at(send_starts.begin(), send_starts.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
        destinations(i, ranks);
        for (int r : ranks) {
            pack(i, out.data() + at[static_cast<std::size_t>(r)]);
            at[static_cast<std::size_t>(r)] += width;
        }
    }
    std::vector<int> receive_counts(static_cast<std::size_t>(size)),
        receive_starts(static_cast<std::size_t>(size) + 1, 0);
    PetscCallMPI(MPI_Alltoall(send_counts.data(), 1, MPI_INT, receive_counts.data(), 1, MPI_INT, comm));
    for (int r = 0; r < size; ++r)
        receive_starts[static_cast<std::size_t>(r) + 1] =
            receive_starts[static_cast<std::size_t>(r)] + receive_counts[static_cast<std::size_t>(r)];
    in->assign(static_cast<std::size_t>(receive_starts.back()), value_type{});
    PetscCallMPI(MPI_Alltoallv(out.data(), send_counts.data(), send_starts.data(), type, in->data(),
                               receive_counts.data(), receive_starts.data(), type, comm));
    if constexpr (plain_struct) PetscCallMPI(MPI_Type_free(&type));
    PetscFunctionReturn(0);
}
