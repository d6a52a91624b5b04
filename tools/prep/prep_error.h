// Exceptions of poisson-prep. Both carry a message meant for the user; main
// prints it and exits non-zero, so no half-written input folder is trusted.
#pragma once

#include <stdexcept>

namespace prep {

// The command line itself is wrong (exit status 2, usage shown).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The model and the options do not give a well-posed input folder (exit 1).
struct PrepError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace prep
