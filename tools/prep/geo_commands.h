// Gmsh runs a .geo model as a program: it can start other programs (System)
// and write files anywhere (Printf > "file", Save, Print). Before a model
// goes to Gmsh its text, and the text of every file it includes or merges,
// is searched for such commands so that a downloaded model cannot act on
// the machine behind the user's back. The same walk keeps from Gmsh every
// named file it could not read to an end (see regular_file.h).
#pragma once

#include <optional>
#include <string>

namespace prep {

// The first command in `path`, or in a file it includes, that runs a
// program, writes, renames or deletes files, or ends the reading program,
// as "FILE:LINE: what it does". An Include or Merge whose file name is
// computed rather than written out is reported too, since what it reads
// cannot be checked. Comments and string contents are not looked at.
// nullopt for a model that only describes geometry and meshing, and always
// with `commands_allowed`. Either way, throws PrepError when the model or a
// file it names in an Include or Merge is there but not a regular file (a
// FIFO, a device, a folder), naming the file, and the line that reads it.
std::optional<std::string> find_unsafe_geo_command(const std::string& path, bool commands_allowed = false);

}  // namespace prep
