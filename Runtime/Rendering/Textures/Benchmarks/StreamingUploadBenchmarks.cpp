// Streaming 256 MB of textures (64 RGBA32 1024 x 1024 textures, one level each) from a resource
// file to the GL device on llvmpipe's offscreen context:
//   - through the upload manager as the player does it: the loading step queues every texture, and
//     frames of one pass each (the default quality values: a 2 ms time slice and a 4 MB ring) read,
//     upload and recycle until every texture is on the device;
//   - against the floor: a plain sequential read of the same bytes followed by glTexSubImage2D of
//     each texture into storage made once, on the same context.
// Both finish with glFinish. The manager's run also reports its longest frame against the slice
// and its longest one-upload frame (a frame's work stays within the slice plus one upload), and the
// allocation calls the main thread made per frame once the first iteration has warmed the pools,
// apart for frames that finished an upload (the device makes its texture record anew: the manager
// deletes the device texture before each upload) and frames that only collected and started reads
// (the ring is made when a burst of requests starts and freed when it ends).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Benchmarks/TextureBenchmarkDevices.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
constexpr int32_t kStreamSide = 1024;
constexpr int32_t kStreamTextureCount = 64;
constexpr size_t kStreamTextureBytes = size_t(kStreamSide) * kStreamSide * 4;
constexpr int32_t kStreamSliceMilliseconds = 2;
constexpr int32_t kStreamRingMegabytes = 4;

// The resource file, written once for the program and removed at its end.
struct StreamBenchmarkFile
{
    StreamBenchmarkFile()
    {
        const char* folder = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
        path = std::string(folder) + "/quelt-streaming-benchmark-" + std::to_string(getpid()) + ".resS";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return;
        std::vector<uint8_t> bytes(kStreamTextureBytes);
        for (int32_t index = 0; index < kStreamTextureCount && written; ++index)
        {
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 31 + size_t(index) * 7 + (i >> 12));
            written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        }
        written = std::fclose(file) == 0 && written;
    }
    ~StreamBenchmarkFile() { std::remove(path.c_str()); }
    std::string path;
    bool written = true;
};

StreamBenchmarkFile& BenchmarkFile()
{
    static StreamBenchmarkFile file;
    return file;
}

void BM_StreamTexturesThroughUploadManager(benchmark::State& state)
{
    GfxDeviceGLES* device = GetUploadBenchmarkGLDevice();
    StreamBenchmarkFile& file = BenchmarkFile();
    if (device == nullptr || !file.written || GetAsyncUploadManager() == nullptr)
    {
        state.SkipWithError("no GL device, resource file or upload manager");
        return;
    }
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    if (GetAsyncReadManager() == nullptr)
        CreateAsyncReadManager();
    SetGfxDevice(device);
    SetExecutingGfxDevice(device);
    std::vector<Texture2D*> textures;
    for (int32_t index = 0; index < kStreamTextureCount; ++index)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        texture->CreatePixelStorage(kStreamSide, kStreamSide, 4, 0, 1, -1, 0);
        texture->ReleasePixelDataAndDeviceTextures();
        texture->SetIsReadable(false);
        StreamingInfo& stream = texture->GetStreamDataForWrite();
        stream.offset = uint32_t(size_t(index) * kStreamTextureBytes);
        stream.size = uint32_t(kStreamTextureBytes);
        stream.path.assign(file.path.c_str());
        textures.push_back(texture);
    }
    GLApiWrapper& gl = device->GetApi();
    using Clock = std::chrono::steady_clock;
    double longestFrame = 0.0;
    double longestOneUploadFrame = 0.0;
    // Frames that finished an upload and frames that only collected and started reads.
    uint64_t uploadFrames = 0;
    uint64_t uploadFrameAllocations = 0;
    uint64_t readFrames = 0;
    uint64_t readFrameAllocations = 0;
    bool warm = false;
    for (auto _ : state)
    {
        for (Texture2D* texture : textures)
            texture->ApplyLoadedStateThreaded();
        size_t done = 0;
        while (done < textures.size())
        {
            size_t before = 0;
            for (const Texture2D* texture : textures)
                before += texture->GetPendingUpload().IsDone() ? 1 : 0;
            const uint64_t allocations = GetThreadAllocationCount();
            const Clock::time_point start = Clock::now();
            device->ProcessAsyncUploads(kStreamSliceMilliseconds, kStreamRingMegabytes, false);
            const double frame = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const uint64_t frameAllocations = GetThreadAllocationCount() - allocations;
            done = 0;
            for (const Texture2D* texture : textures)
                done += texture->GetPendingUpload().IsDone() ? 1 : 0;
            if (warm && done != before)
            {
                uploadFrameAllocations += frameAllocations;
                ++uploadFrames;
            }
            else if (warm)
            {
                readFrameAllocations += frameAllocations;
                ++readFrames;
            }
            longestFrame = std::max(longestFrame, frame);
            if (done - before == 1)
                longestOneUploadFrame = std::max(longestOneUploadFrame, frame);
            GetAsyncUploadManager()->WaitForOldestRead();
        }
        device->ProcessAsyncUploads(kStreamSliceMilliseconds, kStreamRingMegabytes, false); // the idle point
        gl.glFinish();
        warm = true;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamTextureBytes) * kStreamTextureCount);
    state.counters["frame_ms_max"] = longestFrame;
    state.counters["slice_ms"] = kStreamSliceMilliseconds;
    state.counters["one_upload_frame_ms_max"] = longestOneUploadFrame;
    state.counters["allocs_per_upload_frame"] = uploadFrames != 0 ? double(uploadFrameAllocations) / double(uploadFrames) : 0.0;
    state.counters["allocs_per_read_frame"] = readFrames != 0 ? double(readFrameAllocations) / double(readFrames) : 0.0;
    if (longestFrame > kStreamSliceMilliseconds + longestOneUploadFrame)
        std::fprintf(stderr, "streaming: a frame took %.3f ms, over the slice plus one upload (%.3f ms)\n", longestFrame,
            kStreamSliceMilliseconds + longestOneUploadFrame);
    for (Texture2D* texture : textures)
        DestroyObjectInstance(texture);
}

void BM_SequentialReadAndTexSubImage2D(benchmark::State& state)
{
    GfxDeviceGLES* device = GetUploadBenchmarkGLDevice();
    StreamBenchmarkFile& file = BenchmarkFile();
    if (device == nullptr || !file.written)
    {
        state.SkipWithError("no GL device or resource file");
        return;
    }
    GLApiWrapper& gl = device->GetApi();
    std::vector<GLuint> names(kStreamTextureCount, 0);
    gl.glGenTextures(GLsizei(names.size()), names.data());
    for (GLuint name : names)
    {
        gl.glBindTexture(GL_TEXTURE_2D, name);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kStreamSide, kStreamSide);
    }
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> bytes(kStreamTextureBytes);
    for (auto _ : state)
    {
        FILE* stream = std::fopen(file.path.c_str(), "rb");
        if (stream == nullptr)
        {
            state.SkipWithError("the resource file cannot be opened");
            break;
        }
        for (GLuint name : names)
        {
            if (std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size())
                state.SkipWithError("short read");
            gl.glBindTexture(GL_TEXTURE_2D, name);
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kStreamSide, kStreamSide, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        }
        std::fclose(stream);
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamTextureBytes) * kStreamTextureCount);
    gl.glDeleteTextures(GLsizei(names.size()), names.data());
    // The device's own record of the texture binding is not ours to keep.
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

const bool kStreamingRatios =
    BenchmarkTimesReporter::RegisterRatio("BM_StreamTexturesThroughUploadManager", "BM_SequentialReadAndTexSubImage2D");
} // namespace

BENCHMARK(BM_StreamTexturesThroughUploadManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialReadAndTexSubImage2D)->Unit(benchmark::kMillisecond);
