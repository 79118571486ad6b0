/*
 * Checks that the file stream and the web stream give exactly the bytes of their range, and fail
 * cleanly when they cannot. The fixture creates a scratch folder and fills files with a pattern
 * computed from the byte position, so a test can tell which offset a byte came from.
 * ScratchFolderFetcher plays the download service from the same folder, at a chosen pace, and
 * counts aborts and unreleased downloads. It is installed through a global pointer, so it has to
 * be removed or replaced before a later user finds it dangling; TearDown does this last and then
 * compares the video memory in use with the amount at the start.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Streams/VideoMediaDownload.h"
#include "Runtime/Video/Streams/VideoMediaFileStream.h"
#include "Runtime/Video/Streams/VideoMediaWebStream.h"

namespace
{
constexpr const char* kMediaHost = "http://media.test/";

// Serves "http://media.test/NAME" from a scratch folder, no network: whole at the first poll, a
// chunk per poll, or never a byte.
class ScratchFolderFetcher final : public VideoMediaDownloadServices
{
public:
    enum Pace
    {
        kWhole,
        kChunked,
        kStalled,
    };

    // The chunk matters only for kChunked. Left at 0 with that pace, a body that is not empty
    // would never advance.
    ScratchFolderFetcher(std::string folder, Pace pace, uint64_t chunk = 0) : m_Folder(std::move(folder)), m_Pace(pace), m_Chunk(chunk) {}

    VideoMediaDownload* StartDownload(const char* url, uint64_t sizeCap) override
    {
        // The cap is recorded but not enforced here, so refusing an oversized body is left
        // entirely to the stream under test.
        m_LastSizeCap = sizeCap;
        const std::string text(url);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Another host gets null, the case of a download that does not start.
        if (text.rfind(kMediaHost, 0) != 0)
            return nullptr;
        auto download = std::make_unique<FolderDownload>(*this);
        std::ifstream file(m_Folder + "/" + text.substr(std::string(kMediaHost).size()), std::ios::binary);
        // A missing file still yields a download; it fails at its first poll. That keeps "not
        // found" apart from "did not start".
        download->m_Found = file.good();
        download->m_Body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // The vector holds owning pointers, so the address handed out stays valid when the vector
        // grows.
        m_Downloads.push_back(std::move(download));
        return m_Downloads.back().get();
    }

    // Counts downloads the stream has not released. It works after the stream is gone because
    // Release only sets a flag and the fetcher keeps the objects.
    int LiveDownloads() const
    {
        int live = 0;
        for (const auto& download : m_Downloads)
            live += download->m_Released ? 0 : 1;
        return live;
    }

    // Totals the Abort calls over the downloads of this fetcher, unlike the flag of the same name
    // in a single download.
    int m_Aborted = 0;
    uint64_t m_LastSizeCap = 0;

private:
    struct FolderDownload final : VideoMediaDownload
    {
        explicit FolderDownload(ScratchFolderFetcher& owner) : m_Owner(owner) {}

        State Poll(uint64_t& bytesReceived) override
        {
            // A failed poll leaves bytesReceived untouched.
            if (m_Aborted || !m_Found)
                return kFailed;
            // With 5000 bytes and a chunk of 97, the 51st poll reaches 4947 and the 52nd is held
            // to 5000 by the minimum, which ends the download.
            if (m_Owner.m_Pace == kWhole)
                m_Received = m_Body.size();
            else if (m_Owner.m_Pace == kChunked)
                m_Received = std::min<uint64_t>(m_Body.size(), m_Received + m_Owner.m_Chunk);
            bytesReceived = m_Received;
            // The stall is tested by name as well, since an empty body would otherwise count as
            // complete with 0 of 0 bytes received.
            return m_Received == m_Body.size() && m_Owner.m_Pace != kStalled ? kDone : kRunning;
        }
        const uint8_t* GetData() const override
        {
            return m_Body.empty() ? nullptr : reinterpret_cast<const uint8_t*>(m_Body.data());
        }
        uint64_t GetDataSize() const override { return m_Body.size(); }
        const char* GetError() const override { return m_Aborted ? "aborted" : "404 Not Found"; }
        void Abort() override
        {
            m_Aborted = true;
            ++m_Owner.m_Aborted;
        }
        void Release() override { m_Released = true; }

        ScratchFolderFetcher& m_Owner;
        std::string m_Body;
        uint64_t m_Received = 0;
        bool m_Found = false;
        bool m_Aborted = false;
        bool m_Released = false;
    };

    std::string m_Folder;
    Pace m_Pace;
    uint64_t m_Chunk;
    std::vector<std::unique_ptr<FolderDownload>> m_Downloads;
};

class VideoMediaStreamTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the test body runs, as the base of the leak check in TearDown.
        m_VideoBytesAtStart = GetMemoryLabelLiveBytes(kMemVideo);
        // A file system that already exists is shared and left alone; only one created here is
        // destroyed in TearDown.
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/quelt-video-streams-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }

    void TearDown() override
    {
        // Fetchers are locals of the test bodies and are gone by now, also after a failed ASSERT
        // that left the body early, so the global pointer is dropped first.
        SetVideoMediaDownloadServices(nullptr);
        // Depth-first order removes the files before their folder, which could not be removed
        // while it had entries. FTW_PHYS keeps the walk from following symbolic links.
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        // The streams were locals too, so video memory still in use beyond the starting amount is
        // a leak.
        EXPECT_EQ(m_VideoBytesAtStart, GetMemoryLabelLiveBytes(kMemVideo));
    }

    // A file whose byte i is (i * 7 + i / 256) mod 256, so that every position reads differently.
    std::string WritePatternFile(const std::string& name, size_t size) const
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(PatternByte(i));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(m_Folder + "/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return m_Folder + "/" + name;
    }

    // The cast does the mod 256. The second term shifts each block of 256: byte 0 is 0 and byte
    // 256 is 1793 mod 256 = 1, so a read that is off by a whole block is noticed.
    static uint8_t PatternByte(size_t i) { return static_cast<uint8_t>(i * 7 + i / 256); }

    std::string m_Folder;
    int64_t m_VideoBytesAtStart = 0;
    bool m_OwnsFileSystem = false;
};
}

TEST_F(VideoMediaStreamTest, FileRangeReadsInsideItsRange)
{
    const core::string path(WritePatternFile("clips.resource", 5000).c_str());
    struct Case
    {
        int64_t offset;
        int64_t size;
        int64_t expectedSize;
    };
    // A size of 0 means up to the end of the file, so offset 1000 of 5000 leaves 4000. An offset
    // equal to the file size still opens, with an empty range.
    const Case cases[] = {{1000, 0, 4000}, {0, 0, 5000}, {1000, 500, 500}, {4999, 1, 1}, {5000, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
        VideoMediaFileStream stream;
        ASSERT_TRUE(stream.Open(path, c.offset, c.size));
        EXPECT_EQ(c.expectedSize, stream.GetSize());
        EXPECT_EQ(0, stream.GetPosition());
        // Larger than the biggest range, so the read always asks for too much and the byte just
        // after the result can be checked within bounds.
        std::vector<uint8_t> buffer(6000, 0xEE);
        const int64_t read = stream.ReadAt(0, 6000, buffer.data());
        // ASSERT and not EXPECT, because the loop and the index below rely on this count.
        ASSERT_EQ(c.expectedSize, read);
        for (int64_t i = 0; i < read; ++i)
            ASSERT_EQ(PatternByte(static_cast<size_t>(c.offset + i)), buffer[static_cast<size_t>(i)]) << "at " << i;
        EXPECT_EQ(0xEE, buffer[static_cast<size_t>(read)]) << "nothing past the range is written";
        EXPECT_EQ(0, stream.ReadAt(c.expectedSize, 10, buffer.data())) << "a read at the size gives 0";
        EXPECT_EQ(0, stream.ReadAt(-1, 10, buffer.data()));
    }
}

TEST_F(VideoMediaStreamTest, FileRangeReadFollowsSeekAndStopsAtTheEnd)
{
    const core::string path(WritePatternFile("clip.webm", 300).c_str());
    VideoMediaFileStream stream;
    // The range is bytes 100 to 299 of the file, 200 in all, and positions count from its start.
    // Position 150 is therefore byte 250 of the file, with 50 bytes left to read.
    ASSERT_TRUE(stream.Open(path, 100, 0));
    ASSERT_TRUE(stream.Seek(150));
    uint8_t buffer[100] = {};
    EXPECT_EQ(50, stream.Read(100, buffer));
    EXPECT_EQ(PatternByte(250), buffer[0]);
    EXPECT_EQ(200, stream.GetPosition());
    // At the end a read gives 0 bytes, not an error.
    EXPECT_EQ(0, stream.Read(100, buffer));
    EXPECT_FALSE(stream.Seek(-1));
}

TEST_F(VideoMediaStreamTest, FileRangeOutsideTheFileOrAMissingFileFailsToOpen)
{
    const core::string path(WritePatternFile("clip.webm", 5000).c_str());
    struct Case
    {
        const char* name;
        int64_t offset;
        int64_t size;
    };
    // The first two cases miss by a single byte: offset 5001 in a file of 5000, and 4000 + 1001 =
    // 5001.
    const Case cases[] = {
        {"offset past the file", 5001, 0},
        {"end past the file", 4000, 1001},
        {"negative offset", -1, 0},
        {"negative size", 0, -5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VideoMediaFileStream stream;
        EXPECT_FALSE(stream.Open(path, c.offset, c.size));
        // After a failed open the stream must behave as an empty one: no bytes, no seek even to 0,
        // and position 0.
        uint8_t byte = 0;
        EXPECT_EQ(0, stream.ReadAt(0, 1, &byte));
        EXPECT_FALSE(stream.Seek(0));
        EXPECT_EQ(0, stream.GetPosition());
    }
    VideoMediaFileStream missing;
    EXPECT_FALSE(missing.Open(core::string((m_Folder + "/missing.webm").c_str()), 0, 0));

    // A failed reopen leaves the stream without its earlier file.
    VideoMediaFileStream reopened;
    ASSERT_TRUE(reopened.Open(path, 0, 0));
    EXPECT_FALSE(reopened.Open(path, 6000, 0));
    uint8_t byte = 0;
    EXPECT_EQ(0, reopened.ReadAt(0, 1, &byte));
}

TEST_F(VideoMediaStreamTest, StreamChoiceFollowsTheScheme)
{
    struct Case
    {
        const char* path;
        bool web;
    };
    // Any scheme but file goes to the web stream, ftp included. The scheme is matched without
    // regard to case, and the single letter of "C:" is not taken for a scheme.
    const Case cases[] = {
        {"http://media.test/clip.webm", true},
        {"https://media.test/clip.webm", true},
        {"ftp://media.test/clip.webm", true},
        {"/data/clip.webm", false},
        {"file:///data/clip.webm", false},
        {"FILE:/data/clip.webm", false},
        {"C:/data/clip.webm", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The caller owns the stream and must give it back through DestroyVideoMediaStream, or the
        // leak check in TearDown would report it.
        VideoMediaStream* stream = CreateVideoMediaStreamForPath(core::string(c.path));
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(c.web, dynamic_cast<VideoMediaWebStream*>(stream) != nullptr);
        EXPECT_EQ(!c.web, dynamic_cast<VideoMediaFileStream*>(stream) != nullptr);
        DestroyVideoMediaStream(stream);
    }
}

TEST_F(VideoMediaStreamTest, WebStreamKeepsTheRangeOfTheDownloadedBody)
{
    WritePatternFile("clip.webm", 5000);
    struct Case
    {
        ScratchFolderFetcher::Pace pace;
        int64_t offset;
        int64_t size;
        int64_t expectedSize;
    };
    // Unlike the file stream, the web stream cuts a range that runs past the end: offset 4000 with
    // size 5000 keeps the 1000 bytes there are.
    const Case cases[] = {
        {ScratchFolderFetcher::kWhole, 0, 0, 5000},
        {ScratchFolderFetcher::kWhole, 1000, 0, 4000},
        {ScratchFolderFetcher::kWhole, 1000, 500, 500},
        {ScratchFolderFetcher::kWhole, 4000, 5000, 1000},
        {ScratchFolderFetcher::kChunked, 10, 0, 4990},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pace " << c.pace << " offset " << c.offset << " size " << c.size);
        // The chunk of 97 does not divide 5000, so the chunked case ends on a short piece.
        ScratchFolderFetcher fetcher(m_Folder, c.pace, 97);
        SetVideoMediaDownloadServices(&fetcher);
        {
            // The inner scope destroys the stream before the live downloads are counted and before
            // the fetcher is removed.
            VideoMediaWebStream stream;
            ASSERT_TRUE(stream.Open(core::string("http://media.test/clip.webm"), c.offset, c.size));
            EXPECT_EQ(kVideoMediaDownloadSizeCap, fetcher.m_LastSizeCap);
            ASSERT_EQ(c.expectedSize, stream.GetSize());
            // One byte longer than the range, so the read can ask for too much and the spare byte
            // shows whether it was written.
            std::vector<uint8_t> buffer(static_cast<size_t>(c.expectedSize) + 1, 0xEE);
            ASSERT_EQ(c.expectedSize, stream.ReadAt(0, c.expectedSize + 1, buffer.data()));
            for (int64_t i = 0; i < c.expectedSize; ++i)
                ASSERT_EQ(PatternByte(static_cast<size_t>(c.offset + i)), buffer[static_cast<size_t>(i)]) << "at " << i;
            EXPECT_EQ(0xEE, buffer.back());
            EXPECT_EQ(0, stream.ReadAt(c.expectedSize, 1, buffer.data())) << "a read at the size gives 0";
            EXPECT_TRUE(stream.Seek(c.expectedSize - 1));
            EXPECT_EQ(1, stream.Read(10, buffer.data()));
            // The file stream differs here: its position moves on with each Read, from 150 to 200
            // in the earlier test.
            EXPECT_EQ(c.expectedSize - 1, stream.GetPosition()) << "Read does not move the position";
        }
        EXPECT_EQ(0, fetcher.LiveDownloads());
        SetVideoMediaDownloadServices(nullptr);
    }
}

TEST_F(VideoMediaStreamTest, WebStreamFailsWithoutABody)
{
    WritePatternFile("empty.webm", 0);
    WritePatternFile("clip.webm", 100);
    struct Case
    {
        const char* url;
        int64_t offset;
        const char* logged;
    };
    // Offset 100 of a 100-byte body leaves nothing and fails, whereas a file stream opens at its
    // file's end. A null in the last column means that no log text is checked.
    const Case cases[] = {
        {"http://media.test/empty.webm", 0, nullptr},
        {"http://media.test/clip.webm", 100, nullptr},
        {"http://media.test/missing.webm", 0, "Cannot download video 'http://media.test/missing.webm': 404 Not Found"},
        {"http://elsewhere.test/clip.webm", 0, "the download did not start"},
    };
    ScratchFolderFetcher fetcher(m_Folder, ScratchFolderFetcher::kWhole);
    SetVideoMediaDownloadServices(&fetcher);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        // A new capture per case, so a message logged by an earlier case cannot satisfy this one.
        LogCapture capture;
        VideoMediaWebStream stream;
        EXPECT_FALSE(stream.Open(core::string(c.url), c.offset, 0));
        EXPECT_EQ(0, stream.GetSize());
        uint8_t byte = 0;
        EXPECT_EQ(0, stream.ReadAt(0, 1, &byte));
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(capture.Contains(c.logged));
        }
    }
    EXPECT_EQ(0, fetcher.LiveDownloads());

    // With no service installed, Open must fail with its own message and not call through the null
    // pointer.
    SetVideoMediaDownloadServices(nullptr);
    LogCapture capture;
    VideoMediaWebStream unserved;
    EXPECT_FALSE(unserved.Open(core::string("http://media.test/clip.webm"), 0, 0));
    EXPECT_TRUE(capture.Contains("no web download service is installed"));
}

TEST_F(VideoMediaStreamTest, WebStreamRefusesABodyOverTheCap)
{
    WritePatternFile("clip.webm", 5000);
    // Whole goes over the cap in one poll. In chunks of 1024 the fourth poll stands at 4096, still
    // within it, and the fifth brings 5000.
    for (ScratchFolderFetcher::Pace pace : {ScratchFolderFetcher::kWhole, ScratchFolderFetcher::kChunked})
    {
        SCOPED_TRACE(pace);
        ScratchFolderFetcher fetcher(m_Folder, pace, 1024);
        SetVideoMediaDownloadServices(&fetcher);
        LogCapture capture;
        // The arguments are the size cap in bytes and the seconds without new data after which a
        // download is given up.
        VideoMediaWebStream stream(4096, 30.0);
        EXPECT_FALSE(stream.Open(core::string("http://media.test/clip.webm"), 0, 0));
        EXPECT_EQ(4096u, fetcher.m_LastSizeCap);
        EXPECT_EQ(0, stream.GetSize());
        EXPECT_TRUE(capture.Contains("it is larger than the limit of 4096 bytes"));
        EXPECT_EQ(0, fetcher.LiveDownloads());
        SetVideoMediaDownloadServices(nullptr);
    }
    // Exactly at the cap is kept.
    ScratchFolderFetcher fetcher(m_Folder, ScratchFolderFetcher::kChunked, 1000);
    SetVideoMediaDownloadServices(&fetcher);
    VideoMediaWebStream stream(5000, 30.0);
    EXPECT_TRUE(stream.Open(core::string("http://media.test/clip.webm"), 0, 0));
}

TEST_F(VideoMediaStreamTest, WebStreamAbandonsADownloadWithoutProgress)
{
    WritePatternFile("clip.webm", 5000);
    ScratchFolderFetcher stalled(m_Folder, ScratchFolderFetcher::kStalled);
    SetVideoMediaDownloadServices(&stalled);
    LogCapture capture;
    // The short limit keeps the test quick, as a stalled download can end in no other way.
    VideoMediaWebStream stream(kVideoMediaDownloadSizeCap, 0.05);
    EXPECT_FALSE(stream.Open(core::string("http://media.test/clip.webm"), 0, 0));
    EXPECT_TRUE(capture.Contains("no data arrived for 0.05 seconds"));
    // The abandoned download is aborted once, and it must still be released, which the next check
    // shows.
    EXPECT_EQ(1, stalled.m_Aborted);
    EXPECT_EQ(0, stalled.LiveDownloads());

    // A slow download that keeps receiving is not abandoned, however long it takes overall.
    ScratchFolderFetcher trickling(m_Folder, ScratchFolderFetcher::kChunked, 50);
    SetVideoMediaDownloadServices(&trickling);
    VideoMediaWebStream patient(kVideoMediaDownloadSizeCap, 10.0);
    EXPECT_TRUE(patient.Open(core::string("http://media.test/clip.webm"), 0, 0));
    EXPECT_EQ(5000, patient.GetSize());
    EXPECT_EQ(0, trickling.m_Aborted);
}
