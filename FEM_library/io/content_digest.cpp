// CRC-32 through zlib; see content_digest.h.
#include "io/content_digest.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

content_digest digest_of(char const* data, std::size_t size)
{
    content_digest digest;
    // zlib's starting value; with size 0 it stays the result, so an empty digest is neutral in
    // followed_by.
    digest.crc = crc32_z(0L, Z_NULL, 0);
    digest.crc = crc32_z(digest.crc, reinterpret_cast<Bytef const*>(data), size);
    digest.bytes = size;
    return digest;
}

content_digest followed_by(content_digest const first, content_digest const second)
{
    // Combining the checksums takes the length of the second part, which is why a digest carries
    // bytes.
    return {first.bytes + second.bytes, crc32_combine64(first.crc, second.crc, static_cast<z_off64_t>(second.bytes))};
}

int digest_file_piece(std::string const& path, int const piece, int const pieces, content_digest& digest)
{
    digest = digest_of(nullptr, 0);
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat info {};
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    auto const size = static_cast<unsigned long long>(info.st_size);
    // Dividing before multiplying avoids forming size * k, which could overflow. Size 10 in 4
    // pieces gives the boundaries 0, 2, 5, 7, and each piece ends where the next begins.
    auto const boundary = [&](int k) { return size / pieces * k + size % pieces * k / pieces; };
    unsigned long long at = boundary(piece);
    bool const last = piece + 1 == pieces;
    // The last piece has no fixed end, so bytes added after fstat are read too.
    unsigned long long const end = last ? ~0ULL : boundary(piece + 1);
    std::vector<char> chunk(1 << 20);
    while (error == 0 && at < end) {
        std::size_t const want = static_cast<std::size_t>(std::min<unsigned long long>(chunk.size(), end - at));
        ssize_t const got = ::pread(fd, chunk.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        // A read of 0 bytes is the end of the file and leaves error at 0, even if at has not
        // reached end.
        if (got <= 0) break;
        digest = followed_by(digest, digest_of(chunk.data(), static_cast<std::size_t>(got)));
        at += static_cast<unsigned long long>(got);
    }
    ::close(fd);
    return error;
}
