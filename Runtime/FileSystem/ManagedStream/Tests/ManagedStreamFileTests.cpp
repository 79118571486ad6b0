/*
 * Tests ManagedStreamFile against a fake managed runtime that keeps a stream's bytes, its position
 * and the managed array in ordinary memory. The fixture installs the fake's functions as the
 * scripting services, and those functions reach the current test's state through g_Runtime. The
 * fake counts seeks, reads, attachments and live handles, so the tests check how many managed
 * calls a read costs as well as the bytes it returns. Files must be gone before TearDown removes
 * the services, which holds because the test bodies own them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/ManagedStream/ManagedStreamFile.h"

namespace
{
// A managed stream the way the scripting layer would run one: the byte array, the stream and
// the three helper methods live here, and every call is checked against the argument list that
// the helpers of the core assembly take.
struct FakeManagedRuntime
{
    std::string bytes;
    int64_t streamPosition = 0;
    std::vector<uint8_t> array;
    int seeks = 0;
    int reads = 0;
    std::vector<int32_t> readCounts;
    std::vector<int64_t> seekOffsets;
    // Goes up on attach and down on detach, so 0 after a read means the calls were balanced.
    int attached = 0;
    int handlesLive = 0;
    bool throwOnRead = false;
    bool throwOnSeek = false;
    // Added to the reported count without any extra bytes being copied, to act out a stream that
    // claims too much.
    int32_t extraBytesReported = 0;
    bool lengthFound = true;
};

// The services are plain function pointers, which cannot carry state of their own, so the fake
// finds its data here.
FakeManagedRuntime* g_Runtime = nullptr;
// These addresses are made up for comparison and are not dereferenced.
ScriptingObject* const kStream = reinterpret_cast<ScriptingObject*>(0x5000);
ScriptingObject* const kByteArray = reinterpret_cast<ScriptingObject*>(0x6000);
ScriptingMethod* const kReadMethod = reinterpret_cast<ScriptingMethod*>(0x10);
ScriptingMethod* const kSeekMethod = reinterpret_cast<ScriptingMethod*>(0x20);
ScriptingMethod* const kLengthMethod = reinterpret_cast<ScriptingMethod*>(0x30);
constexpr ScriptingGCHandle kStreamHandle = 77;

bool InvokeRead(const ManagedStreamArguments& a)
{
    EXPECT_EQ(a.GetCount(), 5u);
    EXPECT_EQ(a[0].m_Kind, ManagedArgumentKind::kObject);
    EXPECT_EQ(a[0].m_Pointer, kByteArray);
    EXPECT_EQ(a[1].m_Kind, ManagedArgumentKind::kInt);
    EXPECT_EQ(a[1].m_Value, 0);
    EXPECT_EQ(a[2].m_Kind, ManagedArgumentKind::kInt);
    EXPECT_EQ(a[3].m_Kind, ManagedArgumentKind::kEngineObject);
    EXPECT_EQ(a[3].m_Pointer, kStream);
    EXPECT_EQ(a[4].m_Kind, ManagedArgumentKind::kIntPtr);
    int32_t* out = static_cast<int32_t*>(a[4].m_Pointer);
    // The reader must preset the result to -1, so that a method that writes nothing is noticed.
    EXPECT_EQ(*out, -1);
    FakeManagedRuntime& r = *g_Runtime;
    ++r.reads;
    const int32_t count = static_cast<int32_t>(a[2].m_Value);
    r.readCounts.push_back(count);
    if (r.throwOnRead)
        return false;
    // A position past the end leaves 0 bytes, not a negative count.
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(r.bytes.size()) - r.streamPosition);
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, left));
    // The request must fit the array that the reader had allocated, or the copy below would
    // overrun it.
    EXPECT_LE(static_cast<size_t>(count), r.array.size());
    // The source offset is capped at the size, so a seek past the end still gives a valid pointer
    // for a copy of 0 bytes.
    std::memcpy(r.array.data(), r.bytes.data() + std::min<int64_t>(r.streamPosition, r.bytes.size()), n);
    r.streamPosition += n;
    *out = n + r.extraBytesReported;
    return true;
}

bool InvokeSeek(const ManagedStreamArguments& a)
{
    EXPECT_EQ(a.GetCount(), 4u);
    EXPECT_EQ(a[0].m_Kind, ManagedArgumentKind::kInt64);
    EXPECT_EQ(a[1].m_Kind, ManagedArgumentKind::kEnum);
    EXPECT_EQ(a[2].m_Kind, ManagedArgumentKind::kEngineObject);
    EXPECT_EQ(a[3].m_Kind, ManagedArgumentKind::kIntPtr);
    FakeManagedRuntime& r = *g_Runtime;
    ++r.seeks;
    r.seekOffsets.push_back(a[0].m_Value);
    // Returns before the result is written, as a raised exception would, so the caller's preset
    // value survives.
    if (r.throwOnSeek)
        return false;
    // Origin 1 counts from the position, 2 from the end, and other values from the start.
    const int64_t base = a[1].m_Value == 1 ? r.streamPosition : a[1].m_Value == 2 ? static_cast<int64_t>(r.bytes.size()) : 0;
    r.streamPosition = base + a[0].m_Value;
    *static_cast<int64_t*>(a[3].m_Pointer) = r.streamPosition;
    return true;
}

bool InvokeLength(const ManagedStreamArguments& a)
{
    EXPECT_EQ(a.GetCount(), 2u);
    EXPECT_EQ(a[0].m_Kind, ManagedArgumentKind::kEngineObject);
    EXPECT_EQ(a[1].m_Kind, ManagedArgumentKind::kIntPtr);
    *static_cast<int64_t*>(a[1].m_Pointer) = static_cast<int64_t>(g_Runtime->bytes.size());
    return true;
}

// The functions are matched to the members by order, so this list must follow the declaration of
// ScriptingCallServices.
const ScriptingCallServices kFakeServices = {
    [](ScriptingDomain*) { ++g_Runtime->attached; },
    [] { --g_Runtime->attached; },
    [](ManagedStreamMethod m) -> ScriptingMethod* {
        if (m == ManagedStreamMethod::kRead)
            return kReadMethod;
        if (m == ManagedStreamMethod::kSeek)
            return kSeekMethod;
        return g_Runtime->lengthFound ? kLengthMethod : nullptr;
    },
    [](int32_t count) -> ScriptingObjectPtr {
        g_Runtime->array.assign(static_cast<size_t>(count), 0);
        return kByteArray;
    },
    [](ScriptingObjectPtr) { return g_Runtime->array.data(); },
    [](ScriptingObjectPtr) -> ScriptingGCHandle {
        ++g_Runtime->handlesLive;
        return 5;
    },
    [](ScriptingGCHandle) { --g_Runtime->handlesLive; },
    [](ScriptingMethod* method, const ManagedStreamArguments& arguments) {
        // Exactly 1 also rules out a nested attachment during a call.
        EXPECT_EQ(g_Runtime->attached, 1) << "managed calls run attached";
        if (method == kReadMethod)
            return InvokeRead(arguments);
        if (method == kSeekMethod)
            return InvokeSeek(arguments);
        return InvokeLength(arguments);
    },
};

// The i / 251 term shifts the pattern so that it does not repeat every 256 bytes: byte 0 is 0
// while byte 256 is 1792 + 1, masked to 1. A read that is off by 256 therefore shows up as a
// mismatch.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class ManagedStreamFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Runtime = &m_Runtime;
        // The stream's own handle counts as live from the creator's side.
        m_Runtime.handlesLive = 1;
        SetScriptingCallServices(&kFakeServices);
    }
    void TearDown() override
    {
        SetScriptingCallServices(nullptr);
        g_Runtime = nullptr;
    }

    // The file can be neither copied nor moved, so it is returned as a temporary that is built
    // directly in the caller's variable.
    ManagedStreamFile MakeFile(size_t streamSize, int32_t readBufferSize = 0)
    {
        m_Runtime.bytes = Pattern(streamSize);
        return ManagedStreamFile(kStream, nullptr, readBufferSize, kStreamHandle);
    }

    std::string ReadAt(ManagedStreamFile& file, uint64_t offset, uint64_t size, bool expected = true)
    {
        std::string out(size, '\0');
        // Starts at a wrong value so that a ReadAt that left the count unwritten would be seen.
        uint64_t read = 99;
        EXPECT_EQ(file.ReadAt(offset, size, out.data(), read), expected);
        // Cut to the reported count, so comparing the text checks the count as well.
        out.resize(read);
        return out;
    }

    FakeManagedRuntime m_Runtime;
};

TEST_F(ManagedStreamFileTest, SequentialSmallReadsSeekOnceAndReadOneChunk)
{
    ManagedStreamFile file = MakeFile(100000);
    EXPECT_EQ(ReadAt(file, 0, 100), m_Runtime.bytes.substr(0, 100));
    EXPECT_EQ(ReadAt(file, 100, 100), m_Runtime.bytes.substr(100, 100));
    // Both reads lie in the first 32768 bytes, so one seek and one refill serve them.
    EXPECT_EQ(m_Runtime.seeks, 1);
    EXPECT_EQ(m_Runtime.seekOffsets, std::vector<int64_t>{0});
    EXPECT_EQ(m_Runtime.readCounts, std::vector<int32_t>{32768});
    EXPECT_EQ(file.Position(), 200u);
    EXPECT_EQ(m_Runtime.attached, 0);
}

TEST_F(ManagedStreamFileTest, AReadAcrossChunksContinuesWithoutSeeking)
{
    ManagedStreamFile file = MakeFile(100000, 1000);
    // The refills cover 500 to 1499, 1500 to 2499 and 2500 to 3499, and give 1000, 1000 and 600
    // bytes. The second and third begin where the stream already stands.
    EXPECT_EQ(ReadAt(file, 500, 2600), m_Runtime.bytes.substr(500, 2600));
    EXPECT_EQ(m_Runtime.seeks, 1);
    EXPECT_EQ(m_Runtime.reads, 3);
}

TEST_F(ManagedStreamFileTest, AReadOutsideTheHeldChunkSeeksFirst)
{
    ManagedStreamFile file = MakeFile(100000);
    ReadAt(file, 0, 10);
    // The first chunk ends at 32767, so 70000 needs a seek. The chunk then starts at 70000, which
    // makes 50000 a miss in the other direction.
    EXPECT_EQ(ReadAt(file, 70000, 10), m_Runtime.bytes.substr(70000, 10));
    ASSERT_TRUE(file.Seek(50000, kFileSeekBegin));
    std::string out(10, '\0');
    uint64_t read = 0;
    EXPECT_TRUE(file.Read(10, out.data(), read));
    EXPECT_EQ(out, m_Runtime.bytes.substr(50000, 10));
    EXPECT_EQ(m_Runtime.seekOffsets, (std::vector<int64_t>{0, 70000, 50000}));
    // Back inside the held chunk: served by copying.
    EXPECT_EQ(ReadAt(file, 50005, 3), m_Runtime.bytes.substr(50005, 3));
    EXPECT_EQ(m_Runtime.seeks, 3);
    EXPECT_EQ(m_Runtime.reads, 3);
}

TEST_F(ManagedStreamFileTest, AShortStreamGivesWhatExistsThenNothing)
{
    ManagedStreamFile file = MakeFile(100);
    // The first refill gives 100 bytes and the second meets the end of the stream, so the read
    // succeeds with half of what was asked.
    EXPECT_EQ(ReadAt(file, 0, 200), m_Runtime.bytes);
    EXPECT_EQ(file.Position(), 100u);
    std::string out(10, '\0');
    uint64_t read = 5;
    EXPECT_FALSE(file.Read(10, out.data(), read));
    EXPECT_EQ(read, 0u);
}

TEST_F(ManagedStreamFileTest, AReadReportingMoreThanAskedFails)
{
    // The stream must be longer than one chunk: a full read of 32768 plus the extra byte exceeds
    // the request, whereas a short read plus one would not.
    ManagedStreamFile file = MakeFile(40000);
    m_Runtime.extraBytesReported = 1;
    LogCapture capture;
    ReadAt(file, 0, 10, false);
    EXPECT_TRUE(capture.Contains("ManagedStreamFile: stream Read returned more bytes read 32769 than requested 32768"));
}

TEST_F(ManagedStreamFileTest, AManagedExceptionKeepsWhatWasCopied)
{
    ManagedStreamFile file = MakeFile(100000, 1000);
    ReadAt(file, 0, 10);
    m_Runtime.throwOnRead = true;
    // Bytes 990 to 999 are still held and are copied before the refill at 1000 raises, so the read
    // returns those 10 and succeeds.
    EXPECT_EQ(ReadAt(file, 990, 100), m_Runtime.bytes.substr(990, 10));
    // The failed refill dropped the chunk, so nothing is held and the read fails outright.
    EXPECT_EQ(ReadAt(file, 5000, 10, false), "");
}

TEST_F(ManagedStreamFileTest, AFailedSeekLeavesThePositionUnknown)
{
    ManagedStreamFile file = MakeFile(1000);
    m_Runtime.throwOnSeek = true;
    ReadAt(file, 10, 10, false);
    EXPECT_EQ(file.Position(), ~uint64_t{0});
    // The refill stops at the failed seek, so no bytes are read from the wrong place.
    EXPECT_EQ(m_Runtime.reads, 0);
}

TEST_F(ManagedStreamFileTest, SeekTargetsAndTheLengthAskedOnce)
{
    struct Case
    {
        int64_t offset;
        int32_t origin;
        uint64_t expected;
    };
    // The cases run in order on one file, so the relative ones build on the case before: 30 - 5
    // gives 25, then 25 - 100 is held at 0. Origin 7 is unknown and keeps that 0 despite its
    // offset of 40.
    const Case cases[] = {
        {-10, kFileSeekEnd, 90}, {-500, kFileSeekEnd, 0}, {30, kFileSeekBegin, 30},
        {-5, kFileSeekCurrent, 25}, {-100, kFileSeekCurrent, 0}, {40, 7, 0},
    };
    ManagedStreamFile file = MakeFile(100);
    for (const Case& c : cases)
    {
        EXPECT_TRUE(file.Seek(c.offset, c.origin));
        EXPECT_EQ(file.Position(), c.expected) << c.offset << " from " << c.origin;
    }
    EXPECT_EQ(m_Runtime.seeks, 0) << "Seek moves only the file's own position";
    // The stream shrinks after the first end-relative seek has asked for its length, so an answer
    // of 100 can come only from the cached value.
    m_Runtime.bytes.resize(50);
    EXPECT_EQ(file.Size(), 100u) << "the length is asked once";
}

TEST_F(ManagedStreamFileTest, StreamSeeksMapTheEngineOrigins)
{
    ManagedStreamFile file = MakeFile(100);
    uint64_t position = 0;
    // Unlike Seek, these calls move the managed stream itself: 100 - 10 is 90, then 90 - 5 is 85,
    // and 7 counts from the start again.
    EXPECT_TRUE(file.SeekStreamWithOrigin(-10, kFileSeekEnd, position));
    EXPECT_EQ(position, 90u);
    EXPECT_TRUE(file.SeekStreamWithOrigin(-5, kFileSeekCurrent, position));
    EXPECT_EQ(position, 85u);
    EXPECT_TRUE(file.SeekStreamWithOrigin(7, kFileSeekBegin, position));
    EXPECT_EQ(position, 7u);
}

TEST_F(ManagedStreamFileTest, WritingIsRefusedAndItIsNoNativeSource)
{
    ManagedStreamFile file = MakeFile(100);
    // Begins at 9 so that the check for 0 proves the count was written.
    uint64_t written = 9;
    EXPECT_FALSE(file.WriteAt(0, 1, "x", written));
    EXPECT_FALSE(file.Write(1, "x", written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(file.SetLength(5));
    EXPECT_FALSE(file.IsNativeSource());
}

TEST_F(ManagedStreamFileTest, CloseReleasesBothHandles)
{
    ManagedStreamFile file = MakeFile(100);
    ReadAt(file, 0, 10);
    // One handle is the stream's, counted from SetUp, and the other belongs to the read buffer
    // made by the first read.
    EXPECT_EQ(m_Runtime.handlesLive, 2);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(m_Runtime.handlesLive, 0);
    LogCapture capture;
    int32_t read = 0;
    // The services are still installed here; it is the empty stream handle that makes the lookup
    // fail.
    EXPECT_EQ(file.ReadChunk(10, read), nullptr);
    EXPECT_TRUE(capture.Contains("ManagedStreamFile: Stream Read method is not valid"));
}

TEST_F(ManagedStreamFileTest, MissingMethodsAreReported)
{
    ManagedStreamFile file = MakeFile(100);
    m_Runtime.lengthFound = false;
    LogCapture capture;
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_TRUE(capture.Contains("ManagedStreamFile: Stream Size method is not valid"));
    // With no services at all, the calls must still fail with the same reports instead of going
    // through a null pointer.
    SetScriptingCallServices(nullptr);
    uint64_t position = 0;
    EXPECT_FALSE(file.SeekStream(0, position));
    EXPECT_TRUE(capture.Contains("ManagedStreamFile: Stream Seek method is not valid"));
    int32_t read = 0;
    EXPECT_EQ(file.ReadChunk(10, read), nullptr);
    EXPECT_TRUE(capture.Contains("ManagedStreamFile: Stream Read method is not valid"));
    // Put back so that the file's destructor has a function to release its stream handle through.
    SetScriptingCallServices(&kFakeServices);
}

TEST_F(ManagedStreamFileTest, AnEntryReadsTheStreamThroughAnAccessor)
{
    m_Runtime.bytes = Pattern(70000);
    FileEntry entry;
    CreateManagedStreamFile(entry, kMemFile, kStream, nullptr, 0, kStreamHandle);
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFileAccessRead, 0));
        EXPECT_EQ(file.Size(), 70000u);
        std::string out(70000, '\0');
        uint64_t read = 0;
        EXPECT_TRUE(file.Read(out.size(), out.data(), read));
        EXPECT_EQ(read, 70000u);
        EXPECT_EQ(out, m_Runtime.bytes);
        // Full chunks are requested even near the end: the three give 32768, 32768 and 4464 bytes,
        // 70000 in all. The read is then satisfied, so there is no fourth call to find the end.
        EXPECT_EQ(m_Runtime.readCounts, (std::vector<int32_t>{32768, 32768, 32768}));
    }
    EXPECT_EQ(m_Runtime.handlesLive, 0) << "closing the entry destroys the file and its handles";
}

TEST_F(ManagedStreamFileTest, AnArchiveInAStreamServesNodesAfterTheHeaderReadClosed)
{
    const ArchiveBytes data = MakeTestPayload(2000, false);
    // The node takes 1900 bytes from offset 10 of the payload, so it should match payload bytes 10
    // to 1909.
    const ArchiveBytes archive = BuildQueltFSArchive({{data, 2000, 0}}, {{10, 1900, 0, "node"}});
    m_Runtime.bytes.assign(archive.begin(), archive.end());
    FileEntry entry;
    CreateManagedStreamFile(entry, kMemFile, kStream, nullptr, 0, kStreamHandle);
    EXPECT_EQ(ReadNodeAfterTheHeaderCloses(entry, "node"), ArchiveBytes(data.begin() + 10, data.begin() + 1910));
    EXPECT_EQ(m_Runtime.handlesLive, 0) << "the reader's end destroys the file and its handles";
}
} // namespace
