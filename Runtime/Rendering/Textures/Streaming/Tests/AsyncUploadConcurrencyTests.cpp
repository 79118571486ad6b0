// Streamed loads of 200 textures through the upload manager with every thread it meets at once: a
// loading thread queues them as the loader's AfterRead does, the reader thread reads, the job
// workers decrunch and convert, and the main thread (which owns the device) runs the passes while
// it destroys some textures and waits for others.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Rendering/Textures/Compression/CrunchContainer.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kConcurrentTextureCount = 200;

// Plain RGBA32 with mips, crunched DXT1 with mips (a decrunch job) and a 6 x 6 DXT1 the device
// takes only as device-sized copies (a conversion job).
enum ConcurrentUploadKind
{
    kConcurrentPlain,
    kConcurrentCrunched,
    kConcurrentConverted,
};

struct ConcurrentStreamedTexture
{
    ConcurrentUploadKind kind = kConcurrentPlain;
    uint64_t offset = 0;
    uint64_t size = 0;
    Texture2D* texture = nullptr;
    TextureID id = 0;
    bool destroyed = false;
    size_t uploadsWhenDestroyed = 0;
};

// The file system and the file reader the streamed loads need: made for the test when the runner
// has none, and destroyed with the scope however the test ends.
class StreamingServicesScope
{
public:
    StreamingServicesScope() : m_OwnFileSystem(GetFileSystem() == nullptr), m_OwnReader(GetAsyncReadManager() == nullptr)
    {
        if (m_OwnFileSystem)
            CreateFileSystem();
        if (m_OwnReader)
            CreateAsyncReadManager();
    }
    ~StreamingServicesScope()
    {
        if (m_OwnReader)
            DestroyAsyncReadManager();
        if (m_OwnFileSystem)
            DestroyFileSystem();
    }
    StreamingServicesScope(const StreamingServicesScope&) = delete;
    StreamingServicesScope& operator=(const StreamingServicesScope&) = delete;

private:
    const bool m_OwnFileSystem;
    const bool m_OwnReader;
};

class AsyncUploadConcurrency : public TextureTestBase
{
protected:
    void WriteResourceFile(std::vector<ConcurrentStreamedTexture>& textures)
    {
        std::vector<uint8_t> bytes(32, 0xEE);
        for (int32_t index = 0; index < kConcurrentTextureCount; ++index)
        {
            ConcurrentStreamedTexture& entry = textures[size_t(index)];
            entry.kind = ConcurrentUploadKind(index % 3);
            entry.offset = bytes.size();
            std::vector<uint8_t> payload;
            if (entry.kind == kConcurrentCrunched)
            {
                payload.resize(size_t(CrunchContainerSize(kCrunchKitDXT1, 16, 16, 5, 1)));
                std::vector<uint8_t> blocks(payload.size() - kCrunchContainerHeaderSize);
                for (size_t i = 0; i < blocks.size(); ++i)
                    blocks[i] = uint8_t(i * 5 + size_t(index));
                WriteCrunchContainer(kCrunchKitDXT1, 16, 16, 5, 1, blocks.data(), payload.data());
            }
            else
            {
                payload.resize(entry.kind == kConcurrentPlain ? size_t(ComputeMipChainSize(16, 16, 4))
                                                              : size_t(ComputeImageByteSize(6, 6, 10)));
                for (size_t i = 0; i < payload.size(); ++i)
                    payload[i] = uint8_t(i * 11 + size_t(index) * 3);
            }
            entry.size = payload.size();
            bytes.insert(bytes.end(), payload.begin(), payload.end());
        }
        m_File = bytes;
        const char* folder = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
        m_Path = std::string(folder) + "/quelt-upload-concurrency-" + std::to_string(getpid()) + ".resS";
        FILE* file = std::fopen(m_Path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    Texture2D* MakeStreamedTexture(const ConcurrentStreamedTexture& entry, int32_t index)
    {
        Texture2D* texture = MakeTexture2D();
        texture->SetName(("concurrent" + std::to_string(index)).c_str());
        const bool mips = entry.kind != kConcurrentConverted;
        const int32_t side = entry.kind == kConcurrentConverted ? 6 : 16;
        int32_t format = 10;
        if (entry.kind != kConcurrentConverted)
            format = entry.kind == kConcurrentPlain ? 4 : 28;
        EXPECT_TRUE(texture->CreatePixelStorage(side, side, format, mips ? uint32_t(kTexCreateMipMaps) : 0u, 1, -1, 0));
        texture->ReleasePixelDataAndDeviceTextures();
        texture->SetIsReadable(false);
        StreamingInfo& stream = texture->GetStreamDataForWrite();
        stream.offset = uint32_t(entry.offset);
        stream.size = uint32_t(entry.size);
        stream.path.assign(m_Path.c_str());
        return texture;
    }

    // The resource file written and a streamed texture made over each of its payloads.
    std::vector<ConcurrentStreamedTexture> MakeStreamedTextures()
    {
        std::vector<ConcurrentStreamedTexture> textures(kConcurrentTextureCount);
        WriteResourceFile(textures);
        for (int32_t index = 0; index < kConcurrentTextureCount; ++index)
        {
            textures[size_t(index)].texture = MakeStreamedTexture(textures[size_t(index)], index);
            textures[size_t(index)].id = textures[size_t(index)].texture->GetFirstTextureID();
        }
        return textures;
    }

    // The loading thread: queues every texture's streamed upload as the loader's AfterRead does,
    // counting in `queued` the textures handed over.
    static std::thread StartLoader(std::vector<ConcurrentStreamedTexture>& textures, std::atomic<int32_t>& queued)
    {
        return std::thread([&textures, &queued] {
            for (ConcurrentStreamedTexture& entry : textures)
            {
                entry.texture->ApplyLoadedStateThreaded();
                queued.fetch_add(1, std::memory_order_release);
            }
        });
    }

    size_t CountUploads(TextureID id) const
    {
        size_t count = 0;
        for (const RecordedUpload& upload : m_Device.uploads)
            count += upload.texture == id ? 1 : 0;
        return count;
    }

    std::vector<uint8_t> m_File;
    std::string m_Path;
};

// The threaded device as the textures meet it: every pass runs on the thread that owns the device,
// and a texture's wait on its upload only watches the request finish there.
class WorkerOwnedUploadDevice : public TextureRecordingDevice
{
public:
    void WaitForAsyncUpload(int32_t, AsyncUploadRequest* upload, int32_t sequenceNumber, int32_t) override
    {
        while (!AsyncUploadManager::IsUploadDone({upload, uint32_t(sequenceNumber)}))
            std::this_thread::yield();
    }
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t passThrough) override
    {
        const std::lock_guard<std::mutex> lock(m_UploadsMutex);
        TextureRecordingDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
            uploadFlags, passThrough);
    }
    // Both threads delete textures: the device thread the staging copies of a conversion, the main
    // thread the textures it destroys.
    void DeleteTexture(TextureID texture) override
    {
        const std::lock_guard<std::mutex> lock(m_UploadsMutex);
        TextureRecordingDevice::DeleteTexture(texture);
    }
    size_t CountUploadsOf(TextureID id)
    {
        const std::lock_guard<std::mutex> lock(m_UploadsMutex);
        size_t count = 0;
        for (const RecordedUpload& upload : uploads)
            count += upload.texture == id ? 1 : 0;
        return count;
    }

private:
    std::mutex m_UploadsMutex;
};
} // namespace

TEST_F(AsyncUploadConcurrency, StreamedLoadsWithJobsWhileTexturesAreDestroyedAndWaitedFor)
{
    const StreamingServicesScope services;
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    for (const int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        const bool ownQueue = workers != 0 && !IsJobQueueCreated();
        if (ownQueue)
            CreateJobQueue("AsyncUploadConcurrencyJobs", "AsyncUploadConcurrencyWorker", workers);
        if (workers == 0 && IsJobQueueCreated())
            continue; // the runner's own queue: the inline row cannot run here
        m_Device.uploads.clear();
        std::vector<ConcurrentStreamedTexture> textures = MakeStreamedTextures();
        LogCapture log;
        std::atomic<int32_t> queued {0};
        std::thread loader = StartLoader(textures, queued);
        int32_t handled = 0;
        for (int32_t round = 0; round < 200000 && (handled < kConcurrentTextureCount || manager.GetRequestsQueued() != 0);
             ++round)
        {
            manager.ProcessUploads(m_Device, 2, 1, 0);
            const int32_t ready = queued.load(std::memory_order_acquire);
            for (; handled < ready; ++handled)
            {
                ConcurrentStreamedTexture& entry = textures[size_t(handled)];
                if (handled % 5 == 0)
                {
                    Forget(entry.texture);
                    DestroyObjectInstance(entry.texture);
                    entry.texture = nullptr;
                    entry.destroyed = true;
                    entry.uploadsWhenDestroyed = CountUploads(entry.id);
                }
                else if (handled % 5 == 1)
                {
                    entry.texture->ApplyLoadedState(0);
                    EXPECT_TRUE(entry.texture->GetPendingUpload().IsDone()) << handled;
                }
            }
            manager.WaitForOldestRead();
        }
        loader.join();
        EXPECT_EQ(manager.GetRequestsQueued(), 0u);
        EXPECT_TRUE(log.Empty()) << log.Messages().front();
        for (size_t index = 0; index < textures.size(); ++index)
        {
            SCOPED_TRACE(index);
            const ConcurrentStreamedTexture& entry = textures[index];
            if (entry.destroyed)
            {
                EXPECT_EQ(CountUploads(entry.id), entry.uploadsWhenDestroyed) << "an upload after the id was freed";
                continue;
            }
            EXPECT_TRUE(entry.texture->GetPendingUpload().IsDone());
            ASSERT_GE(CountUploads(entry.id), 1u);
            if (entry.kind == kConcurrentPlain)
            {
                for (const RecordedUpload& upload : m_Device.uploads)
                    if (upload.texture == entry.id)
                    {
                        EXPECT_EQ(upload.bytes, std::vector<uint8_t>(m_File.begin() + long(entry.offset),
                                                    m_File.begin() + long(entry.offset + entry.size)));
                        break;
                    }
            }
        }
        for (ConcurrentStreamedTexture& entry : textures)
            if (entry.texture != nullptr)
            {
                Forget(entry.texture);
                DestroyObjectInstance(entry.texture);
            }
        std::remove(m_Path.c_str());
        if (ownQueue)
            DestroyJobQueue();
    }
}

// A texture destroyed while its read is under way waits for the upload on the device's thread; once
// that finishes, the record goes back to the pool and the loading thread may already be filling it
// for another texture, so the wait must not read anything of the record but what the handle holds.
TEST_F(AsyncUploadConcurrency, TexturesDestroyedWhileTheDeviceThreadFinishesTheirUploadsLeaveReusedRecordsAlone)
{
    const StreamingServicesScope services;
    const bool ownQueue = !IsJobQueueCreated();
    if (ownQueue)
        CreateJobQueue("AsyncUploadReuseJobs", "AsyncUploadReuseWorker", 3);
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    WorkerOwnedUploadDevice device;
    SetGfxDevice(&device);
    SetExecutingGfxDevice(&device);

    std::vector<ConcurrentStreamedTexture> textures = MakeStreamedTextures();
    LogCapture log;
    std::atomic<int32_t> queued {0};
    std::atomic<bool> stopDevice {false};
    std::thread deviceThread([&] {
        while (!stopDevice.load(std::memory_order_acquire))
        {
            manager.ProcessUploads(device, 2, 1, 0);
            manager.WaitForOldestRead();
            std::this_thread::yield();
        }
    });
    std::thread loader = StartLoader(textures, queued);
    // Each texture goes a few queued textures after its own, when its read has often started.
    for (int32_t destroyed = 0; destroyed < kConcurrentTextureCount;)
    {
        const int32_t ready = queued.load(std::memory_order_acquire);
        if (destroyed + 3 > ready && ready < kConcurrentTextureCount)
        {
            std::this_thread::yield();
            continue;
        }
        ConcurrentStreamedTexture& entry = textures[size_t(destroyed++)];
        Forget(entry.texture);
        DestroyObjectInstance(entry.texture);
        entry.texture = nullptr;
        entry.uploadsWhenDestroyed = device.CountUploadsOf(entry.id);
    }
    loader.join();
    while (manager.GetRequestsQueued() != 0)
        std::this_thread::yield();
    stopDevice.store(true, std::memory_order_release);
    deviceThread.join();

    EXPECT_TRUE(log.Empty()) << log.Messages().front();
    for (size_t index = 0; index < textures.size(); ++index)
        EXPECT_EQ(device.CountUploadsOf(textures[index].id), textures[index].uploadsWhenDestroyed)
            << index << ": an upload after the texture was destroyed";
    SetGfxDevice(&m_Device);
    SetExecutingGfxDevice(&m_Device);
    std::remove(m_Path.c_str());
    if (ownQueue)
        DestroyJobQueue();
}
