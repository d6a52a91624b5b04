// results.stamp: what a solve's result files are the answer to. Beside
// results.vtk and solution.txt both programs write the digest of every
// table as the solve read it, whether the solve passed its checks, and the
// digest of each result file it wrote, so that a reader can tell, by
// content and not by file times (which cp -p, tar and rsync -t keep), that
// a result is of the tables as they are now, that it was trusted, and that
// it is the file this stamp describes (not one of another, overlapping or
// killed, run). Lines:
//   poisson results stamp 1
//   solve passed                 or   solve failed <reason on one line>
//   table <file> <bytes> <crc32 in 8 hex digits>   or   table <file> absent
//   result <file> <bytes> <crc32>
#pragma once

#include "io/content_digest.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct result_stamp {
    std::string failure;  // "" when the solve passed its checks
    // Every table file the run looked for, by name, with what it held; a
    // file that could not be opened is absent.
    std::map<std::string, content_digest> tables;
    std::vector<std::string> absent_tables;
    std::vector<std::pair<std::string, content_digest>> results;
};

char const* const result_stamp_name = "results.stamp";

// A stamp of the tables a run read: `digests` of the files read, by name;
// `unopened`'s names are absent.
result_stamp stamp_of_tables(std::map<std::string, content_digest> const& digests,
                             std::map<std::string, std::string> const& unopened);

// Adds FOLDER/NAME's digest, read back from the file, to the results; a
// file that cannot be read back is left out, and so not vouched for.
void stamp_result_file(result_stamp& stamp, std::string const& folder, char const* name);

std::string result_stamp_text(result_stamp const& stamp);

// Writes FOLDER/results.stamp as results.vtk is written (a temporary file
// renamed over it). Returns "" or the problem.
std::string write_result_stamp(std::string const& folder, result_stamp const& stamp);

// Holds an exclusive lock on a folder (flock on the folder itself) while
// its results are replaced, so that overlapping runs on one folder write
// their results and stamp one after the other, never interleaved. Where the
// folder cannot be locked (a file system without flock) the run goes on
// unlocked: the stamp's digests still tell a mixture apart.
class folder_result_lock {
public:
    explicit folder_result_lock(std::string const& folder);
    ~folder_result_lock();
    folder_result_lock(folder_result_lock const&) = delete;
    folder_result_lock& operator=(folder_result_lock const&) = delete;

private:
    int descriptor = -1;
};
