// results.stamp; see result_stamp.h.
#include "io/result_stamp.h"

#include "io/buffered_file.h"
#include "io/result_file_replacement.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The byte count in decimal, then the CRC zero-padded to eight hex digits: 12 bytes with CRC
// 0x1a2b give "12 00001a2b".
std::string digest_text(content_digest const& digest)
{
    char text[48];
    // An unsigned long may have 64 bits; the mask holds the CRC to eight digits, so even a
    // 20-digit byte count fits the buffer.
    std::snprintf(text, sizeof text, "%llu %08lx", digest.bytes, digest.crc & 0xffffffffUL);
    return text;
}

// The reason on one line: a line feed would end the stamp's line.
std::string one_line(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

result_stamp stamp_of_tables(std::map<std::string, content_digest> const& digests,
                             std::map<std::string, std::string> const& unopened)
{
    result_stamp stamp;
    stamp.tables = digests;
    for (auto const& entry : unopened) stamp.absent_tables.push_back(entry.first);
    return stamp;
}

// Call this once the result stands under its final name, since the digest is of whatever bytes
// that name holds now.
void stamp_result_file(result_stamp& stamp, std::string const& folder, char const* name)
{
    content_digest digest;
    if (digest_file_piece(folder + "/" + name, 0, 1, digest) == 0) stamp.results.emplace_back(name, digest);
}

std::string result_stamp_text(result_stamp const& stamp)
{
    std::string text = "poisson results stamp 1\n";
    text += stamp.failure.empty() ? "solve passed\n" : "solve failed " + one_line(stamp.failure) + "\n";
    // The map yields its tables sorted by name, so the order in which the files were read does not
    // change the text.
    for (auto const& [name, digest] : stamp.tables) text += "table " + name + " " + digest_text(digest) + "\n";
    for (std::string const& name : stamp.absent_tables) text += "table " + name + " absent\n";
    for (auto const& [name, digest] : stamp.results) text += "result " + name + " " + digest_text(digest) + "\n";
    return text;
}

std::string write_result_stamp(std::string const& folder, result_stamp const& stamp)
{
    std::string const text = result_stamp_text(stamp);
    return write_result_file(folder, result_stamp_name, [&](buffered_file& out) {
        out.text() += text;
        out.settle();
    });
}

folder_result_lock::folder_result_lock(std::string const& folder)
{
    descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    // Blocks until another holder lets go. A signal only restarts the wait; any other error leaves
    // descriptor at -1, so the destructor has nothing to close.
    while (::flock(descriptor, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(descriptor);
        descriptor = -1;
        return;
    }
}

folder_result_lock::~folder_result_lock()
{
    // Closing the descriptor also drops the flock, so the object must outlive the writing of the
    // stamp.
    if (descriptor >= 0) ::close(descriptor);
}
