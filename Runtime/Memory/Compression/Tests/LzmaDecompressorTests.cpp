#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Decompressor.h"
#include "Runtime/Memory/Compression/Tests/CompressionTestFiles.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
constexpr size_t kHeaderSize = 5;

// Each fixture is an original file and its `xz --format=lzma` output with the 8-byte size
// field removed: a text with the default properties and 8 MiB window, and a record file
// written with lc=0, lp=2, pb=2 and a 64 KiB window.
const char* const kFixtureNames[] = {"words.txt", "records.bin"};

struct LzmaFixture
{
    std::string name;
    std::vector<uint8_t> original;
    std::vector<uint8_t> compressed;
};

class LzmaDecompressorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Decompressor = CreateDecompressor(kCompressionLzma, kMemFile);
        ASSERT_NE(m_Decompressor, nullptr);
        for (const char* name : kFixtureNames)
        {
            LzmaFixture fixture;
            fixture.name = name;
            bool foundOriginal = false;
            bool foundCompressed = false;
            fixture.original = ReadCompressionTestFile(CompressionTestDataPath(name), foundOriginal);
            fixture.compressed =
                ReadCompressionTestFile(CompressionTestDataPath((std::string(name) + ".lzma").c_str()), foundCompressed);
            ASSERT_TRUE(foundOriginal && foundCompressed) << name;
            m_Fixtures.push_back(fixture);
        }
    }

    void TearDown() override { DestroyDecompressor(m_Decompressor, kMemFile); }

    // Streams the payload: the first call is offered `firstPiece` bytes, later ones pieces drawn
    // from `pieceSizes` in turn, each capped to what remains; at most `outputLimit` bytes of
    // destination are offered per call. Input the decoder leaves unread is offered again. Once the
    // input is used up, calls with no input go on until one gives nothing: the decoder reads ahead
    // of its output and may still hold output. `statedSize` starts the stream with `capacity` as
    // its total.
    std::vector<uint8_t> DecodeStreamed(const std::vector<uint8_t>& compressed, size_t firstPiece,
        const std::vector<size_t>& pieceSizes, size_t capacity, size_t outputLimit, bool statedSize = false) const
    {
        std::vector<uint8_t> output(capacity);
        void* state = nullptr;
        EXPECT_TRUE(statedSize ? m_Decompressor->StartStreamingOfSize(state, capacity) : m_Decompressor->StartStreaming(state));
        size_t inputPosition = 0;
        size_t outputPosition = 0;
        size_t pieceIndex = 0;
        size_t stalledCalls = 0;
        while (outputPosition < capacity && stalledCalls < 2)
        {
            size_t piece = inputPosition == 0 ? firstPiece : pieceSizes[pieceIndex++ % pieceSizes.size()];
            piece = std::min(piece, compressed.size() - inputPosition);
            uint64_t sourceSize = piece;
            uint64_t destinationSize = std::min(outputLimit, capacity - outputPosition);
            // Only the call that can take the rest of the stream finishes it.
            const bool last = inputPosition + piece == compressed.size() && outputPosition + destinationSize == capacity;
            if (!m_Decompressor->DecompressStream(state, compressed.data() + inputPosition, sourceSize,
                    output.data() + outputPosition, destinationSize, last))
            {
                ADD_FAILURE() << "call refused at input " << inputPosition << ", output " << outputPosition << (last ? ", finishing" : "");
                break;
            }
            EXPECT_LE(sourceSize, piece);
            stalledCalls = sourceSize == 0 && destinationSize == 0 ? stalledCalls + 1 : 0;
            inputPosition += sourceSize;
            outputPosition += destinationSize;
        }
        m_Decompressor->EndStreaming(state);
        output.resize(outputPosition);
        return output;
    }

    // The child's side of ExpectOneShotDecodeNeedsNoHugeWindow: exits 0 when the decode gives the
    // original under a cap of 512 MiB above what the process already maps.
    void DecodeUnderAnAddressSpaceCap(const std::vector<uint8_t>& payload, const std::vector<uint8_t>& original) const
    {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t cap =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20);
        const struct rlimit limit = {cap, cap};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        std::vector<uint8_t> output(original.size() + 100);
        uint64_t sourceSize = payload.size();
        uint64_t destinationSize = output.size();
        const bool decoded = m_Decompressor->Decompress(payload.data(), sourceSize, output.data(), destinationSize);
        const bool same = decoded && destinationSize == original.size() &&
            std::equal(original.begin(), original.end(), output.begin());
        _exit(same ? 0 : 1);
    }

    // With the address space capped well below the header's window, a whole-buffer decode must
    // still succeed: it has no reason to allocate more window than its destination holds. Runs
    // in a child process so the cap does not reach the other tests; sanitizer runtimes reserve
    // far more address space than any cap would leave, so those builds skip it.
    void ExpectOneShotDecodeNeedsNoHugeWindow(const std::vector<uint8_t>& payload,
        const std::vector<uint8_t>& original) const
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        (void)payload;
        (void)original;
#else
        if (kMemoryPassThrough)
            return;
        EXPECT_EXIT(DecodeUnderAnAddressSpaceCap(payload, original), testing::ExitedWithCode(0), "");
#endif
    }

    Decompressor* m_Decompressor = nullptr;
    std::vector<LzmaFixture> m_Fixtures;
};
}

namespace
{
TEST_F(LzmaDecompressorTest, WholePayloadsDecodeToTheOriginalAndReportWhatTheyUsed)
{
    for (const LzmaFixture& fixture : m_Fixtures)
    {
        SCOPED_TRACE(fixture.name);
        // Room to spare, so decoding runs up to the end marker and consumes the whole payload.
        std::vector<uint8_t> output(fixture.original.size() + 100);
        uint64_t sourceSize = fixture.compressed.size();
        uint64_t destinationSize = output.size();
        ASSERT_TRUE(m_Decompressor->Decompress(fixture.compressed.data(), sourceSize, output.data(), destinationSize));
        EXPECT_EQ(sourceSize, fixture.compressed.size());
        ASSERT_EQ(destinationSize, fixture.original.size());
        EXPECT_TRUE(std::equal(fixture.original.begin(), fixture.original.end(), output.begin()));
    }
}

TEST_F(LzmaDecompressorTest, DecodingStopsWhenTheDestinationIsFull)
{
    const LzmaFixture& fixture = m_Fixtures[0];
    for (size_t capacity : {fixture.original.size(), fixture.original.size() / 3, size_t(1)})
    {
        SCOPED_TRACE(capacity);
        std::vector<uint8_t> output(capacity + 1, 0xEE);
        uint64_t sourceSize = fixture.compressed.size();
        uint64_t destinationSize = capacity;
        ASSERT_TRUE(m_Decompressor->Decompress(fixture.compressed.data(), sourceSize, output.data(), destinationSize));
        EXPECT_EQ(destinationSize, capacity);
        EXPECT_GT(sourceSize, kHeaderSize);
        EXPECT_LE(sourceSize, fixture.compressed.size());
        EXPECT_TRUE(std::equal(output.begin(), output.begin() + capacity, fixture.original.begin()));
        EXPECT_EQ(output[capacity], 0xEE);
    }
}

TEST_F(LzmaDecompressorTest, BadPayloadsFailAndLeaveTheSizesAsGiven)
{
    const LzmaFixture& fixture = m_Fixtures[0];
    std::vector<uint8_t> damaged = fixture.compressed;
    for (size_t i = 40; i < 60; ++i)
        damaged[i] ^= 0x5A;
    std::vector<uint8_t> badProperties = fixture.compressed;
    badProperties[0] = 225;  // lc, lp and pb are packed as (pb * 5 + lp) * 9 + lc, so at most 224

    const struct
    {
        const char* name;
        const std::vector<uint8_t>* payload;
        size_t length;
    } cases[] = {
        {"shorter than the header", &fixture.compressed, kHeaderSize - 1},
        {"header only", &fixture.compressed, kHeaderSize},
        {"cut in the middle", &fixture.compressed, fixture.compressed.size() / 2},
        {"cut before the last byte", &fixture.compressed, fixture.compressed.size() - 1},
        {"damaged stream", &damaged, damaged.size()},
        {"impossible properties", &badProperties, badProperties.size()},
    };
    std::vector<uint8_t> output(fixture.original.size() + 100);
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        uint64_t sourceSize = row.length;
        uint64_t destinationSize = output.size();
        EXPECT_FALSE(m_Decompressor->Decompress(row.payload->data(), sourceSize, output.data(), destinationSize));
        EXPECT_EQ(sourceSize, row.length);
        EXPECT_EQ(destinationSize, output.size());
    }
}

TEST_F(LzmaDecompressorTest, AHeaderClaimingAHugeDictionaryNeitherCrashesNorBreaksOneShotDecoding)
{
    for (const LzmaFixture& fixture : m_Fixtures)
    {
        SCOPED_TRACE(fixture.name);
        // The same stream with a 4 GiB - 1 window in its header: a larger window than the data
        // needs is still a valid stream, and one whole-buffer call never reaches back further
        // than its own output.
        std::vector<uint8_t> hostile = fixture.compressed;
        for (size_t i = 1; i < kHeaderSize; ++i)
            hostile[i] = 0xFF;
        std::vector<uint8_t> output(fixture.original.size() + 100);
        uint64_t sourceSize = hostile.size();
        uint64_t destinationSize = output.size();
        ASSERT_TRUE(m_Decompressor->Decompress(hostile.data(), sourceSize, output.data(), destinationSize));
        EXPECT_EQ(sourceSize, hostile.size());
        ASSERT_EQ(destinationSize, fixture.original.size());
        EXPECT_TRUE(std::equal(fixture.original.begin(), fixture.original.end(), output.begin()));
        ExpectOneShotDecodeNeedsNoHugeWindow(hostile, fixture.original);

        // A stream keeps the whole window, so it may refuse to start; it must not crash or
        // return wrong bytes.
        void* state = nullptr;
        ASSERT_TRUE(m_Decompressor->StartStreaming(state));
        sourceSize = hostile.size();
        destinationSize = output.size();
        if (m_Decompressor->DecompressStream(state, hostile.data(), sourceSize, output.data(), destinationSize, true))
        {
            ASSERT_EQ(destinationSize, fixture.original.size());
            EXPECT_TRUE(std::equal(fixture.original.begin(), fixture.original.end(), output.begin()));
        }
        m_Decompressor->EndStreaming(state);
    }
}

TEST_F(LzmaDecompressorTest, AStreamOfAKnownSizeTakesNoMoreWindowThanItsSize)
{
    for (const LzmaFixture& fixture : m_Fixtures)
    {
        SCOPED_TRACE(fixture.name);
        // The header asks for a 4 GiB - 1 window; a stream that will never produce more than the
        // original's size cannot reach back further than that.
        std::vector<uint8_t> hostile = fixture.compressed;
        for (size_t i = 1; i < kHeaderSize; ++i)
            hostile[i] = 0xFF;
        struct Row
        {
            const char* name;
            size_t total;
        };
        const Row rows[] = {{"the whole original", fixture.original.size()}, {"its first 100 bytes", 100}};
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            std::vector<uint8_t> output(fixture.original.size() + 100);
            void* state = nullptr;
            ASSERT_TRUE(m_Decompressor->StartStreamingOfSize(state, row.total));
            const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
            uint64_t sourceSize = hostile.size();
            uint64_t destinationSize = output.size();
            const bool decoded =
                m_Decompressor->DecompressStream(state, hostile.data(), sourceSize, output.data(), destinationSize, true);
            const size_t allocatedDuring = GetMemoryManager().GetTotalAllocatedMemory();
            m_Decompressor->EndStreaming(state);
            ASSERT_TRUE(decoded);
            ASSERT_EQ(destinationSize, row.total);
            EXPECT_TRUE(std::equal(output.begin(), output.begin() + static_cast<ptrdiff_t>(row.total),
                fixture.original.begin()));
            // The window plus the decoder's probability tables and some slack for other threads.
            EXPECT_LT(allocatedDuring, allocatedBefore + row.total + (size_t(4) << 20));
        }
    }
}

TEST_F(LzmaDecompressorTest, StreamsCutAnywhereAfterTheHeaderDecodeLikeOneCall)
{
    std::mt19937 generator(1161);
    for (const LzmaFixture& fixture : m_Fixtures)
    {
        SCOPED_TRACE(fixture.name);
        // The first piece may be the bare header or run on into the stream by a few bytes.
        for (size_t firstPiece : {kHeaderSize, kHeaderSize + 1, kHeaderSize + 7, fixture.compressed.size()})
        {
            SCOPED_TRACE(testing::Message() << "first piece " << firstPiece);
            const std::vector<uint8_t> output =
                DecodeStreamed(fixture.compressed, firstPiece, {1, 2, 3}, fixture.original.size(), SIZE_MAX);
            EXPECT_TRUE(output == fixture.original);
        }
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE(testing::Message() << "round " << round);
            std::vector<size_t> pieces(37);
            std::uniform_int_distribution<size_t> pieceSize(1, round < 2 ? 64 : 4096);
            for (size_t& piece : pieces)
                piece = pieceSize(generator);
            const std::vector<uint8_t> output = DecodeStreamed(
                fixture.compressed, kHeaderSize + pieceSize(generator), pieces, fixture.original.size(), SIZE_MAX);
            EXPECT_TRUE(output == fixture.original);
        }
    }
}

TEST_F(LzmaDecompressorTest, StreamsDecodeIntoSmallDestinationPiecesLikeOneCall)
{
    // No end marker, a 2 GiB window in the header, and input that runs out just after the 4 bytes
    // a destination of 4 takes. Streamed into 1-byte pieces, the call for the third byte takes the
    // last input byte while the decoder can already give the fourth.
    const std::vector<uint8_t> usedUpBeforeTheLastByte = {
        0x5D, 0x5D, 0x00, 0x00, 0x80, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x04, 0xFF, 0xFF};
    struct Row
    {
        std::string name;
        const std::vector<uint8_t>* payload;
        std::vector<uint8_t> expected;
        size_t firstPiece;
        std::vector<size_t> pieceSizes;
        size_t outputLimit;
        bool statedSize;
    };
    std::vector<Row> rows;
    for (const LzmaFixture& fixture : m_Fixtures)
    {
        for (size_t outputLimit : {size_t(1), size_t(777), size_t(16384)})
        {
            rows.push_back({fixture.name + " in output pieces of " + std::to_string(outputLimit), &fixture.compressed,
                fixture.original, 200, {300, 5000}, outputLimit, false});
        }
    }
    rows.push_back({"input used up with output still held", &usedUpBeforeTheLastByte, {0x00, 0xA5, 0x58, 0x13},
        usedUpBeforeTheLastByte.size(), {1}, 1, true});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> whole(row.expected.size());
        uint64_t sourceSize = row.payload->size();
        uint64_t destinationSize = whole.size();
        ASSERT_TRUE(m_Decompressor->Decompress(row.payload->data(), sourceSize, whole.data(), destinationSize));
        EXPECT_TRUE(whole == row.expected);
        const std::vector<uint8_t> output = DecodeStreamed(
            *row.payload, row.firstPiece, row.pieceSizes, row.expected.size(), row.outputLimit, row.statedSize);
        EXPECT_TRUE(output == row.expected);
    }
}

TEST_F(LzmaDecompressorTest, AFirstStreamCallNeedsTheWholeHeaderAndANullStateFails)
{
    const LzmaFixture& fixture = m_Fixtures[0];
    std::vector<uint8_t> output(64);
    uint64_t sourceSize = 4;
    uint64_t destinationSize = output.size();
    EXPECT_FALSE(m_Decompressor->DecompressStream(nullptr, fixture.compressed.data(), sourceSize, output.data(),
        destinationSize, false));

    void* state = nullptr;
    ASSERT_TRUE(m_Decompressor->StartStreaming(state));
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(m_Decompressor->DecompressStream(state, fixture.compressed.data(), sourceSize, output.data(),
        destinationSize, false));
    // Refused calls do not count as having read the header: the next call starts from it.
    sourceSize = 64;
    destinationSize = output.size();
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, fixture.compressed.data(), sourceSize, output.data(),
        destinationSize, false));
    EXPECT_EQ(sourceSize, 64u);
    EXPECT_TRUE(std::equal(output.begin(), output.begin() + destinationSize, fixture.original.begin()));
    m_Decompressor->EndStreaming(state);
    m_Decompressor->EndStreaming(nullptr);
}

TEST_F(LzmaDecompressorTest, RestartingAStateBeginsANewStreamWithItsOwnHeader)
{
    void* state = nullptr;
    for (const LzmaFixture& fixture : m_Fixtures)
    {
        SCOPED_TRACE(fixture.name);
        // Leave the state mid-stream before restarting it for the next payload.
        const void* previous = state;
        ASSERT_TRUE(m_Decompressor->StartStreaming(state));
        if (previous != nullptr)
        {
            EXPECT_EQ(state, previous);
        }
        std::vector<uint8_t> output(fixture.original.size());
        uint64_t sourceSize = fixture.compressed.size();
        uint64_t destinationSize = output.size();
        ASSERT_TRUE(m_Decompressor->DecompressStream(state, fixture.compressed.data(), sourceSize, output.data(),
            destinationSize, true));
        EXPECT_EQ(destinationSize, fixture.original.size());
        EXPECT_TRUE(output == fixture.original);

        sourceSize = fixture.compressed.size();
        destinationSize = 100;
        ASSERT_TRUE(m_Decompressor->StartStreaming(state));
        ASSERT_TRUE(m_Decompressor->DecompressStream(state, fixture.compressed.data(), sourceSize, output.data(),
            destinationSize, false));
        EXPECT_EQ(destinationSize, 100u);
        EXPECT_TRUE(std::equal(output.begin(), output.begin() + 100, fixture.original.begin()));
    }
    m_Decompressor->EndStreaming(state);
}

TEST_F(LzmaDecompressorTest, AFinishingCallWhoseStreamGoesOnPastTheDestinationIsADataError)
{
    for (const LzmaFixture& fixture : m_Fixtures)
    {
        SCOPED_TRACE(fixture.name);
        const struct
        {
            const char* name;
            size_t capacity;
            bool finish;
            bool expectDecoded;
        } rows[] = {
            {"destination ends where the stream ends", fixture.original.size(), true, true},
            {"destination with room to spare", fixture.original.size() + 10, true, true},
            {"destination one byte short", fixture.original.size() - 1, true, false},
            {"destination of half the output", fixture.original.size() / 2, true, false},
            {"half the output, not finishing", fixture.original.size() / 2, false, true},
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.name);
            std::vector<uint8_t> output(row.capacity);
            void* state = nullptr;
            ASSERT_TRUE(m_Decompressor->StartStreaming(state));
            uint64_t sourceSize = fixture.compressed.size();
            uint64_t destinationSize = output.size();
            EXPECT_EQ(m_Decompressor->DecompressStream(state, fixture.compressed.data(), sourceSize, output.data(),
                          destinationSize, row.finish),
                row.expectDecoded);
            if (row.expectDecoded)
            {
                const size_t expectSize = std::min(row.capacity, fixture.original.size());
                EXPECT_EQ(destinationSize, expectSize);
                EXPECT_TRUE(std::equal(output.begin(), output.begin() + expectSize, fixture.original.begin()));
            }
            m_Decompressor->EndStreaming(state);
        }

        // A stream decoded in pieces may finish on its last piece: only that call must see the end.
        std::vector<uint8_t> output(fixture.original.size());
        void* state = nullptr;
        ASSERT_TRUE(m_Decompressor->StartStreaming(state));
        uint64_t sourceSize = fixture.compressed.size();
        uint64_t destinationSize = output.size() / 2;
        ASSERT_TRUE(m_Decompressor->DecompressStream(state, fixture.compressed.data(), sourceSize, output.data(),
            destinationSize, false));
        const uint64_t firstConsumed = sourceSize;
        const uint64_t firstProduced = destinationSize;
        sourceSize = fixture.compressed.size() - firstConsumed;
        destinationSize = output.size() - firstProduced;
        EXPECT_TRUE(m_Decompressor->DecompressStream(state, fixture.compressed.data() + firstConsumed, sourceSize,
            output.data() + firstProduced, destinationSize, true));
        EXPECT_EQ(firstProduced + destinationSize, fixture.original.size());
        EXPECT_EQ(firstConsumed + sourceSize, fixture.compressed.size());
        EXPECT_TRUE(output == fixture.original);
        m_Decompressor->EndStreaming(state);
    }
}

TEST_F(LzmaDecompressorTest, ATruncatedOrDamagedStreamStopsCleanly)
{
    const LzmaFixture& fixture = m_Fixtures[1];
    // A cut stream ends the way a stream still waiting for input does: the call succeeds with
    // what could be decoded, and the caller sees the output fall short.
    std::vector<uint8_t> output(fixture.original.size() + 16, 0xEE);
    void* state = nullptr;
    ASSERT_TRUE(m_Decompressor->StartStreaming(state));
    uint64_t sourceSize = fixture.compressed.size() / 2;
    uint64_t destinationSize = output.size();
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, fixture.compressed.data(), sourceSize, output.data(),
        destinationSize, true));
    EXPECT_LT(destinationSize, fixture.original.size());
    EXPECT_TRUE(std::equal(output.begin(), output.begin() + destinationSize, fixture.original.begin()));

    std::vector<uint8_t> damaged = fixture.compressed;
    for (size_t i = 100; i < 140; ++i)
        damaged[i] = static_cast<uint8_t>(~damaged[i]);
    ASSERT_TRUE(m_Decompressor->StartStreaming(state));
    sourceSize = damaged.size();
    destinationSize = output.size();
    EXPECT_FALSE(m_Decompressor->DecompressStream(state, damaged.data(), sourceSize, output.data(), destinationSize,
        true));
    m_Decompressor->EndStreaming(state);
}
}
