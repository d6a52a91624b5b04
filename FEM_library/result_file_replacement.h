// results.vtk is written under a temporary name beside itself and renamed
// over the old file only once complete, so that a failed or killed writer
// never leaves a truncated file and the previous result survives. Every
// writer of the file (the console program's, the MPI tool's) goes through
// these steps and reports failures in the same words.
#pragma once

#include <string>

// Removes what killed writers left in folder, then creates and opens
// FOLDER/.results.vtk.<pid>.XXXXXX for writing, with the mode of the
// results.vtk it will replace. Returns 0 and sets descriptor and path, or
// returns the errno of the failure.
int create_temporary_result(std::string const& folder, int& descriptor, std::string& path);

// With error 0, renames the temporary file over FOLDER/results.vtk;
// otherwise, or when the rename fails, removes it. Returns 0 once renamed,
// else error or the rename's errno.
int finish_temporary_result(std::string const& temporary, std::string const& folder, int error);

// "cannot create a file in FOLDER: <reason>", for create_temporary_result's errno.
std::string result_create_problem(std::string const& folder, int error);

// "cannot write FOLDER/results.vtk: <reason>", for an error while writing or renaming.
std::string result_write_problem(std::string const& folder, int error);
