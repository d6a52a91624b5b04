// One reduction picks the lowest failing rank, whose outcome travels tagged
// with its kind.
#include "agree_on_file_outcome.h"

#include "lowest_row_reason.h"

bool agree_on_file_outcome(MPI_Comm comm, std::string& problem, std::string& unopened)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    bool const failed = !problem.empty() || !unopened.empty();
    std::string const tagged = !problem.empty() ? "p" + problem : "u" + unopened;
    std::string const agreed = lowest_row_reason(comm, failed ? rank : no_row, failed ? tagged : std::string());
    problem.clear();
    unopened.clear();
    if (agreed.empty()) return false;
    (agreed[0] == 'p' ? problem : unopened) = agreed.substr(1);
    return true;
}
