/*
 * Feeds archives to ArchiveConverter, on the caller's thread and with a worker, and checks the
 * converted file, the callbacks and the refusals. WriteSource builds inputs with ArchiveWriter and
 * WebSource takes one from a fixture; both return the plain payload beside the archive bytes. A
 * conversion runs from Init through Feed calls to Close, with OpeningListener opening the output
 * in the middle, once the header is known. ExpectArchive then reads the result through a separate
 * ArchiveReader, so the converter is not judged by its own state alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/ArchiveConverter.h"
#include "Runtime/FileSystem/Archive/ArchiveConverterListener.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveWebFixture.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
// Opens the output when the source header is known, as the bundle cache does.
class OpeningListener : public ArchiveConverterListener
{
public:
    OpeningListener(std::string path, int32_t target, uint32_t chunkSize) : m_Path(std::move(path)), m_Target(target), m_ChunkSize(chunkSize) {}

    bool OnHeaderRead(ArchiveConverter& converter, ArchiveReader&) override
    {
        ++headerCalls;
        // A refusal returns before the output is opened, so a refusing listener differs from one
        // whose file cannot be opened.
        return refuseHeader ? false : converter.OpenArchiveFileForWriting(m_Path.c_str(), m_Target, m_ChunkSize);
    }
    bool OnDirectoryRead(ArchiveConverter& converter, ArchiveReader&) override
    {
        ++directoryCalls;
        // Asks the converter, not the reader passed in, to show that the node list is already
        // available during this callback. A null list counts as 0 nodes.
        nodesSeen = converter.GetNodes() != nullptr ? converter.GetNodes()->size() : 0;
        return true;
    }

    int headerCalls = 0;
    int directoryCalls = 0;
    size_t nodesSeen = 0;
    bool refuseHeader = false;

private:
    std::string m_Path;
    int32_t m_Target;
    uint32_t m_ChunkSize;
};

// An archive as it lies on disk, and beside it the uncompressed bytes that any correct conversion
// of it must give back.
struct SourceArchive
{
    ArchiveBytes bytes;
    ArchiveBytes payload;
};

class ArchiveConverterTest : public ArchiveFileTest
{
protected:
    // With noise one file is random bytes, so LZ4 chunks of it are stored as they are.
    SourceArchive WriteSource(bool streamed, int32_t compression, uint32_t chunkSize, bool directoryFirst, bool noise = true)
    {
        SourceArchive source;
        const std::string path = DiskPath("source.quelt3d");
        ArchiveWriter writer;
        EXPECT_TRUE(writer.Create(path.c_str(), directoryFirst));
        EXPECT_TRUE(streamed ? writer.BeginStreamedBlock(compression, 1) : writer.BeginChunkedBlock(compression, 1, chunkSize));
        // The payload is 175001 bytes, which chunks of 16384 cut into 11 blocks, the last of 11161
        // bytes. The second file covers 60000 to 105000, so the chunks from 65536 to 81920 and
        // from there to 98304 lie wholly inside it and are stored raw when it is noise. The empty
        // node checks that a node without data survives.
        const char* const names[] = {"level0", "level0.resS", "empty", "sharedassets0.assets"};
        const size_t sizes[] = {60000, 45000, 0, 70001};
        for (size_t index = 0; index < 4; ++index)
        {
            const ArchiveBytes data = MakeTestPayload(sizes[index], !noise || index != 1, uint32_t(index));
            // One node gets other flags than the rest, so a conversion that mixes up or drops
            // flags shows in ExpectArchive. The index also varies the generated data from file to
            // file.
            EXPECT_TRUE(writer.AddData(names[index], index == 1 ? 0 : 4, data.data(), data.size()));
            source.payload.insert(source.payload.end(), data.begin(), data.end());
        }
        // The file is complete only after Finish, so it is read back afterwards.
        EXPECT_TRUE(writer.Finish(nullptr));
        source.bytes = ReadArchiveFile("source.quelt3d");
        return source;
    }

    static SourceArchive WebSource()
    {
        const WebPayload web = MakeWebPayload();
        return {BuildWebArchive(ReadArchiveFixture("web-payload.lzma"), uint32_t(web.payload.size())), web.payload};
    }

    // Feeds the bytes in uneven pieces; every step must either go on or finish.
    static void FeedInPieces(ArchiveConverter& converter, const ArchiveBytes& bytes)
    {
        // The sizes repeat in a cycle, from a single byte to more than 64 KiB, so that borders
        // between pieces fall at changing places in the archive. The last piece is cut to what is
        // left.
        const size_t pieces[] = {13, 4093, 1, 65537, 777, 20000};
        size_t position = 0;
        for (size_t step = 0; position < bytes.size(); ++step)
        {
            const size_t count = std::min(pieces[step % std::size(pieces)], bytes.size() - position);
            const int32_t result = converter.Feed(bytes.data() + position, count);
            // A failed ASSERT ends only this helper, not the test that called it; the ASSERT_TRUE
            // on Close there still catches a failed conversion.
            ASSERT_NE(result, kArchiveConversionFailed) << "at " << position;
            position += count;
        }
    }

    // Reads a converted archive back: its payload and its node list.
    void ExpectArchive(const std::string& relative, const ArchiveBytes& payload, const ArchiveNodeList* sourceNodes, bool expectStored)
    {
        ArchiveReader* reader = NewArchiveReader(kMemFile);
        ASSERT_EQ(reader->OpenAndReadHeader(DiskPath(relative).c_str(), 0), kArchiveReadSuccess);
        ArchiveBytes read(reader->GetPayloadSize());
        uint64_t bytesRead = 0;
        // An empty payload is not read at all, as there is no buffer to read into.
        EXPECT_TRUE(read.empty() || reader->Read(0, read.size(), read.data(), bytesRead));
        EXPECT_EQ(read, payload);
        for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
        {
            // A stored target must have type 0 in every block. For LZ4 the type cannot be
            // demanded, because a chunk that does not shrink is stored with type 0 too; there the
            // check is that no block is streamed.
            if (expectStored)
            {
                EXPECT_EQ(block.GetCompressionType(), 0);
            }
            else
            {
                EXPECT_FALSE(block.IsStreamed());
            }
        }
        if (sourceNodes != nullptr)
        {
            ASSERT_EQ(reader->GetNodes().size(), sourceNodes->size());
            for (size_t index = 0; index < sourceNodes->size(); ++index)
            {
                // Offsets and sizes refer to the uncompressed payload, so they must stay the same
                // however the blocks are cut or compressed.
                EXPECT_STREQ(reader->GetNodes()[index].path.c_str(), (*sourceNodes)[index].path.c_str());
                EXPECT_EQ(reader->GetNodes()[index].offset, (*sourceNodes)[index].offset);
                EXPECT_EQ(reader->GetNodes()[index].size, (*sourceNodes)[index].size);
                EXPECT_EQ(reader->GetNodes()[index].flags, (*sourceNodes)[index].flags);
            }
        }
        reader->CloseFile();
        reader->Release();
    }
};
}

TEST_F(ArchiveConverterTest, SourcesAreCopiedOrReencodedWhileTheyArrive)
{
    struct Case
    {
        const char* name;
        // 0 LZ4 chunks, 1 stored stream, 2 stored chunks with the directory first, 3 "QueltWeb",
        // 4 LZ4 chunks with stored ones among them.
        int source;
        int32_t target;
        uint32_t chunkSize;
        bool rawCopy;
    };
    // In these cases a copy is expected where all source blocks already have the target's type.
    // LZ4 chunks of 16384 are copied although 131072 is asked for, so a different chunk size alone
    // does not force a conversion, and a chunk size of 0 will do where nothing is cut anew. Stored
    // chunks among LZ4 ones have type 0, so that source has to be converted for LZ4.
    const Case cases[] = {
        {"LZ4 chunks to LZ4: copied", 0, kCompressionLz4, 131072, true},
        {"LZ4 chunks to stored", 0, kCompressionNone, 65536, false},
        {"LZ4 and stored chunks to LZ4", 4, kCompressionLz4, 131072, false},
        {"stored stream to LZ4", 1, kCompressionLz4, 131072, false},
        {"stored stream to stored: copied", 1, kCompressionNone, 131072, true},
        {"stored chunks to stored: copied", 2, kCompressionNone, 0, true},
        {"stored chunks to LZ4 of small chunks", 2, kCompressionLz4, 5000, false},
        {"web to LZ4", 3, kCompressionLz4, 131072, false},
        {"web to stored", 3, kCompressionNone, 131072, false},
    };
    for (const Case& test : cases)
    {
        const SourceArchive source = test.source == 4 ? WriteSource(false, kCompressionLz4, 16384, false)
            : test.source == 0 ? WriteSource(false, kCompressionLz4, 16384, false, false)
            : test.source == 1                         ? WriteSource(true, kCompressionNone, 0, false)
            : test.source == 2                         ? WriteSource(false, kCompressionNone, 4096, true)
                                                       : WebSource();
        for (bool threaded : {false, true})
        {
            SCOPED_TRACE(std::string(test.name) + (threaded ? ", threaded" : ", on the caller's thread"));
            OpeningListener listener(DiskPath("converted.quelt3d"), test.target, test.chunkSize);
            ArchiveConverter converter;
            converter.Init(&listener, threaded);
            FeedInPieces(converter, source.bytes);
            // Starts at a value other than the expected 0, so the check below proves that Close
            // wrote the result.
            uint32_t crc = 5;
            ASSERT_TRUE(converter.Close(&crc));
            EXPECT_EQ(listener.headerCalls, 1);
            EXPECT_EQ(listener.directoryCalls, 1);
            ASSERT_NE(converter.GetNodes(), nullptr);
            EXPECT_EQ(listener.nodesSeen, converter.GetNodes()->size());
            EXPECT_EQ(converter.NeedsConversion(test.target), !test.rawCopy);
            EXPECT_EQ(crc, 0u);
            EXPECT_EQ(converter.GetProgress(), 1.0f);
            if (test.rawCopy)
            {
                // A copy must match in every byte, header and directory included, so it also keeps
                // the source's directory position and chunk size.
                EXPECT_EQ(ReadArchiveFile("converted.quelt3d"), source.bytes);
            }
            // The converter's own node list serves as the reference, so this comes before Cleanup.
            ExpectArchive("converted.quelt3d", source.payload, converter.GetNodes(), test.target == kCompressionNone);
            converter.Cleanup();
        }
    }
}

TEST_F(ArchiveConverterTest, IncompleteInputIsNotConverted)
{
    // With the directory first, the header and the tables arrive before the data, so input can
    // break off after them.
    const SourceArchive source = WriteSource(false, kCompressionLz4, 16384, true);
    {
        OpeningListener listener(DiskPath("partial.quelt3d"), kCompressionNone, 65536);
        ArchiveConverter converter;
        converter.Init(&listener, false);
        // Ten bytes do not complete the header. The getters must then give null or 0, and opening
        // an output is refused, since the source is not known yet.
        EXPECT_EQ(converter.Feed(source.bytes.data(), 10), kArchiveConversionNeedsInput);
        EXPECT_FALSE(converter.IsHeaderRead());
        EXPECT_EQ(converter.GetBlockTable(), nullptr);
        EXPECT_EQ(converter.EstimateOutputSize(), 0u);
        EXPECT_EQ(converter.GetProgress(), 0.0f);
        EXPECT_FALSE(converter.OpenArchiveFileForWriting(DiskPath("early.quelt3d").c_str(), 0, 65536));
        EXPECT_FALSE(converter.Close(nullptr));
    }
    for (bool threaded : {false, true})
    {
        OpeningListener listener(DiskPath("partial.quelt3d"), kCompressionNone, 65536);
        ArchiveConverter converter;
        converter.Init(&listener, threaded);
        // Half of the input is no error while feeding, because more could follow; only Close can
        // tell that the rest is missing.
        ASSERT_NE(converter.Feed(source.bytes.data(), source.bytes.size() / 2), kArchiveConversionFailed);
        EXPECT_FALSE(converter.Close(nullptr));
    }
}

TEST_F(ArchiveConverterTest, OutputsAreOpenedOnceAndOnlyForWritableTargets)
{
    const SourceArchive source = WriteSource(false, kCompressionLz4, 16384, true);
    struct Case
    {
        const char* name;
        int32_t target;
        bool opens;
    };
    const Case cases[] = {{"LZ4", kCompressionLz4, true}, {"stored", kCompressionNone, true}, {"LZMA", kCompressionLzma, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ArchiveConverter converter;
        converter.Init(nullptr, false);
        // Without a listener nobody opens the output: the step after the header fails.
        EXPECT_EQ(converter.Feed(source.bytes.data(), source.bytes.size()), kArchiveConversionFailed);
        ASSERT_TRUE(converter.IsHeaderRead());
        EXPECT_EQ(converter.GetSourceTotalSize(), source.bytes.size());
        // No target is open yet, so the estimate takes the whole uncompressed payload, 175001
        // bytes here, and adds the source's own table sizes and a fixed amount.
        EXPECT_EQ(converter.EstimateOutputSize(), source.payload.size() + converter.GetBlockTable()->GetSerializedSize()
                + GetNodeTableSerializedSize(*converter.GetNodes()) + 49);
        LogCapture capture;
        // The failed feed above got as far as the header, which is all this call needs, so it can
        // be made directly here.
        EXPECT_EQ(converter.OpenArchiveFileForWriting(DiskPath("out.quelt3d").c_str(), test.target, 65536), test.opens);
        if (!test.opens)
        {
            EXPECT_TRUE(capture.Contains("Compressing this format (1) is not supported on this platform."));
        }
        // A second open is refused after a success and likewise after the failed LZMA attempt.
        EXPECT_FALSE(converter.OpenArchiveFileForWriting(DiskPath("again.quelt3d").c_str(), test.target, 65536));
        converter.Cleanup();
    }
    LogCapture capture;
    ArchiveConverter converter;
    converter.Init(nullptr, false);
    converter.Feed(source.bytes.data(), source.bytes.size());
    // The folder does not exist, so the writer cannot create the file. Only the start of the
    // message is compared, because the path after it depends on the test directory.
    EXPECT_FALSE(converter.OpenArchiveFileForWriting(DiskPath("missing/folder/out.quelt3d").c_str(), kCompressionLz4, 65536));
    EXPECT_TRUE(capture.Contains("Unable to open archive file for writing: '"));
}

TEST_F(ArchiveConverterTest, AListenerRefusalOrABadSourceStopsTheConversion)
{
    const SourceArchive source = WriteSource(false, kCompressionLz4, 16384, true);
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "on the caller's thread");
        OpeningListener listener(DiskPath("refused.quelt3d"), kCompressionNone, 65536);
        listener.refuseHeader = true;
        ArchiveConverter converter;
        converter.Init(&listener, threaded);
        // Any value but failure lets the loop start. The result is not checked after it, since a
        // worker may notice the refusal later than the feeding thread; Close must report it in
        // both modes.
        int32_t result = kArchiveConversionComplete;
        for (size_t position = 0; position < source.bytes.size() && result != kArchiveConversionFailed; position += 40000)
            result = converter.Feed(source.bytes.data() + position, std::min<size_t>(40000, source.bytes.size() - position));
        EXPECT_FALSE(converter.Close(nullptr));
        // Further feeding after the refusal must not ask the listener again.
        EXPECT_EQ(listener.headerCalls, 1);
    }
    ArchiveBytes garbage(100000, 'x');
    LogCapture capture;
    ArchiveConverter converter;
    converter.Init(nullptr, false);
    // The bytes hold no archive header, and without a worker the same Feed call already has to
    // report that.
    EXPECT_EQ(converter.Feed(garbage.data(), garbage.size()), kArchiveConversionFailed);
    EXPECT_FALSE(converter.Close(nullptr));
}
