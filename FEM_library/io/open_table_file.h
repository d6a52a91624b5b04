// Opens a table file for reading, refusing anything but a regular file
// without ever blocking: a FIFO would wait for a writer and a device such as
// /dev/zero never ends. read_data and the MPI tool's slice reader open every
// table through it, so both refuse and excuse the same files alike.
#pragma once

#include <string>

// An opened table file, or why it was not opened.
struct opened_table_file {
    int descriptor = -1;   // open for reading; -1 when not opened
    long long size = 0;    // the file's length, once open
    std::string problem;   // not a regular file: refused
    std::string unopened;  // missing or unreadable: the file reads as the placeholder table
};

opened_table_file open_table_file(std::string const& path);

// The reason for a read that failed with `error` (an errno value).
std::string cannot_be_read(int error);

// The reason for a table file that could not be opened: "cannot open PATH:
// REASON", REASON being open_table_file's `unopened`.
std::string cannot_open(std::string const& path, std::string const& reason);
