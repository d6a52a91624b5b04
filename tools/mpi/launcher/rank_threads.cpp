/*
 * Chooses a thread count from the option words and writes it into the environment, where a program
 * started afterwards by exec inherits it.
 */
#include "rank_threads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

int rank_thread_count(char const* text)
{
    // strtol would accept leading spaces and a sign, so the first character must be a digit.
    if (text == nullptr || *text < '0' || *text > '9') return 0;
    char* end = nullptr;
    errno = 0;
    long const value = std::strtol(text, &end, 10);
    // Refuses trailing text such as "4x", and values too large for a long, which set errno.
    return errno == 0 && *end == '\0' && value >= 1 && value <= 4096 ? static_cast<int>(value) : 0;
}

int requested_rank_threads(char** argv)
{
    // PETSC_OPTIONS first, then the command line, which PETSc lets override it.
    std::vector<std::string> words;
    if (char const* options = std::getenv("PETSC_OPTIONS")) {
        std::istringstream in(options);
        for (std::string word; in >> word;) words.push_back(word);
    }
    for (char** arg = argv + 1; *arg != nullptr; ++arg) words.emplace_back(*arg);
    int threads = 1;
    // Stops one word early, so an option without a value after it is ignored.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "-poisson_threads") {
            int const asked = rank_thread_count(words[i + 1].c_str());
            // An invalid later value leaves the earlier count standing: 4 and then "x" gives 4.
            if (asked > 0) threads = asked;
        }
    return threads;
}

void set_rank_threads(int threads)
{
    std::string const value = std::to_string(threads);
    for (char const* name :
         {"SCOTCH_PTHREAD_NUMBER", "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS", "BLIS_NUM_THREADS"})
        ::setenv(name, value.c_str(), 1);
}
