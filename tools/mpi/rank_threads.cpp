/*
 * Settles how many threads a rank runs, shows the settings in effect, and warns when a host has
 * too few processors for its ranks. The last two are collective: one gathers a line of text from
 * each rank, the other joins the processor masks of the ranks on a host and shares one host's
 * warning with all.
 */
#include "rank_threads.h"

#include "io/usable_processors.h"
#include "launcher/rank_threads.h"
#include "lowest_row_reason.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

PetscErrorCode rank_threads_option(int* threads, std::string* problem)
{
    char text[64] = "";
    PetscBool set = PETSC_FALSE;
    PetscFunctionBeginUser;
    PetscCall(PetscOptionsGetString(nullptr, nullptr, "-poisson_threads", text, sizeof text, &set));
    // The launcher read the same words by the same rule.
    *threads = set ? rank_thread_count(text) : 1;
    // A count of 0 marks a rejected word. threads goes back to 1 because
    // oversubscribed_host_warning divides by it.
    if (*threads == 0) {
        *problem = "-poisson_threads must be a whole number from 1 to 4096";
        *threads = 1;
    }
    PetscFunctionReturn(0);
}

PetscErrorCode show_rank_threads(MPI_Comm comm)
{
    constexpr int width = 256;
    PetscMPIInt rank = 0, size = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    PetscCallMPI(MPI_Comm_size(comm, &size));
    std::string mine = "rank " + std::to_string(rank) + ":";
    for (char const* name : {"SCOTCH_PTHREAD_NUMBER", "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"}) {
        char const* value = std::getenv(name);
        mine += std::string(" ") + name + "=" + (value ? value : "(unset)");
    }
    mine += " OpenMP threads " + std::to_string(omp_get_max_threads());
    // MPI_Gather takes equal lengths, so each line is padded or cut to 255 characters; the closing
    // null makes 256.
    mine.resize(width - 1, ' ');
    std::vector<char> all(rank == 0 ? static_cast<std::size_t>(size) * width : 0);
    PetscCallMPI(MPI_Gather(mine.c_str(), width, MPI_CHAR, all.data(), width, MPI_CHAR, 0, comm));
    for (PetscMPIInt r = 0; rank == 0 && r < size; ++r) {
        std::string line(all.data() + static_cast<std::size_t>(r) * width, width - 1);
        line.erase(line.find_last_not_of(' ') + 1);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    PetscFunctionReturn(0);
}

PetscErrorCode oversubscribed_host_warning(MPI_Comm comm, int threads, std::string* warning)
{
    MPI_Comm host;
    PetscMPIInt rank = 0, ranks = 1;
    PetscFunctionBeginUser;
    PetscCallMPI(MPI_Comm_rank(comm, &rank));
    // Groups the ranks that can share memory, and keeps their order by using rank as the key.
    PetscCallMPI(MPI_Comm_split_type(comm, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &host));
    PetscCallMPI(MPI_Comm_size(host, &ranks));
    std::vector<unsigned char> mask = usable_processor_mask();
    int bytes = static_cast<int>(mask.size()), widest = 0;
    PetscCallMPI(MPI_Allreduce(&bytes, &widest, 1, MPI_INT, MPI_MAX, host));
    // The reduction needs equal lengths: where masks have 8 and 16 bytes, the shorter gets 8 zero
    // bytes, which add no processor.
    mask.resize(static_cast<std::size_t>(widest), 0);
    std::vector<unsigned char> together(mask.size(), 0);
    // Joining the masks counts a processor shared by several ranks once: 0011 and 0110 give 0111,
    // three processors and not four.
    PetscCallMPI(MPI_Allreduce(mask.data(), together.data(), widest, MPI_UNSIGNED_CHAR, MPI_BOR, host));
    PetscCallMPI(MPI_Comm_free(&host));
    unsigned const processors = processor_count(together);
    long long const wanted = static_cast<long long>(ranks) * threads;
    std::string mine;
    if (wanted > static_cast<long long>(processors)) {
        char name[MPI_MAX_PROCESSOR_NAME] = "";
        int length = 0;
        PetscCallMPI(MPI_Get_processor_name(name, &length));
        auto const counted = [](long long n, char const* one, char const* many) {
            return std::to_string(n) + " " + (n == 1 ? one : many);
        };
        // Rounded down, but at least 1: 8 processors at 3 threads fit 2 ranks, and 2 processors at
        // 4 threads still give 1.
        unsigned const fitting = std::max(1u, processors / static_cast<unsigned>(threads));
        mine = "warning: " + counted(ranks, "rank", "ranks") +
               (threads > 1 ? " of " + std::to_string(threads) + " threads each" : std::string()) + " run on host " +
               std::string(name, static_cast<std::size_t>(length)) + ", where they may use " +
               counted(processors, "processor", "processors") + ": they take turns, and " +
               counted(fitting, "rank", "ranks") + " there would be faster";
    }
    // The lowest rank of a crowded host reports it.
    PetscCall(lowest_row_reason(comm, mine.empty() ? no_row : rank, mine, warning));
    PetscFunctionReturn(0);
}
