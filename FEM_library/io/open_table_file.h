// Opens a table file for reading, refusing anything but a regular file
// without ever blocking: a FIFO would wait for a writer and a device such as
// /dev/zero never ends. read_data and the MPI tool's slice reader open every
// table through it, so both refuse and excuse the same files alike.
#pragma once

#include <string>

// Returns the open descriptor and sets `size` to the file's length; else -1
// with either `unopened` (missing or unreadable: the file reads as the
// placeholder table) or `problem` (not a regular file: refused) set.
int open_table_file(std::string const& path, long long& size, std::string& problem, std::string& unopened);

// The reason for a read that failed with `error` (an errno value).
std::string cannot_be_read(int error);

// The reason for a table file that could not be opened: "cannot open PATH:
// REASON", REASON being what open_table_file put in `unopened`.
std::string cannot_open(std::string const& path, std::string const& reason);
