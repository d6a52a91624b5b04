/*
 * Looks for an executable in one preferred folder, then in each non-empty entry of a
 * colon-separated list, and returns the first joined path that passes.
 */
#include "find_program.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace prep {

namespace {

bool executable_file(const std::filesystem::path& p)
{
    // With an error_code a missing path gives false instead of throwing; the regular-file test is
    // needed because X_OK also succeeds on searchable folders.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_program(const std::string& name, const std::string& beside,
                                        const std::string& path_list)
{
    if (!beside.empty() && executable_file(std::filesystem::path(beside) / name))
        return (std::filesystem::path(beside) / name).string();
    std::istringstream folders(path_list);
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && executable_file(std::filesystem::path(folder) / name))
            return (std::filesystem::path(folder) / name).string();
    return std::nullopt;
}

}  // namespace prep
