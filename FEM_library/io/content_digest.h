// What a file held, cheaply: its length and CRC-32 (zlib's, which Python's
// zlib.crc32 computes alike). Digests of consecutive pieces combine into the
// digest of the whole, so that ranks reading a file piece by piece agree on
// it without one of them reading it all.
#pragma once

#include <cstddef>
#include <string>

struct content_digest {
    unsigned long long bytes = 0;
    unsigned long crc = 0;
};

content_digest digest_of(char const* data, std::size_t size);

// The digest of `first`'s bytes followed by `second`'s.
content_digest followed_by(content_digest first, content_digest second);

// The digest of piece `piece` of `pieces` of the file at `path`: the file's
// bytes cut into even ranges, the last running on to its end. Returns 0, or
// the errno of the failure.
int digest_file_piece(std::string const& path, int piece, int pieces, content_digest& digest);
