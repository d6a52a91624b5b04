// Gmsh reads a file it is given to its end: a FIFO would hang it, /dev/zero
// fill the memory, and a folder fail with an unrelated message. So every
// file Gmsh is to read, the model and what it includes or merges, must be a
// regular file (a symbolic link to one is followed).
#pragma once

#include <optional>
#include <string>

namespace prep {

// nullopt for a regular file; else why `path` cannot be read as one:
// "no such file: PATH", "PATH is not a regular file (a FIFO)", ...
std::optional<std::string> regular_file_problem(const std::string& path);

}  // namespace prep
