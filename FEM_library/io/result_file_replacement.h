// A result file (results.vtk; the MPI tool's results.h5 and results.xdmf
// too) is written under a temporary name beside itself and renamed over the
// old file only once complete, so that a failed or killed writer never
// leaves a truncated file and the previous result survives. Every writer of
// a result goes through these steps and reports failures in the same words.
// `name` is the result's file name in the folder.
#pragma once

#include <functional>
#include <string>

class buffered_file;

// Removes what killed writers of NAME left in folder (temporary files no
// process holds locked), then creates and opens FOLDER/.NAME.<pid>.XXXXXX for
// writing, with the permission bits of the file it will replace, and holds a
// lock on it until finish_temporary_result, also after `descriptor` is
// closed. Returns 0 and sets descriptor and path, or returns the errno of
// the failure.
int create_temporary_result(std::string const& folder, int& descriptor, std::string& path,
                            char const* name = "results.vtk");

// With error 0, renames the temporary file over FOLDER/NAME unless that is a
// file this user may not write (EACCES, the old file stays); otherwise, or
// when the rename fails, removes it. Releases the lock. Returns 0 once
// renamed, else error, the refusal's or the rename's errno.
int finish_temporary_result(std::string const& temporary, std::string const& folder, int error,
                            char const* name = "results.vtk");

// "cannot create a file in FOLDER: <reason>", for create_temporary_result's errno.
std::string result_create_problem(std::string const& folder, int error);

// "cannot write FOLDER/NAME: <reason>", for an error while writing or renaming.
std::string result_write_problem(std::string const& folder, int error, char const* name = "results.vtk");

// The whole replacement for a writer in this process: `write` appends the
// file's text to the buffer it is given (calling settle() as it goes), and
// the file is put in place as FOLDER/NAME only if all of it was written.
// Returns "" or the problem, in the words above.
std::string write_result_file(std::string const& folder, char const* name,
                              std::function<void(buffered_file&)> const& write);
