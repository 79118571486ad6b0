// Digests against published test vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Linux/Digest.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/HexText.h"

// HexDigest is held to the same SHA-1 column as ComputeSHA1 followed by Digest20ToHexString, so
// the one-step and two-step routes must agree on every input.
TEST(Digest, EachKindMatchesItsPublishedVectors)
{
    struct Row
    {
        const char* input;
        const char* md5;
        const char* sha1;
    };
    // The last input is 56 bytes long: with the 0x80 marker and the 8-byte length that makes 65,
    // one more than a 64-byte block, so the padding has to run into a second block.
    const Row rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.input);
        const size_t length = std::strlen(row.input);
        uint8_t md5[kMD5DigestSize];
        uint8_t sha1[kSHA1DigestSize];
        EXPECT_TRUE(ComputeMD5(row.input, length, md5));
        EXPECT_TRUE(ComputeSHA1(row.input, length, sha1));
        EXPECT_EQ(DigestToHexString(md5), row.md5);
        EXPECT_EQ(Digest20ToHexString(sha1), row.sha1);
        EXPECT_EQ(HexDigest(row.input, length), row.sha1);
    }
}

TEST(Digest, TheHexDigestCoversTheGivenBytesOnly)
{
    // The terminator and whatever follows the range take no part.
    const char text[] = "abc\0def";
    EXPECT_EQ(HexDigest(text, 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The fourth byte is the zero inside the text. It must change the digest, since the length and
    // not a terminator sets the end.
    EXPECT_NE(HexDigest(text, 4), HexDigest(text, 3));
    // A null pointer with length 0 counts as empty input and gives the empty row's SHA-1 from the
    // test above.
    EXPECT_EQ(HexDigest(nullptr, 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digest, TheKeyedDigestMatchesTheStandardsVectors)
{
    struct Row
    {
        std::string key;
        std::string data;
        const char* expected;
    };
    // SHA-256 works in 64-byte blocks: the 4-byte key is padded with zeros, while the 131-byte one
    // takes the other path.
    const Row rows[] = {
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // A key longer than the block is hashed first.
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.data);
        uint8_t digest[kSHA256DigestSize];
        // A failure ends the test here, before the digest, which starts uninitialised, is read.
        ASSERT_TRUE(ComputeHMACSHA256(row.key.data(), row.key.size(), row.data.data(), row.data.size(), digest));
        EXPECT_EQ(HexStringFromBytes(digest, sizeof(digest)), row.expected);
    }
}
