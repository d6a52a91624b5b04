// Digests of pieces combine into the digest of the whole, however a file is
// cut (empty pieces, a cut inside a line), as poisson-mpi's ranks rely on
// when each reads its own piece; and the values are zlib's CRC-32, which
// the scripts compute with Python's zlib.crc32.
#include "io/content_digest.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Cuts `text` into each number of pieces, in memory and as a file read back.
void check_pieces(std::string const& text, std::initializer_list<int> counts)
{
    content_digest const whole = digest_of(text.data(), text.size());
    scratch_folder folder;
    write_bytes(folder.file("table.txt"), text);
    for (int pieces : counts) {
        content_digest combined = digest_of(nullptr, 0), read_back = digest_of(nullptr, 0);
        for (int k = 0; k < pieces; ++k) {
            std::size_t const start = text.size() * k / pieces, end = text.size() * (k + 1) / pieces;
            combined = followed_by(combined, digest_of(text.data() + start, end - start));
            content_digest piece;
            ASSERT_EQ(digest_file_piece(folder.file("table.txt"), k, pieces, piece), 0);
            read_back = followed_by(read_back, piece);
        }
        EXPECT_EQ(combined.crc, whole.crc) << pieces << " pieces";
        EXPECT_EQ(read_back.crc, whole.crc) << pieces << " pieces read back";
        EXPECT_EQ(read_back.bytes, text.size());
    }
}

}  // namespace

TEST(ContentDigest, IsTheCrc32OfTheBytes)
{
    std::string const text = "123456789";
    content_digest const digest = digest_of(text.data(), text.size());
    EXPECT_EQ(digest.crc, 0xcbf43926UL);  // the standard check value of CRC-32
    EXPECT_EQ(digest.bytes, 9U);
    EXPECT_EQ(digest_of(nullptr, 0).crc, 0UL);
}

TEST(ContentDigest, PiecesCombineIntoTheWhole)
{
    std::string text;
    for (int k = 0; k < 5000; ++k) text += std::to_string(k * 7919 % 1000) + (k % 3 ? " " : "\n");
    check_pieces(text, {1, 2, 3, 7, 64});
    check_pieces("ab", {3, 5});  // more pieces than bytes: empty pieces
}

TEST(ContentDigest, AFileThatCannotBeReadGivesItsError)
{
    scratch_folder folder;
    content_digest missing;
    EXPECT_NE(digest_file_piece(folder.file("missing.txt"), 0, 1, missing), 0);
}
