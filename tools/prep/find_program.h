// Where an installed program is: beside this one (the build folder, or the
// installation's bin) or on PATH. For the solve command the summary prints.
#pragma once

#include <optional>
#include <string>

namespace prep {

// The path of executable `name` in `beside` (a folder, "" for none), else the
// first on `path_list` (PATH's colon-separated folders); nullopt when absent.
std::optional<std::string> find_program(const std::string& name, const std::string& beside,
                                        const std::string& path_list);

}  // namespace prep
