/*
 * Checks which requested type numbers give a compressor, a decompressor, both or neither, and that
 * refusals are logged as errors. One test walks a table of expected outcomes, creating and
 * destroying both codecs per row while a log capture counts the messages. The other creates codecs
 * under different labels, checks their 16-byte alignment and hands each back under the label it
 * was made with.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Compressor.h"
#include "Runtime/Memory/Compression/Decompressor.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
struct FactoryCase
{
    int32_t type;
    // -1: no codec.
    int32_t compressorType;
    // The type the created codec reports, which can differ from the one requested: asking for
    // kCompressionLz4HC gives a decompressor that reports kCompressionLz4.
    int32_t decompressorType;
    // True when the request must log an error. kCompressionNone gives no codec yet logs nothing,
    // so a null result alone does not imply a message.
    bool compressorReported;
    bool decompressorReported;
};

const FactoryCase kFactoryCases[] = {
    {kCompressionNone, -1, -1, false, false},
    {kCompressionLzma, -1, kCompressionLzma, true, false},
    {kCompressionLz4, kCompressionLz4, kCompressionLz4, false, false},
    {kCompressionLz4HC, -1, kCompressionLz4, true, false},
    {4, -1, -1, true, true},
    {63, -1, -1, true, true},
    {-1, -1, -1, true, true},
};

std::string UnsupportedMessage(const char* verb, int32_t type)
{
    return std::string(verb) + " this format (" + std::to_string(type) + ") is not supported on this platform.";
}

TEST(CompressionFactory, TypeNumbersSelectTheCodecsThisPlayerHas)
{
    for (const FactoryCase& row : kFactoryCases)
    {
        SCOPED_TRACE(testing::Message() << "type " << row.type);
        // A fresh capture per row keeps one type's messages out of the next row's counts.
        LogCapture capture;
        Compressor* compressor = CreateCompressor(row.type, kMemFile);
        EXPECT_EQ(compressor != nullptr, row.compressorType >= 0);
        if (compressor != nullptr)
        {
            EXPECT_EQ(compressor->GetCompressionType(), row.compressorType);
        }
        EXPECT_EQ(capture.CountContaining(UnsupportedMessage("Compressing", row.type)), row.compressorReported ? 1u : 0u);
        DestroyCompressor(compressor, kMemFile);

        Decompressor* decompressor = CreateDecompressor(row.type, kMemFile);
        EXPECT_EQ(decompressor != nullptr, row.decompressorType >= 0);
        if (decompressor != nullptr)
        {
            EXPECT_EQ(decompressor->GetCompressionType(), row.decompressorType);
        }
        EXPECT_EQ(capture.CountContaining(UnsupportedMessage("Decompressing", row.type)),
            row.decompressorReported ? 1u : 0u);
        DestroyDecompressor(decompressor, kMemFile);

        // The total also catches messages that match neither text: type 4 expects 1 + 1 = 2
        // entries, kCompressionLzma 1 + 0 = 1.
        const size_t expectedReports = (row.compressorReported ? 1u : 0u) + (row.decompressorReported ? 1u : 0u);
        EXPECT_EQ(capture.Entries().size(), expectedReports);
        for (const CapturedLogEntry& entry : capture.Entries())
            EXPECT_EQ(entry.mode, static_cast<uint32_t>(kLogModeError));
    }
}

TEST(CompressionFactory, CodecsAreAlignedBlocksUnderTheCallersLabel)
{
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    Decompressor* decompressor = CreateDecompressor(kCompressionLzma, kMemDefault);
    ASSERT_NE(compressor, nullptr);
    ASSERT_NE(decompressor, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(compressor) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(decompressor) % 16, 0u);
    DestroyCompressor(compressor, kMemTempAlloc);
    DestroyDecompressor(decompressor, kMemDefault);
    // Null must be accepted here; the table rows without a codec rely on it too.
    DestroyCompressor(nullptr, kMemDefault);
    DestroyDecompressor(nullptr, kMemDefault);
}
}
