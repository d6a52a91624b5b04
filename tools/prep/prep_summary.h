// The one-screen report poisson-prep prints after writing an input folder.
#pragma once

#include <ostream>
#include <string>

#include "input_tables.h"

namespace prep {

// `solver` is the path of the solver executable to show in the solve command.
void print_summary(std::ostream& out, const InputTables& tables, const std::string& model,
                   const std::string& outdir, const std::string& solver);

}  // namespace prep
