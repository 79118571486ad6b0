/*
 * Checks the piecewise CRC-32 against known checksums, against itself with the input cut in two,
 * and against zlib as an independent reference. Crc32Of chains begin, update and end for a whole
 * buffer, while the splitting test carries the running value from one update to the next and
 * finishes it once. Lengths, split points and start offsets are chosen to reach the edges of
 * block-wise processing.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Memory/Utilities/Crc32.h"

namespace
{
uint32_t Crc32Of(const void* data, size_t length)
{
    return Crc32End(Crc32Update(Crc32Begin(), data, length));
}

uint32_t ZlibCrc32Of(const unsigned char* data, size_t length)
{
    // zlib starts from 0 and does the initial and final inversion itself, so its result compares
    // with a finished checksum, not with a running value.
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(length)));
}
}

TEST(Crc32, KnownTextsGiveTheStandardChecksums)
{
    struct Row
    {
        const char* text;
        uint32_t expected;
    };
    const Row rows[] = {
        {"", 0x00000000u},  // begin followed directly by end
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Crc32Of(row.text, strlen(row.text)), row.expected);
    }
}

TEST(Crc32, UpdatingInPiecesGivesTheSameChecksumAsOneUpdate)
{
    const char* digits = "123456789";
    uint32_t crc = Crc32Begin();
    crc = Crc32Update(crc, digits, 4);
    crc = Crc32Update(crc, digits + 4, 5);
    EXPECT_EQ(Crc32End(crc), 0xCBF43926u);

    // Split points on both sides of the sixteen-byte and the four-kibibyte steps, so that each
    // step also starts from a running value other than the initial one.
    std::vector<unsigned char> buffer(9000);
    // 131 is odd, so the bytes run through all 256 values before repeating: 7, 138, 13, 144 and so
    // on.
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i * 131 + 7);
    const uint32_t whole = Crc32Of(buffer.data(), buffer.size());
    std::vector<size_t> splits;
    for (size_t split = 0; split <= 40; ++split)
        splits.push_back(split);
    // A split at 9000 leaves the second piece empty, as 0 does the first; 4111 is 4096 + 15, one
    // byte short of another sixteen-byte step.
    for (size_t split : {100u, 4095u, 4096u, 4097u, 4111u, 5000u, 8191u, 8999u, 9000u})
        splits.push_back(split);
    for (size_t split : splits)
    {
        SCOPED_TRACE(split);
        uint32_t pieces = Crc32Update(Crc32Begin(), buffer.data(), split);
        pieces = Crc32Update(pieces, buffer.data() + split, buffer.size() - split);
        EXPECT_EQ(Crc32End(pieces), whole);
    }
}

TEST(Crc32, AnEmptyUpdateLeavesTheRunningValueAlone)
{
    EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
    EXPECT_EQ(Crc32End(Crc32Begin()), 0u);
}

TEST(Crc32, AgreesWithZlibOnRandomBuffersOfManyLengthsAndAlignments)
{
    std::mt19937 generator(20240611u);
    // The 16 spare bytes make room for the start offset: 15 + 70000 stays inside the storage.
    std::vector<unsigned char> storage(70000 + 16);
    for (unsigned char& byte : storage)
        byte = static_cast<unsigned char>(generator());

    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 70; ++length)
        lengths.push_back(length);
    for (size_t length : {127u, 128u, 129u, 255u, 256u, 1000u, 4095u, 4096u, 4097u, 65536u, 70000u})
        lengths.push_back(length);

    // Sixteen consecutive offsets meet every alignment modulo 16, wherever the storage itself
    // starts.
    for (size_t offset = 0; offset < 16; ++offset)
    {
        for (size_t length : lengths)
        {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
            const unsigned char* data = storage.data() + offset;
            ASSERT_EQ(Crc32Of(data, length), ZlibCrc32Of(data, length));
        }
    }
}

TEST(Crc32, AgreesWithZlibOnBuffersOfAllEqualBytes)
{
    for (int value : {0x00, 0xFF, 0x80, 0x01})
    {
        SCOPED_TRACE(value);
        // 1031 is 64 * 16 + 7, so seven bytes remain after the last whole sixteen-byte step.
        std::vector<unsigned char> buffer(1031, static_cast<unsigned char>(value));
        EXPECT_EQ(Crc32Of(buffer.data(), buffer.size()), ZlibCrc32Of(buffer.data(), buffer.size()));
    }
}
