#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
uint32_t Crc32Of(const void* data, size_t length)
{
    return Crc32End(Crc32Update(Crc32Begin(), data, length));
}

uint32_t ZlibCrc32Of(const unsigned char* data, size_t length)
{
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(length)));
}

using Crc32UpdateFunction = uint32_t (*)(uint32_t, const void*, size_t);

struct Crc32Path
{
    const char* name;
    Crc32UpdateFunction update;
    // Whether this processor can run the path.
    bool (*supported)();
};

bool Crc32TablesSupported()
{
    return true;
}

const Crc32Path kCrc32Paths[] = {
    {"tables", &Crc32Internal::UpdateWithTables, &Crc32TablesSupported},
    {"folding", &Crc32Internal::UpdateWithFolding, &Crc32Internal::FoldingSupported},
    {"wide folding", &Crc32Internal::UpdateWithWideFolding, &Crc32Internal::WideFoldingSupported},
};

// Random bytes with a start on a 64-byte boundary, so that offsets from it are true alignments.
class Crc32PathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::mt19937 generator(0xC0FFEEu);
        m_Storage.resize(kCapacity + 64);
        for (unsigned char& byte : m_Storage)
            byte = static_cast<unsigned char>(generator());
        const size_t misalignment = reinterpret_cast<uintptr_t>(m_Storage.data()) % 64;
        m_Aligned = m_Storage.data() + (64 - misalignment) % 64;
    }

    static bool Skipped(const Crc32Path& path)
    {
        return !path.supported();
    }

    static constexpr size_t kCapacity = 200000 + 64;
    std::vector<unsigned char> m_Storage;
    const unsigned char* m_Aligned = nullptr;
};

// x^exponent mod (x^32 + 0x04C11DB7) by long division with the highest power in the top bit,
// then mirrored into the register's bit order: worked out apart from the code under test.
uint32_t ReflectedPowerOfXByLongDivision(unsigned exponent)
{
    uint32_t remainder = 1;
    for (unsigned i = 0; i < exponent; ++i)
        remainder = (remainder & 0x80000000u) != 0 ? (remainder << 1) ^ 0x04C11DB7u : remainder << 1;
    uint32_t mirrored = 0;
    for (int bit = 0; bit < 32; ++bit)
        mirrored |= ((remainder >> bit) & 1u) << (31 - bit);
    return mirrored;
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
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i * 131 + 7);
    const uint32_t whole = Crc32Of(buffer.data(), buffer.size());
    std::vector<size_t> splits;
    for (size_t split = 0; split <= 40; ++split)
        splits.push_back(split);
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
    std::vector<unsigned char> storage(70000 + 16);
    for (unsigned char& byte : storage)
        byte = static_cast<unsigned char>(generator());

    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 70; ++length)
        lengths.push_back(length);
    for (size_t length : {127u, 128u, 129u, 255u, 256u, 1000u, 4095u, 4096u, 4097u, 65536u, 70000u})
        lengths.push_back(length);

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
        std::vector<unsigned char> buffer(1031, static_cast<unsigned char>(value));
        EXPECT_EQ(Crc32Of(buffer.data(), buffer.size()), ZlibCrc32Of(buffer.data(), buffer.size()));
    }
}

TEST(Crc32, FoldMultipliersArePowersOfXModuloThePolynomial)
{
    // Moving a block D bits on multiplies its leading half by x^(D+64) and its trailing half by
    // x^D; the carry-less product's bit order takes 33 powers off each.
    struct Row
    {
        unsigned distanceBits;
        unsigned leadingExponent;
        unsigned trailingExponent;
    };
    const Row rows[] = {
        {128, 128 + 64 - 33, 128 - 33},
        {512, 512 + 64 - 33, 512 - 33},
        {2048, 2048 + 64 - 33, 2048 - 33},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.distanceBits);
        const Crc32Internal::FoldMultipliers multipliers = Crc32Internal::GetFoldMultipliers(row.distanceBits);
        EXPECT_EQ(multipliers.leading, ReflectedPowerOfXByLongDivision(row.leadingExponent));
        EXPECT_EQ(multipliers.trailing, ReflectedPowerOfXByLongDivision(row.trailingExponent));
    }
}

TEST_F(Crc32PathTest, EachPathAgreesWithZlibForEveryShortLengthAndAlignment)
{
    for (const Crc32Path& path : kCrc32Paths)
    {
        if (Skipped(path))
            continue;
        // Past two steps of the wide path at every alignment within its 64-byte registers.
        for (size_t offset = 0; offset < 64; ++offset)
        {
            for (size_t length = 0; length <= 1200; ++length)
            {
                // The message is built only on failure: a trace per case would cost more than the case.
                const unsigned char* data = m_Aligned + offset;
                ASSERT_EQ(Crc32End(path.update(Crc32Begin(), data, length)), ZlibCrc32Of(data, length))
                    << path.name << " offset " << offset << " length " << length;
            }
        }
    }
    if (!Crc32Internal::FoldingSupported())
        GTEST_SKIP() << "this processor has no carry-less multiplication; only the tables were checked";
}

TEST_F(Crc32PathTest, EachPathAgreesWithZlibOnLargeBuffersAtEveryAlignment)
{
    std::mt19937 generator(77u);
    std::vector<size_t> lengths = {1023, 1024, 4096, 4159, 65536, 65537, 100003, 200000};
    for (int i = 0; i < 6; ++i)
        lengths.push_back(300 + generator() % (200000 - 300));
    for (const Crc32Path& path : kCrc32Paths)
    {
        if (Skipped(path))
            continue;
        for (size_t offset = 0; offset < 64; ++offset)
        {
            for (size_t length : lengths)
            {
                SCOPED_TRACE(testing::Message() << path.name << " offset " << offset << " length " << length);
                const unsigned char* data = m_Aligned + offset;
                ASSERT_EQ(Crc32End(path.update(Crc32Begin(), data, length)), ZlibCrc32Of(data, length));
            }
        }
    }
    if (!Crc32Internal::FoldingSupported())
        GTEST_SKIP() << "this processor has no carry-less multiplication; only the tables were checked";
}

TEST_F(Crc32PathTest, EachPathContinuesFromAnyRunningValueWhenUpdatedInPieces)
{
    // Every split of a buffer long enough for several folding steps on both sides, so that the
    // second piece starts at every alignment and from a register other than the initial one.
    constexpr size_t kLength = 1300;
    for (const Crc32Path& path : kCrc32Paths)
    {
        if (Skipped(path))
            continue;
        for (size_t offset : {0u, 5u, 15u, 37u})
        {
            const unsigned char* data = m_Aligned + offset;
            const uint32_t whole = ZlibCrc32Of(data, kLength);
            for (size_t split = 0; split <= kLength; ++split)
            {
                uint32_t crc = path.update(Crc32Begin(), data, split);
                crc = path.update(crc, data + split, kLength - split);
                ASSERT_EQ(Crc32End(crc), whole) << path.name << " offset " << offset << " split " << split;
            }
        }
        // Three pieces across a large buffer: each path carries the register of the other.
        const uint32_t whole = ZlibCrc32Of(m_Aligned + 3, 150000);
        for (const Crc32Path& other : kCrc32Paths)
        {
            if (Skipped(other))
                continue;
            SCOPED_TRACE(testing::Message() << path.name << " then " << other.name);
            uint32_t crc = path.update(Crc32Begin(), m_Aligned + 3, 70001);
            crc = other.update(crc, m_Aligned + 3 + 70001, 9);
            crc = path.update(crc, m_Aligned + 3 + 70010, 150000 - 70010);
            EXPECT_EQ(Crc32End(crc), whole);
        }
    }
    if (!Crc32Internal::FoldingSupported())
        GTEST_SKIP() << "this processor has no carry-less multiplication; only the tables were checked";
}
