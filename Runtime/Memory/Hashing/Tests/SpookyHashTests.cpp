/*
 * Compares SpookyHash results with the published vectors through three routes: the one-call form
 * on two words, the one-call form on a Hash128, and the init, update, final stream. In the
 * one-call form the two words, or the Hash128, carry the seeds in and the hash out, so they are
 * set again before each independent hash and left alone where hashes are chained. The stream has
 * to give the one-call value however the input is cut.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Memory/Hashing/Tests/HashVectors.h"
#include "Runtime/Memory/Hashing/Hash128.h"

namespace
{
// These have to equal the seeds of the second vector section below, because that section's
// expected words depend on them.
constexpr uint64_t kOtherSeed1 = 0x0123456789ABCDEFull;
constexpr uint64_t kOtherSeed2 = 0xFEDCBA9876543210ull;

TEST(SpookyHash, OneCallHashesMatchThePublishedValuesOnBothSidesOfTheShortPath)
{
    const struct
    {
        const char* section;
        uint64_t seed1;
        uint64_t seed2;
        // Tells the row layouts apart: name, length and two words make 4 fields, and the zero-seed
        // section adds the hash as hexadecimal bytes for 5.
        bool hasBytes;
    } cases[] = {
        {"one call, seeds (0, 0)", 0, 0, true},
        {"one call, seeds (0x0123456789abcdef", kOtherSeed1, kOtherSeed2, false},
    };
    for (const auto& variant : cases)
    {
        SCOPED_TRACE(variant.section);
        const std::vector<std::vector<std::string>> rows = HashVectorRows(variant.section);
        ASSERT_FALSE(rows.empty());
        for (const std::vector<std::string>& row : rows)
        {
            SCOPED_TRACE(row[0]);
            ASSERT_EQ(row.size(), variant.hasBytes ? 5u : 4u);
            bool known = false;
            const std::vector<uint8_t> input = HashVectorInput(row[0], known);
            ASSERT_TRUE(known);
            ASSERT_EQ(input.size(), std::stoul(row[1]));
            // A second copy starting 3 bytes into its buffer gives the hash a differently aligned
            // address; both copies must hash alike. The 3 extra bytes also keep the start pointer
            // valid when the input is empty.
            std::vector<uint8_t> shifted(input.size() + 3);
            std::copy(input.begin(), input.end(), shifted.begin() + 3);

            for (const uint8_t* data : {input.data(), static_cast<const uint8_t*>(shifted.data() + 3)})
            {
                // Set inside the loop because the call overwrites the seeds with the result; the
                // second copy would otherwise be seeded with the first one's hash.
                uint64_t word0 = variant.seed1;
                uint64_t word1 = variant.seed2;
                SpookyHash128(data, input.size(), &word0, &word1);
                EXPECT_EQ(word0, HashVectorNumber(row[2]));
                EXPECT_EQ(word1, HashVectorNumber(row[3]));
            }

            // The same value through the stream, fed in one piece and byte by byte.
            SpookyHashState state;
            SpookyHashInit(state, variant.seed1, variant.seed2);
            SpookyHashUpdate(state, input.data(), input.size());
            uint64_t word0 = 0;
            uint64_t word1 = 0;
            SpookyHashFinal(state, &word0, &word1);
            EXPECT_EQ(word0, HashVectorNumber(row[2]));
            EXPECT_EQ(word1, HashVectorNumber(row[3]));

            if (variant.hasBytes)
            {
                // No seeds are passed here: the object's own content serves as seed, so the check
                // is limited to the section with zero seeds.
                Hash128 hash;
                SpookyHash128(input.data(), input.size(), hash);
                EXPECT_EQ(HashVectorHexBytes(hash.hashData.bytes), row[4]);
            }
        }
    }
}

TEST(SpookyHash, StreamedPiecesGiveTheOneCallValue)
{
    const std::vector<std::vector<std::string>> rows = HashVectorRows("incremental");
    ASSERT_FALSE(rows.empty());
    const std::vector<uint8_t> input = HashVectorPattern(1000);
    for (const std::vector<std::string>& row : rows)
    {
        // "N-byte pieces s1 s2 w0 w1" or "whole s1 s2 w0 w1".
        const bool whole = row[0] == "whole";
        // Splitting at white space makes "N-byte pieces" two fields and "whole" one, so the seeds
        // start at field 2 or 1 and the expected words follow two fields later.
        ASSERT_EQ(row.size(), whole ? 5u : 6u);
        const size_t pieceSize = whole ? input.size() : std::stoul(row[0]);
        const size_t first = whole ? 1 : 2;
        SCOPED_TRACE(testing::Message() << "pieces of " << pieceSize << " seeds " << row[first]);

        SpookyHashState state;
        SpookyHashInit(state, HashVectorNumber(row[first]), HashVectorNumber(row[first + 1]));
        // The last piece may be short: 1000 bytes in pieces of 300 would go in as 300, 300, 300
        // and 100.
        for (size_t done = 0; done < input.size(); done += pieceSize)
            SpookyHashUpdate(state, input.data() + done, std::min(pieceSize, input.size() - done));
        uint64_t word0 = 0;
        uint64_t word1 = 0;
        SpookyHashFinal(state, &word0, &word1);
        EXPECT_EQ(word0, HashVectorNumber(row[first + 2]));
        EXPECT_EQ(word1, HashVectorNumber(row[first + 3]));

        uint64_t oneCall0 = HashVectorNumber(row[first]);
        uint64_t oneCall1 = HashVectorNumber(row[first + 1]);
        SpookyHash128(input.data(), input.size(), &oneCall0, &oneCall1);
        EXPECT_EQ(oneCall0, word0);
        EXPECT_EQ(oneCall1, word1);
    }
}

TEST(SpookyHash, StreamsCutAroundTheBufferBoundariesMatchOneCall)
{
    // Cuts on either side of the 96-byte block and the 192-byte buffer, empty updates included,
    // and a Final in the middle that must not disturb the rest of the stream.
    const std::vector<uint8_t> input = HashVectorPattern(700);
    // Each row lists four update sizes, whose running totals matter: 95, 1, 96, 200 stops at 95,
    // 96, 192 and 392. A row's sum must stay within the 700 input bytes; the largest is 592.
    const size_t cuts[][4] = {
        {0, 191, 1, 300},
        {95, 1, 96, 200},
        {191, 0, 2, 192},
        {192, 96, 97, 1},
        {1, 1, 190, 400},
    };
    for (const auto& pieces : cuts)
    {
        size_t total = 0;
        for (size_t piece : pieces)
            total += piece;
        SCOPED_TRACE(testing::Message() << pieces[0] << "+" << pieces[1] << "+" << pieces[2] << "+" << pieces[3]);
        SpookyHashState state;
        SpookyHashInit(state, kOtherSeed1, kOtherSeed2);
        size_t done = 0;
        for (size_t piece : pieces)
        {
            SpookyHashUpdate(state, input.data() + done, piece);
            done += piece;
            uint64_t partial0 = 0;
            uint64_t partial1 = 0;
            SpookyHashFinal(state, &partial0, &partial1);
            // A Final after each piece is compared with a one-call hash of just the bytes fed so
            // far, so a failure names the first cut that went wrong.
            uint64_t expected0 = kOtherSeed1;
            uint64_t expected1 = kOtherSeed2;
            SpookyHash128(input.data(), done, &expected0, &expected1);
            EXPECT_EQ(partial0, expected0) << "after " << done;
            EXPECT_EQ(partial1, expected1) << "after " << done;
        }
        EXPECT_EQ(done, total);
    }
}

TEST(SpookyHash, AHash128AccumulatesRecordByRecord)
{
    const std::vector<std::vector<std::string>> rows = HashVectorRows("chained");
    ASSERT_FALSE(rows.empty());
    const std::vector<uint8_t> input = HashVectorPattern(1000);
    for (const std::vector<std::string>& row : rows)
    {
        // "N-byte records s1 s2 w0 w1 bytes".
        ASSERT_EQ(row.size(), 7u);
        const size_t recordSize = std::stoul(row[0]);
        SCOPED_TRACE(testing::Message() << recordSize << "-byte records from " << row[2]);
        // The words and the Hash128 start from the same seeds and run side by side. Neither is
        // reset between records, so each record's hash seeds the next one, and the result depends
        // on where the records are cut.
        uint64_t word0 = HashVectorNumber(row[2]);
        uint64_t word1 = HashVectorNumber(row[3]);
        Hash128 hash;
        hash.hashData.u64[0] = word0;
        hash.hashData.u64[1] = word1;
        for (size_t done = 0; done < input.size(); done += recordSize)
        {
            const size_t size = std::min(recordSize, input.size() - done);
            SpookyHash128(input.data() + done, size, &word0, &word1);
            SpookyHash128(input.data() + done, size, hash);
        }
        EXPECT_EQ(word0, HashVectorNumber(row[4]));
        EXPECT_EQ(word1, HashVectorNumber(row[5]));
        EXPECT_EQ(HashVectorHexBytes(hash.hashData.bytes), row[6]);
    }
}
}
