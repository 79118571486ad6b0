/*
 * Exercises the factory's LZ4 codecs against the LZ4 library itself and against real files. The
 * fixture builds one compressor and two decompressors for each test, and its helpers compress a
 * buffer and check that a decompressor restores it. Size arguments work in both directions: the
 * caller passes a capacity or input length and reads back what was written or consumed, so they
 * are set again before another call. The remaining tests pin down refusals: destinations that are
 * too small, oversized lengths, cut or empty blocks, and streaming calls.
 */
#include <gtest/gtest.h>

#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <vector>

#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Compressor.h"
#include "Runtime/Memory/Compression/Decompressor.h"
#include "Runtime/Memory/Compression/Tests/CompressionTestFiles.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
// Both codecs made through the factory, as the archive code gets them.
class Lz4CodecTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Compressor = CreateCompressor(kCompressionLz4, kMemDefault);
        m_Decompressor = CreateDecompressor(kCompressionLz4, kMemDefault);
        // The factory gives no compressor for kCompressionLz4HC, so just the decoding side is
        // created; CompressHighCompression makes its input by calling the library directly.
        m_HighCompressionDecompressor = CreateDecompressor(kCompressionLz4HC, kMemDefault);
        ASSERT_NE(m_Compressor, nullptr);
        ASSERT_NE(m_Decompressor, nullptr);
        ASSERT_NE(m_HighCompressionDecompressor, nullptr);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so these pointers can
        // still be null here.
        DestroyCompressor(m_Compressor, kMemDefault);
        DestroyDecompressor(m_Decompressor, kMemDefault);
        DestroyDecompressor(m_HighCompressionDecompressor, kMemDefault);
    }

    std::vector<uint8_t> CompressWithFactory(const std::vector<uint8_t>& data) const
    {
        // Allocates the worst-case size, lets Compress replace compressedSize with the number of
        // bytes written, then trims the vector to that block.
        std::vector<uint8_t> compressed(m_Compressor->GetMaxCompressedSize(static_cast<uint32_t>(data.size())));
        uint64_t compressedSize = compressed.size();
        EXPECT_TRUE(m_Compressor->Compress(data.data(), data.size(), compressed.data(), compressedSize, 7));
        compressed.resize(compressedSize);
        return compressed;
    }

    static std::vector<uint8_t> CompressHighCompression(const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> compressed(LZ4_compressBound(static_cast<int>(data.size())));
        const int size = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()),
            reinterpret_cast<char*>(compressed.data()), static_cast<int>(data.size()), static_cast<int>(compressed.size()),
            LZ4HC_CLEVEL_MAX);
        EXPECT_GT(size, 0);
        // LZ4_compress_HC returns 0 on failure; the clamp keeps a non-positive result from turning
        // into a huge size_t in resize.
        compressed.resize(size > 0 ? size : 0);
        return compressed;
    }

    static void ExpectDecodesTo(const Decompressor& decompressor, const std::vector<uint8_t>& compressed,
        const std::vector<uint8_t>& expected)
    {
        // The 64 spare bytes give the reported size a meaning: the decoder has to lower outputSize
        // from expected.size() + 64 to the real length, not just echo the capacity.
        std::vector<uint8_t> output(expected.size() + 64, 0xEE);
        uint64_t sourceSize = compressed.size();
        uint64_t outputSize = output.size();
        // A fatal assertion returns from this helper only, so the calling test still goes on to
        // its next check.
        ASSERT_TRUE(decompressor.Decompress(compressed.data(), sourceSize, output.data(), outputSize));
        EXPECT_EQ(sourceSize, compressed.size());
        ASSERT_EQ(outputSize, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output.begin()));
    }

    Compressor* m_Compressor = nullptr;
    Decompressor* m_Decompressor = nullptr;
    Decompressor* m_HighCompressionDecompressor = nullptr;
};

TEST_F(Lz4CodecTest, WorstCaseSizeFollowsTheLibraryBoundAndRefusesHugeInputs)
{
    // The bound is n + n / 255 + 16 with integer division: 1000 gives 1000 + 3 + 16 = 1019, and
    // 255 gives 255 + 1 + 16 = 272. 0x7E000000 is the library's largest input; one byte more
    // yields 0, which means refused.
    const struct
    {
        uint32_t sourceSize;
        uint32_t expected;
    } cases[] = {
        {0, 16},
        {1000, 1019},
        {255, 272},
        {0x7E000000u, 0x7E000000u + 0x7E000000u / 255 + 16},
        {0x7E000001u, 0},
        {0xFFFFFFFFu, 0},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.sourceSize);
        EXPECT_EQ(m_Compressor->GetMaxCompressedSize(row.sourceSize), row.expected);
        if (row.expected != 0)
        {
            EXPECT_EQ(static_cast<int>(row.expected), LZ4_compressBound(static_cast<int>(row.sourceSize)));
        }
    }
}

TEST_F(Lz4CodecTest, InstalledFilesRoundTripAndHighCompressionDataDecodesAsType3)
{
    const std::string allPaths[] = {"/usr/share/common-licenses/GPL-3", "/bin/bash",
        CompressionTestDataPath("records.bin"), CompressionTestDataPath("words.txt")};
    for (const std::string& path : allPaths)
    {
        SCOPED_TRACE(path);
        bool found = false;
        const std::vector<uint8_t> data = ReadCompressionTestFile(path, found);
        if (!found)
        {
            // The fixtures of this folder must exist; system files may be missing on slim images.
            EXPECT_NE(path.find("/Data/"), std::string::npos) << "missing fixture";
            continue;
        }
        const std::vector<uint8_t> compressed = CompressWithFactory(data);
        // Holds just for compressible input, so a tiny or random file added to the list would fail
        // here.
        EXPECT_LT(compressed.size(), data.size());
        ExpectDecodesTo(*m_Decompressor, compressed, data);
        ExpectDecodesTo(*m_HighCompressionDecompressor, CompressHighCompression(data), data);
    }
}

TEST_F(Lz4CodecTest, CompressionIntoTooSmallADestinationFailsWithSizeZero)
{
    std::vector<uint8_t> data(4096);
    // Mixing the index avoids long runs. 4096 equal bytes would pack into well under 64 bytes, and
    // the call would then succeed.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    std::vector<uint8_t> output(64);
    uint64_t outputSize = output.size();
    EXPECT_FALSE(m_Compressor->Compress(data.data(), data.size(), output.data(), outputSize, 0));
    // Running out of room resets the size to 0, unlike the oversized requests in the next test,
    // which leave it as given.
    EXPECT_EQ(outputSize, 0u);
}

TEST_F(Lz4CodecTest, SizesFromTwoToTheThirtyFirstMinusOneAreRefusedUntouched)
{
    uint8_t buffer[64] = {};
    const uint64_t kTooLarge = 0x7FFFFFFFu;
    // The buffer holds just 64 bytes, so the refusal must come before the stated lengths are used
    // for access. 0x100000000 becomes 0 when cut to 32 bits, so the check has to look at the full
    // 64-bit value.
    const struct
    {
        uint64_t sourceSize;
        uint64_t destinationSize;
    } cases[] = {{kTooLarge, 64}, {16, kTooLarge}, {0x100000000ull, 64}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.sourceSize << " " << row.destinationSize);
        uint64_t destinationSize = row.destinationSize;
        EXPECT_FALSE(m_Compressor->Compress(buffer, row.sourceSize, buffer, destinationSize, 0));
        EXPECT_EQ(destinationSize, row.destinationSize);
        uint64_t sourceSize = row.sourceSize;
        destinationSize = row.destinationSize;
        EXPECT_FALSE(m_Decompressor->Decompress(buffer, sourceSize, buffer, destinationSize));
        EXPECT_EQ(sourceSize, row.sourceSize);
        EXPECT_EQ(destinationSize, row.destinationSize);
    }
}

TEST_F(Lz4CodecTest, DamagedOrCutBlocksAndTooSmallDestinationsFailToDecode)
{
    bool found = false;
    const std::vector<uint8_t> data = ReadCompressionTestFile(CompressionTestDataPath("words.txt"), found);
    ASSERT_TRUE(found);
    const std::vector<uint8_t> compressed = CompressWithFactory(data);
    std::vector<uint8_t> output(data.size());

    // The destination has room for the whole text, so this failure comes from the missing half of
    // the block.
    uint64_t cutSize = compressed.size() / 2;
    uint64_t outputSize = output.size();
    EXPECT_FALSE(m_Decompressor->Decompress(compressed.data(), cutSize, output.data(), outputSize));

    uint64_t sourceSize = compressed.size();
    // Here the block is complete and the destination is one byte short; a partial result must not
    // count as success.
    outputSize = data.size() - 1;
    EXPECT_FALSE(m_Decompressor->Decompress(compressed.data(), sourceSize, output.data(), outputSize));

    // Zero bytes are not a valid LZ4 block: even empty data compresses to a one-byte token.
    sourceSize = 0;
    outputSize = output.size();
    EXPECT_FALSE(m_Decompressor->Decompress(compressed.data(), sourceSize, output.data(), outputSize));
}

TEST_F(Lz4CodecTest, NeitherLz4CodecStreams)
{
    void* state = nullptr;
    uint8_t buffer[16] = {};
    uint64_t sourceSize = sizeof(buffer);
    uint64_t destinationSize = sizeof(buffer);
    EXPECT_FALSE(m_Compressor->StartStreaming(state, 0));
    EXPECT_FALSE(m_Compressor->CompressStream(state, buffer, sourceSize, buffer, destinationSize, true));
    // Ending is called although no stream was started, and state must still be null after all the
    // calls.
    m_Compressor->EndStreaming(state);
    EXPECT_FALSE(m_Decompressor->StartStreaming(state));
    EXPECT_FALSE(m_Decompressor->DecompressStream(state, buffer, sourceSize, buffer, destinationSize, true));
    m_Decompressor->EndStreaming(state);
    EXPECT_EQ(state, nullptr);
}
}
