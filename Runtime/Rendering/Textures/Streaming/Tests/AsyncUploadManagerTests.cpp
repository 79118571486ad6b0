// The upload manager on the recording device with the real asynchronous reader: ring sizes and
// reservations, reads that fail, waits that stop at their texture, jobs that hold later reads in
// order, kinds the device lacks, files closed while read, the not-power-of-two sampler flag, and
// the requests withdrawn or refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/LocalFileSystemHandler.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Player/Loading/TextureUploadServices.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Rendering/Textures/Compression/CrunchContainer.h"
#include "Runtime/Rendering/Textures/GLTextureSettings.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"
#include "Runtime/Rendering/Textures/Streaming/UploadRingBuffer.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr uint64_t kUploadTestMiB = 1048576;

// A resource file of `size` patterned bytes in the temporary folder, with the file system and the
// reader made for it when the runner has none.
class UploadTestResource
{
public:
    UploadTestResource(const char* name, uint64_t size)
        : UploadTestResource(name, PatternedUploadBytes(size))
    {
    }
    UploadTestResource(const char* name, std::vector<uint8_t> bytes)
    {
        if (GetFileSystem() == nullptr)
        {
            CreateFileSystem();
            m_OwnsFileSystem = true;
        }
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            m_OwnsReader = true;
        }
        const char* folder = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
        m_Path = std::string(folder) + "/" + name + "-" + std::to_string(getpid()) + ".resS";
        FILE* file = std::fopen(m_Path.c_str(), "wb");
        if (file != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        m_Bytes = std::move(bytes);
    }
    ~UploadTestResource()
    {
        if (m_OwnsReader)
            DestroyAsyncReadManager();
        std::remove(m_Path.c_str());
        if (m_OwnsFileSystem)
            DestroyFileSystem();
    }
    const std::string& Path() const { return m_Path; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    static std::vector<uint8_t> PatternedUploadBytes(uint64_t size)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7 + 3 + (i >> 9) + (i >> 20) * 101);
        return bytes;
    }

    std::string m_Path;
    std::vector<uint8_t> m_Bytes;
    bool m_OwnsFileSystem = false;
    bool m_OwnsReader = false;
};

class AsyncUploadManagerTest : public TextureTestBase
{
protected:
    // A 2D request for `width` x `height` of `format` at `offset` of the file, one level.
    AsyncUploadRequest* MakeRequest(const UploadTestResource& file, TextureID id, int32_t width, int32_t height,
        int32_t format = 4, uint64_t offset = 0)
    {
        AsyncUploadRequest* request = m_Manager.AcquireRequest();
        request->textureID = id;
        request->dimension = kTexDim2D;
        request->format = format;
        request->width = request->uploadWidth = width;
        request->height = request->uploadHeight = height;
        request->byteSize = ComputeImageByteSize(width, height, format);
        request->mipCount = 1;
        request->fileOffset = offset;
        request->filePath.assign(file.Path().c_str());
        request->name.assign(("upload" + std::to_string(id)).c_str());
        return request;
    }
    // A request of `bytes` raw bytes (format Alpha8, one row).
    AsyncUploadRequest* MakeSizedRequest(const UploadTestResource& file, TextureID id, uint64_t bytes)
    {
        AsyncUploadRequest* request = MakeRequest(file, id, 1, 1, 1);
        request->byteSize = bytes;
        request->uploadWidth = request->width = int32_t(bytes);
        return request;
    }
    void Pass(int32_t sliceMilliseconds = 2, int32_t megabytes = 4, TextureID stop = 0)
    {
        m_Manager.ProcessUploads(m_Device, sliceMilliseconds, megabytes, stop);
    }
    // Passes until every handle is done (bounded, so a fault fails instead of hanging).
    void RunUntilDone(const std::vector<AsyncUploadHandle>& handles, int32_t megabytes = 4)
    {
        for (int32_t round = 0; round < 100000; ++round)
        {
            bool done = true;
            for (const AsyncUploadHandle& handle : handles)
                done = done && handle.IsDone();
            if (done)
                break;
            Pass(2, megabytes);
            m_Manager.WaitForOldestRead();
        }
        Pass(2, megabytes); // the idle point
    }
    // Waits until the first `count` read slots hold finished reads, without collecting them.
    void WaitForReads(int32_t count)
    {
        for (int32_t slot = 0; slot < count; ++slot)
            while (m_Manager.GetReadSlotStatus(slot) == kAsyncReadQueued)
                m_Manager.WaitForOldestRead();
    }
    std::vector<TextureID> UploadedIDs() const
    {
        std::vector<TextureID> ids;
        for (const RecordedUpload& upload : m_Device.uploads)
            ids.push_back(upload.texture);
        return ids;
    }
    void ExpectIdle()
    {
        EXPECT_EQ(m_Manager.GetRingBufferSize(), 0u);
        EXPECT_EQ(m_Manager.GetReadsIssued(), 0u);
        EXPECT_EQ(m_Manager.GetRequestsFinished(), 0u);
        EXPECT_EQ(m_Manager.GetRequestsQueued(), 0u);
    }

    AsyncUploadManager m_Manager;
};
} // namespace

// The ring is made for the quality level's megabytes, rounded to a power of two, and freed with
// the counters once the queue has emptied.
TEST_F(AsyncUploadManagerTest, TheRingFollowsTheQualityBufferSizeAndGoesWhenIdle)
{
    UploadTestResource file("quelt-upload-ring", 4096);
    struct Row
    {
        int32_t megabytes;
        uint64_t ring;
    };
    const Row rows[] = {{4, 4194304}, {3, 4 * kUploadTestMiB}, {5, 8 * kUploadTestMiB}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.megabytes);
        const AsyncUploadHandle handle = m_Manager.QueueRequest(MakeRequest(file, 7, 16, 16));
        EXPECT_FALSE(handle.IsDone());
        Pass(2, row.megabytes);
        EXPECT_EQ(m_Manager.GetRingBufferSize(), row.ring);
        EXPECT_EQ(m_Manager.GetReadsIssued(), 1u);
        RunUntilDone({handle}, row.megabytes);
        ExpectIdle();
    }
    ASSERT_EQ(m_Device.uploads.size(), 3u);
    EXPECT_EQ(m_Device.uploads[0].bytes, std::vector<uint8_t>(file.Bytes().begin(), file.Bytes().begin() + 1024));
}

// A request larger than the ring waits, unread, until every earlier read is finished, and then
// gets a ring of the next power of two.
TEST_F(AsyncUploadManagerTest, ARequestLargerThanTheRingWaitsForTheEarlierReadsThenGetsALargerRing)
{
    UploadTestResource file("quelt-upload-large", 6 * kUploadTestMiB + 64);
    std::vector<AsyncUploadHandle> handles;
    for (TextureID id = 1; id <= 3; ++id)
        handles.push_back(m_Manager.QueueRequest(MakeSizedRequest(file, id, 1000)));
    AsyncUploadRequest* large = MakeSizedRequest(file, 4, 6 * kUploadTestMiB);
    const uint64_t largeReservation = ComputeAsyncUploadReservation(*large);
    handles.push_back(m_Manager.QueueRequest(large));
    Pass(0); // no time to upload: only reads start
    EXPECT_EQ(m_Manager.GetRingBufferSize(), 4 * kUploadTestMiB);
    EXPECT_EQ(m_Manager.GetReadsIssued(), 3u);
    EXPECT_EQ(m_Manager.GetRequestedRingSize(), largeReservation);
    WaitForReads(3);
    Pass(0);
    EXPECT_EQ(m_Manager.GetReadsIssued(), 3u) << "the large request must wait while earlier requests are in flight";
    EXPECT_EQ(m_Manager.GetRingBufferSize(), 4 * kUploadTestMiB);
    Pass(); // the three upload; nothing is in flight, so the ring is remade and the large read starts
    EXPECT_EQ(UploadedIDs(), (std::vector<TextureID> {1, 2, 3}));
    EXPECT_EQ(m_Manager.GetRingBufferSize(), 8 * kUploadTestMiB);
    EXPECT_EQ(m_Manager.GetPeakRingSize(), largeReservation);
    RunUntilDone(handles);
    EXPECT_EQ(UploadedIDs(), (std::vector<TextureID> {1, 2, 3, 4}));
    ExpectIdle();
}

TEST(AsyncUploadReservation, PadsUncompressedFormatsByOneTexelAndRoundsToFour)
{
    struct Row
    {
        int32_t format;
        uint64_t byteSize;
        int32_t imageCount;
        uint64_t reserved;
    };
    // RGBA32, DXT1, RGB24 (pad 3, rounded), Alpha8 over two images.
    const Row rows[] = {{4, 1000, 1, 1004}, {10, 1000, 1, 1000}, {3, 1001, 1, 1004}, {1, 10, 2, 24}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        AsyncUploadRequest request;
        request.format = row.format;
        request.byteSize = row.byteSize;
        request.imageCount = row.imageCount;
        EXPECT_EQ(ComputeAsyncUploadReservation(request), row.reserved);
    }
    // With device-sized copies the scaled and padded images follow the file bytes, each padded.
    AsyncUploadRequest scaled;
    scaled.format = 10;
    scaled.byteSize = 32;
    scaled.needsScaledCopy = 1;
    scaled.scaledImage = {nullptr, 256, 8, 8, 1, 4, 1};
    scaled.paddedImage = {nullptr, 32, 8, 8, 1, 10, 1};
    EXPECT_EQ(ComputeAsyncUploadReservation(scaled), 32u + 256u + 4u + 32u);
}

TEST_F(AsyncUploadManagerTest, TheReadReservesItsBytesInTheRing)
{
    UploadTestResource file("quelt-upload-reserve", 4096);
    AsyncUploadRequest* request = MakeSizedRequest(file, 3, 1000);
    request->format = 4;
    request->uploadWidth = 250; // 250 RGBA32 texels
    const AsyncUploadHandle handle = m_Manager.QueueRequest(request);
    Pass(0);
    EXPECT_EQ(request->reservedBytes, 1004u);
    RunUntilDone({handle});
    ExpectIdle();
}

TEST_F(AsyncUploadManagerTest, AFailedReadPrintsOneLineAndLeavesTheHandleDone)
{
    UploadTestResource file("quelt-upload-short", 100);
    ConsoleCapture console;
    LogCapture log;
    const AsyncUploadHandle first = m_Manager.QueueRequest(MakeRequest(file, 1, 4, 4)); // 64 bytes: fits
    AsyncUploadRequest* request = MakeRequest(file, 2, 16, 16); // 1024 bytes of a 100-byte file
    request->name.assign("shortTexture");
    const AsyncUploadHandle failed = m_Manager.QueueRequest(request);
    RunUntilDone({first, failed});
    EXPECT_TRUE(failed.IsDone());
    EXPECT_EQ(UploadedIDs(), std::vector<TextureID> {1});
    EXPECT_EQ(console.Text(), "async texture load: failed to load shortTexture from " + file.Path() + "\n");
    EXPECT_TRUE(log.Empty());
    ExpectIdle();
}

// The sizes a request reads come from the stored texture: one the resource file cannot hold fails
// in its turn with the failed read's line, before the ring grows to what it asks; a read ending
// exactly at the file's end still uploads.
TEST_F(AsyncUploadManagerTest, ARequestPastTheFilesEndFailsWithoutGrowingTheRing)
{
    UploadTestResource file("quelt-upload-past-end", 4096);
    struct Row
    {
        uint64_t offset;
        uint64_t byteSize;
        bool uploads;
    };
    const Row rows[] = {
        {0, uint64_t(1) << 30, false},
        {4000, 200, false},
        {8192, 16, false},
        {UINT64_MAX - 8, 16, false},
        {4096 - 16, 16, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.offset << " + " << row.byteSize);
        m_Device.uploads.clear();
        ConsoleCapture console;
        LogCapture log;
        AsyncUploadRequest* request = MakeSizedRequest(file, 7, row.byteSize);
        request->fileOffset = row.offset;
        request->name.assign("pastEnd");
        const AsyncUploadHandle handle = m_Manager.QueueRequest(request);
        RunUntilDone({handle}, 1);
        EXPECT_TRUE(handle.IsDone());
        EXPECT_LE(m_Manager.GetPeakRingSize(), kUploadTestMiB);
        EXPECT_EQ(m_Device.uploads.size(), row.uploads ? 1u : 0u);
        EXPECT_EQ(console.Text(), row.uploads ? "" : "async texture load: failed to load pastEnd from " + file.Path() + "\n");
        EXPECT_TRUE(log.Empty());
        ExpectIdle();
    }
}

// The wait uploads the ready requests in queue order up to its own and no further.
TEST_F(AsyncUploadManagerTest, WaitingForTheThirdReadyRequestUploadsThreeAndStops)
{
    UploadTestResource file("quelt-upload-wait", 4096);
    std::vector<AsyncUploadHandle> handles;
    for (TextureID id = 11; id <= 15; ++id)
        handles.push_back(m_Manager.QueueRequest(MakeRequest(file, id, 8, 8)));
    Pass(0);
    WaitForReads(5);
    Pass(0); // all five collected, none uploaded
    EXPECT_TRUE(m_Device.uploads.empty());
    m_Manager.WaitForAsyncTextureUpload(m_Device, 13, handles[2], 4);
    EXPECT_EQ(UploadedIDs(), (std::vector<TextureID> {11, 12, 13}));
    EXPECT_FALSE(handles[3].IsDone());
    RunUntilDone(handles);
    ExpectIdle();
}

// A crunched request whose decrunch job has not finished keeps every later finished read in its
// slot: nothing behind it is uploaded first.
// A job worker runs the decrunch here, so the suite is one the race detector's build runs.
class AsyncUploadManagerConcurrency : public AsyncUploadManagerTest
{
};

TEST_F(AsyncUploadManagerConcurrency, ACrunchedRequestStillDecrunchingHoldsTheLaterReadsInOrder)
{
    const bool ownQueue = !IsJobQueueCreated();
    if (ownQueue)
        CreateJobQueue("AsyncUploadTestJobs", "AsyncUploadTestWorker", 1);
    // The only worker is kept busy, so the decrunch job waits behind it.
    static Semaphore s_UploadTestGate;
    JobFence blocker;
    ScheduleJob(blocker, [](void*) { s_UploadTestGate.WaitForSignal(); }, nullptr);
    UploadTestResource file("quelt-upload-crunch", 4096);
    LogCapture log;
    AsyncUploadRequest* crunched = MakeSizedRequest(file, 21, 200);
    crunched->format = 28;
    const AsyncUploadHandle crunchedHandle = m_Manager.QueueRequest(crunched);
    const AsyncUploadHandle later1 = m_Manager.QueueRequest(MakeRequest(file, 22, 4, 4));
    const AsyncUploadHandle later2 = m_Manager.QueueRequest(MakeRequest(file, 23, 4, 4));
    Pass(0);
    WaitForReads(3);
    for (int32_t round = 0; round < 3; ++round)
        Pass();
    EXPECT_TRUE(m_Device.uploads.empty());
    EXPECT_EQ(m_Manager.GetReadSlotStatus(1), uint32_t(kAsyncReadDone));
    EXPECT_EQ(m_Manager.GetReadSlotStatus(2), uint32_t(kAsyncReadDone));
    EXPECT_FALSE(later1.IsDone());
    s_UploadTestGate.Signal();
    SyncFence(blocker);
    RunUntilDone({crunchedHandle, later1, later2});
    // The payload is no real crunched data: its decrunch and its upload fail and are reported.
    EXPECT_EQ(UploadedIDs(), (std::vector<TextureID> {22, 23}));
    EXPECT_TRUE(log.Contains("DoDeCruncherJob failed."));
    EXPECT_TRUE(log.Contains("AsyncResourceUpload failed."));
    ExpectIdle();
    if (ownQueue)
        DestroyJobQueue();
}

// Kinds the device lacks finish without an upload and without an error.
TEST_F(AsyncUploadManagerTest, AVolumeRequestWithoutVolumeTexturesFinishesSilently)
{
    UploadTestResource file("quelt-upload-volume", 4096);
    Caps().supports3DTextures = false;
    LogCapture log;
    AsyncUploadRequest* request = MakeRequest(file, 31, 4, 4);
    request->dimension = kTexDim3D;
    request->depth = 4;
    request->byteSize = 256;
    const AsyncUploadHandle handle = m_Manager.QueueRequest(request);
    RunUntilDone({handle});
    EXPECT_TRUE(handle.IsDone());
    EXPECT_TRUE(m_Device.uploads.empty());
    EXPECT_TRUE(m_Device.samplers.empty());
    EXPECT_TRUE(log.Empty());
    ExpectIdle();
}

TEST_F(AsyncUploadManagerTest, ClosingAFileWithAReadInFlightIsRefusedUntilTheReadIsCollected)
{
    UploadTestResource file("quelt-upload-close", 4096);
    LogCapture log;
    const AsyncUploadHandle handle = m_Manager.QueueRequest(MakeRequest(file, 41, 8, 8));
    Pass(0);
    EXPECT_FALSE(m_Manager.CloseFile(core::string(file.Path().c_str())));
    EXPECT_EQ(log.Messages(), std::vector<std::string> {"AsyncUploadManager: Failed to close file " + file.Path() +
        ". Ensure all async operations are complete before unloading bundles."});
    EXPECT_FALSE(m_Manager.CloseAllFiles());
    RunUntilDone({handle});
    EXPECT_TRUE(m_Manager.CloseFile(core::string(file.Path().c_str())));
    EXPECT_TRUE(m_Manager.CloseAllFiles());
    EXPECT_EQ(log.Messages().size(), 2u);
}

TEST_F(AsyncUploadManagerTest, TheSamplerOfANonPowerOfTwoUploadCarriesTheFlag)
{
    UploadTestResource file("quelt-upload-npot", 100 * 60 * 4);
    Caps().npotSupport = 1; // restricted: the flag shows as clamped wrap modes
    struct Row
    {
        int32_t width, height;
        bool notPowerOfTwo;
    };
    const Row rows[] = {{100, 60, true}, {128, 64, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.width);
        m_Device.samplers.clear();
        AsyncUploadRequest* request = MakeRequest(file, 51, row.width, row.height, 1);
        request->wrapU = request->wrapV = request->wrapW = 0;
        RunUntilDone({m_Manager.QueueRequest(request)});
        GLTextureSettings settings;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 0;
        settings.m_FilterMode = 0;
        settings.m_Aniso = 0;
        GfxTextureSamplerSettings expected;
        settings.ComputeDeviceSettings(kTexDim2D, false, 0, 2, row.notPowerOfTwo, expected);
        ASSERT_EQ(m_Device.samplers.size(), 1u);
        EXPECT_EQ(m_Device.samplers[0].settings.wrapU, expected.wrapU);
        EXPECT_EQ(m_Device.samplers[0].settings.wrapU, row.notPowerOfTwo ? 1 : 0);
    }
}

// Sizes past 2 GiB are refused when queued rather than cut to 32 bits.
TEST_F(AsyncUploadManagerTest, RequestsOverTwoGigabytesAreRefused)
{
    UploadTestResource file("quelt-upload-huge", 16);
    struct Row
    {
        uint64_t byteSize;
        int32_t imageCount;
        bool refused;
    };
    const Row rows[] = {{0x7FFFFFFF, 1, false}, {0x80000000, 1, true}, {0x40000000, 2, true}, {0x100000000, 1, true},
        {0x3FFFFFFF, 2, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.byteSize);
        LogCapture log;
        AsyncUploadRequest* request = MakeSizedRequest(file, 61, 1);
        request->byteSize = row.byteSize;
        request->imageCount = row.imageCount;
        const AsyncUploadHandle handle = m_Manager.QueueRequest(request);
        EXPECT_EQ(handle.IsDone(), row.refused);
        EXPECT_EQ(log.Messages().size(), row.refused ? 1u : 0u);
        if (!row.refused)
        {
            EXPECT_TRUE(m_Manager.CancelRequest(handle));
        }
        RunUntilDone({handle});
        ExpectIdle();
    }
    EXPECT_TRUE(m_Device.uploads.empty());
}

// A withdrawn request is finished without a read or an upload; once its read has started it can
// no longer be withdrawn.
TEST_F(AsyncUploadManagerTest, ARequestIsWithdrawnOnlyBeforeItsRead)
{
    UploadTestResource file("quelt-upload-cancel", 4096);
    const AsyncUploadHandle withdrawn = m_Manager.QueueRequest(MakeRequest(file, 71, 4, 4));
    const AsyncUploadHandle kept = m_Manager.QueueRequest(MakeRequest(file, 72, 4, 4));
    EXPECT_TRUE(m_Manager.CancelRequest(withdrawn));
    Pass(0);
    EXPECT_FALSE(m_Manager.CancelRequest(kept));
    RunUntilDone({withdrawn, kept});
    EXPECT_EQ(UploadedIDs(), std::vector<TextureID> {72});
    EXPECT_FALSE(m_Manager.CancelRequest(withdrawn)); // done
    ExpectIdle();
}

// A handle kept after its request finished no longer withdraws anything, not even the next
// texture's request on the same record.
TEST_F(AsyncUploadManagerTest, AStaleHandleLeavesTheRecordsNextRequestAlone)
{
    UploadTestResource file("quelt-upload-stale", 4096);
    AsyncUploadRequest* record = MakeRequest(file, 73, 4, 4);
    const AsyncUploadHandle stale = m_Manager.QueueRequest(record);
    RunUntilDone({stale});
    AsyncUploadRequest* reused = MakeRequest(file, 74, 4, 4);
    ASSERT_EQ(reused, record) << "the pool hands the record out again";
    const AsyncUploadHandle current = m_Manager.QueueRequest(reused);
    EXPECT_FALSE(m_Manager.CancelRequest(stale));
    RunUntilDone({current});
    EXPECT_EQ(UploadedIDs(), (std::vector<TextureID> {73, 74}));
    ExpectIdle();
}

// Handles outlive their manager: a texture or a load that still holds one reads it as done,
// whether its request had finished or was still queued.
TEST_F(AsyncUploadManagerTest, HandlesStaySafeToAskAfterTheManagerIsGone)
{
    UploadTestResource file("quelt-upload-outlived", 4096);
    AsyncUploadHandle finished;
    AsyncUploadHandle queued;
    {
        AsyncUploadManager gone;
        AsyncUploadRequest* first = gone.AcquireRequest();
        first->textureID = 75;
        first->dimension = kTexDim2D;
        first->format = 4;
        first->uploadWidth = first->width = first->uploadHeight = first->height = 4;
        first->byteSize = 64;
        first->mipCount = 1;
        first->filePath.assign(file.Path().c_str());
        finished = gone.QueueRequest(first);
        for (int32_t round = 0; round < 100000 && !finished.IsDone(); ++round)
        {
            gone.ProcessUploads(m_Device, 2, 4, 0);
            gone.WaitForOldestRead();
        }
        ASSERT_TRUE(finished.IsDone());
        AsyncUploadRequest* second = gone.AcquireRequest();
        second->textureID = 76;
        second->dimension = kTexDim2D;
        second->byteSize = 64;
        second->filePath.assign(file.Path().c_str());
        queued = gone.QueueRequest(second);
        EXPECT_FALSE(queued.IsDone());
    }
    EXPECT_TRUE(finished.IsDone());
    EXPECT_TRUE(queued.IsDone());
    EXPECT_FALSE(m_Manager.CancelRequest(queued));

    // The process's manager destroyed before a texture that streamed through it.
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 4, 0, 1, -1, 0));
    texture->ReleasePixelDataAndDeviceTextures();
    texture->SetIsReadable(false);
    StreamingInfo& stream = texture->GetStreamDataForWrite();
    stream.size = 64;
    stream.path.assign(file.Path().c_str());
    texture->ApplyLoadedStateThreaded();
    const AsyncUploadHandle kept = texture->GetPendingUpload();
    ASSERT_FALSE(kept.IsDone());
    for (int32_t frame = 0; frame < 1000 && !kept.IsDone(); ++frame)
    {
        GetFrameRenderingServices().ProcessAsyncUploads();
        GetAsyncUploadManager()->WaitForOldestRead();
    }
    GetFrameRenderingServices().ProcessAsyncUploads();
    ASSERT_TRUE(kept.IsDone());
    DestroyAsyncUploadManager();
    DestroyObjectInstance(texture);
    Forget(texture);
    CreateAsyncUploadManager();
    ASSERT_NE(GetAsyncUploadManager(), nullptr);
}

// A read the file cannot hold fails in its turn without taking ring bytes: the request behind it is
// read at once, into bytes the failed one never held, and the uploads keep their order and bytes.
TEST_F(AsyncUploadManagerTest, AFailedReadKeepsTheEarlierRequestsBytesUntilItIsUploaded)
{
    UploadTestResource file("quelt-upload-fail-order", 3 * kUploadTestMiB);
    ConsoleCapture console;
    const AsyncUploadHandle first = m_Manager.QueueRequest(MakeRequest(file, 81, 512, 512)); // 1 MiB at 0
    // 2 MiB from 2.5 MiB of a 3 MiB file: a short read.
    const AsyncUploadHandle failed = m_Manager.QueueRequest(MakeRequest(file, 82, 512, 1024, 4, 5 * kUploadTestMiB / 2));
    // 1.5 MiB, which fits in the 4 MiB ring only beside the first request's bytes.
    const AsyncUploadHandle next = m_Manager.QueueRequest(MakeRequest(file, 83, 512, 768, 4, kUploadTestMiB));
    Pass(0);
    EXPECT_EQ(m_Manager.GetReadsIssued(), 3u);
    WaitForReads(3);
    RunUntilDone({first, failed, next});
    ASSERT_EQ(UploadedIDs(), (std::vector<TextureID> {81, 83}));
    EXPECT_EQ(m_Device.uploads[0].bytes, std::vector<uint8_t>(file.Bytes().begin(), file.Bytes().begin() + kUploadTestMiB));
    EXPECT_EQ(m_Device.uploads[1].bytes,
        std::vector<uint8_t>(file.Bytes().begin() + kUploadTestMiB, file.Bytes().begin() + 5 * kUploadTestMiB / 2));
    ExpectIdle();
}

// Array kinds take a decrunched payload as decrunched blocks, one decrunched face per element, in
// the decrunched format; bytes that do not cover the elements the device reads are never sent.
TEST_F(AsyncUploadManagerTest, ArrayUploadsTakeTheDecrunchedBlocksAndNeverReadPastTheirBytes)
{
    std::vector<uint8_t> payload(size_t(CrunchContainerSize(kCrunchKitDXT1, 8, 8, 1, 6)));
    std::vector<uint8_t> blocks(payload.size() - kCrunchContainerHeaderSize);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 13 + 5);
    WriteCrunchContainer(kCrunchKitDXT1, 8, 8, 1, 6, blocks.data(), payload.data());
    const uint64_t payloadSize = payload.size();
    UploadTestResource file("quelt-upload-array-crunch", std::move(payload));
    const uint64_t face = ComputeImageByteSize(8, 8, 10);
    ASSERT_EQ(blocks.size(), 6 * face);
    LogCapture log;
    std::vector<AsyncUploadHandle> handles;
    for (const uint32_t dimension : {uint32_t(kTexDim2DArray), uint32_t(kTexDimCubeArray)})
    {
        AsyncUploadRequest* request = MakeRequest(file, 91 + TextureID(handles.size()), 8, 8, 28);
        request->dimension = dimension;
        request->byteSize = payloadSize;
        request->elementSize = face;
        request->depth = 6;
        request->cubemapCount = 1;
        handles.push_back(m_Manager.QueueRequest(request));
    }
    // Eight bytes of a file read as a 2D array of two 8 x 8 DXT1 elements.
    AsyncUploadRequest* shortRequest = MakeRequest(file, 93, 8, 8, 10);
    shortRequest->dimension = kTexDim2DArray;
    shortRequest->byteSize = 8;
    shortRequest->elementSize = face;
    shortRequest->depth = 2;
    handles.push_back(m_Manager.QueueRequest(shortRequest));
    RunUntilDone(handles);
    ASSERT_EQ(m_Device.arrayUploads.size(), 2u);
    // Each decrunched face spans the whole chain of its size; level 0 leads it.
    const uint64_t chain = ComputeMipChainSize(8, 8, 10);
    for (const RecordedArrayUpload& upload : m_Device.arrayUploads)
    {
        EXPECT_EQ(upload.layerSize, chain);
        EXPECT_EQ(upload.layers, 6);
        EXPECT_EQ(upload.format, int32_t(GetGraphicsFormatForTextureFormat(10, 0)));
        ASSERT_EQ(upload.bytes.size(), 6 * chain);
        for (uint64_t element = 0; element < 6; ++element)
            EXPECT_EQ(std::vector<uint8_t>(upload.bytes.begin() + element * chain, upload.bytes.begin() + element * chain + face),
                std::vector<uint8_t>(blocks.begin() + element * face, blocks.begin() + (element + 1) * face))
                << "element " << element;
    }
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_TRUE(log.Contains("AsyncResourceUpload failed."));
    ExpectIdle();
}

// A ring the memory cannot give is not waited for: the request that needs it finishes without an
// upload, with an error, and the requests behind it get a ring of their own size.
TEST_F(AsyncUploadManagerTest, ARequestWhoseRingCannotBeAllocatedFinishesWithAnErrorAndTheOthersGoOn)
{
    UploadTestResource file("quelt-upload-no-ring", 4096);
    LogCapture log;
    const AsyncUploadHandle before = m_Manager.QueueRequest(MakeRequest(file, 101, 4, 4));
    AsyncUploadRequest* huge = MakeRequest(file, 102, 4, 4);
    huge->name.assign("hugeTexture");
    huge->needsScaledCopy = 1;
    huge->scaledImage.format = 4;
    huge->scaledImage.imageCount = 1;
    huge->scaledImage.byteSize = uint64_t(1) << 62;
    const AsyncUploadHandle hugeHandle = m_Manager.QueueRequest(huge);
    const AsyncUploadHandle after = m_Manager.QueueRequest(MakeRequest(file, 103, 4, 4));
    RunUntilDone({before, hugeHandle, after});
    EXPECT_TRUE(hugeHandle.IsDone());
    EXPECT_TRUE(after.IsDone());
    EXPECT_EQ(UploadedIDs(), (std::vector<TextureID> {101, 103}));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_TRUE(log.Contains("hugeTexture"));
    ExpectIdle();
}

// Everything an upload sends goes to the device the pass runs with: on the graphics worker that is
// the real device, while the thread's or the main device is the client that only the main thread
// may record into.
TEST_F(AsyncUploadManagerTest, TheSamplerSettingsGoToTheDeviceThePassRunsWith)
{
    UploadTestResource file("quelt-upload-pass-device", 4096);
    TextureRecordingDevice passDevice;
    std::vector<AsyncUploadHandle> handles;
    handles.push_back(m_Manager.QueueRequest(MakeRequest(file, 111, 4, 4)));
    AsyncUploadRequest* array = MakeRequest(file, 112, 4, 4);
    array->dimension = kTexDim2DArray;
    array->elementSize = array->byteSize / 2;
    array->depth = 2;
    handles.push_back(m_Manager.QueueRequest(array));
    for (int32_t round = 0; round < 100000 && !(handles[0].IsDone() && handles[1].IsDone()); ++round)
    {
        m_Manager.ProcessUploads(passDevice, 2, 4, 0);
        m_Manager.WaitForOldestRead();
    }
    m_Manager.ProcessUploads(passDevice, 2, 4, 0);
    EXPECT_EQ(passDevice.uploads.size(), 1u);
    EXPECT_EQ(passDevice.arrayUploads.size(), 1u);
    ASSERT_EQ(passDevice.samplers.size(), 2u);
    EXPECT_EQ(passDevice.samplers[0].texture, 111u);
    EXPECT_EQ(passDevice.samplers[1].texture, 112u);
    EXPECT_TRUE(m_Device.samplers.empty());
    EXPECT_TRUE(m_Device.uploads.empty());
    ExpectIdle();
}

TEST(UploadRingBufferTest, BlocksWrapToTheStartAndTheReaderFollows)
{
    UploadRingBuffer ring(64, kMemTempAlloc);
    ASSERT_TRUE(ring.IsValid());
    uint8_t* const base = ring.Allocate(24);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(ring.Allocate(24), base + 24);
    EXPECT_EQ(ring.Allocate(24), nullptr) << "16 bytes at the end and none before the reader";
    ring.Release(24);
    EXPECT_EQ(ring.Allocate(24), base) << "the block goes to the start, up to the reader";
    EXPECT_EQ(ring.Allocate(1), nullptr) << "the writer has caught up with the reader";
    ring.Release(24); // the second block: the reader reaches the wrap point
    EXPECT_EQ(ring.GetReadPosition(), 48u);
    ring.Release(24); // the wrapped block: the reader wraps too
    EXPECT_EQ(ring.GetReadPosition(), 24u);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.Allocate(64), base) << "an empty ring hands out its whole length";
    EXPECT_EQ(NextPowerOfTwo64(0x80000001), uint64_t(0x100000000)) << "sizes past 2 GiB keep 64 bits";
}

// The seams installed at runtime initialisation reach the process's manager: the frame's upload
// step, the loading ticket of a texture whose upload is pending, and the bundle unloading's notice
// that a file closes.
TEST_F(AsyncUploadManagerTest, TheInstalledSeamsDriveTheProcesssManager)
{
    UploadTestResource file("quelt-upload-seams", 4096);
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(16, 16, 4, 0, 1, -1, 0));
    texture->ReleasePixelDataAndDeviceTextures();
    texture->SetIsReadable(false);
    StreamingInfo& stream = texture->GetStreamDataForWrite();
    stream.size = 1024;
    stream.path.assign(file.Path().c_str());
    texture->ApplyLoadedStateThreaded();

    const TextureUploadServices* uploads = GetTextureUploadServices();
    ASSERT_NE(uploads, nullptr);
    TextureUploadTicket ticket;
    ASSERT_TRUE(uploads->m_GetPendingUpload(*texture, ticket));
    EXPECT_FALSE(uploads->m_IsUploadFinished(ticket));
    const AssetBundleUnloadServices* unloading = GetAssetBundleUnloadServices();
    ASSERT_NE(unloading, nullptr);
    ASSERT_NE(unloading->m_NotifyFileClosing, nullptr);

    GetFrameRenderingServices().ProcessAsyncUploads(); // the ring is made and the read starts
    EXPECT_EQ(manager.GetReadsIssued(), 1u);
    LogCapture log;
    unloading->m_NotifyFileClosing(file.Path().c_str());
    EXPECT_EQ(log.Messages().size(), 1u);
    for (int32_t frame = 0; frame < 1000 && !uploads->m_IsUploadFinished(ticket); ++frame)
    {
        GetFrameRenderingServices().ProcessAsyncUploads();
        manager.WaitForOldestRead();
    }
    EXPECT_TRUE(uploads->m_IsUploadFinished(ticket));
    EXPECT_FALSE(uploads->m_GetPendingUpload(*texture, ticket));
    EXPECT_EQ(UploadedIDs(), std::vector<TextureID> {texture->GetFirstTextureID()});
    GetFrameRenderingServices().ProcessAsyncUploads(); // the idle point
    EXPECT_EQ(manager.GetRingBufferSize(), 0u);
    unloading->m_NotifyFileClosing(file.Path().c_str());
    EXPECT_EQ(log.Messages().size(), 1u);
}

// A streamed texture names its file in the file system's native form, so closing the file (by
// that name or by the one the texture was stored with) finds the read in flight.
TEST_F(AsyncUploadManagerTest, ClosingTheFileOfAStreamedTextureWithARelativePathIsRefusedWhileItIsRead)
{
    UploadTestResource file("quelt-upload-relative", 4096);
    const std::string folder = file.Path().substr(0, file.Path().rfind('/'));
    const std::string relative = file.Path().substr(folder.size() + 1);
    core::string previous;
    ASSERT_TRUE(SetLocalCurrentDirectory(folder.c_str(), previous));
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(16, 16, 4, 0, 1, -1, 0));
    texture->ReleasePixelDataAndDeviceTextures();
    texture->SetIsReadable(false);
    StreamingInfo& stream = texture->GetStreamDataForWrite();
    stream.size = 1024;
    stream.path.assign(relative.c_str());
    texture->ApplyLoadedStateThreaded();
    const AsyncUploadHandle handle = texture->GetPendingUpload();
    GetFrameRenderingServices().ProcessAsyncUploads(); // the read starts
    const AssetBundleUnloadServices* unloading = GetAssetBundleUnloadServices();
    ASSERT_NE(unloading, nullptr);
    LogCapture log;
    for (const std::string& name : {file.Path(), relative})
        unloading->m_NotifyFileClosing(name.c_str());
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_NE(log.Messages()[0].find(file.Path()), std::string::npos) << log.Messages()[0];
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    for (int32_t frame = 0; frame < 1000 && !handle.IsDone(); ++frame)
    {
        GetFrameRenderingServices().ProcessAsyncUploads();
        manager.WaitForOldestRead();
    }
    GetFrameRenderingServices().ProcessAsyncUploads();
    SetLocalCurrentDirectory(previous.c_str(), previous);
    EXPECT_TRUE(handle.IsDone());
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].bytes, std::vector<uint8_t>(file.Bytes().begin(), file.Bytes().begin() + 1024));
}
