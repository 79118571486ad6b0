// A playback in real time: a 720p30 clip of 10 s played at 1x through the playback, its four decode
// threads and its memory output, presented by a 60 Hz main loop as a player would; reported are the
// frames never shown (aim: 0) and the main thread's engine heap allocations per presented frame
// after the first second (aim: 0). And the audio ring's write and read of a frame's samples against
// memcpy of the same bytes (aim: within 1.5x, at least 1 GB/s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"
#include "Runtime/Video/Output/VideoMediaPresentTarget.h"
#include "Runtime/Video/Playback/VideoAudioSampleRing.h"
#include "Runtime/Video/Playback/VideoMediaPlayback.h"
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

namespace
{
constexpr int kRealTimeFrames = 300;

std::string WriteRealTimeClip()
{
    WebMFixtureOptions options;
    options.width = 1280;
    options.height = 720;
    options.frameCount = kRealTimeFrames;
    options.clusterFrames = 30;
    const WebMFixture fixture = WriteWebMFixture(options);
    char name[] = "/tmp/quelt-video-playback-bench-XXXXXX";
    const int descriptor = mkstemp(name);
    if (descriptor >= 0)
        close(descriptor);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(fixture.file.data()),
        static_cast<std::streamsize>(fixture.file.size()));
    return name;
}

// The frames shown, marked in a table made beforehand (no allocation while playing); the planes
// are read where a player's upload would read them.
class CountingPresenter final : public VideoMediaPresentTarget
{
public:
    bool ComposePlanes(const VideoMediaFrame& frame, int32_t) override
    {
        if (frame.frame >= 0 && frame.frame < int64_t(marked.size()) && !marked[size_t(frame.frame)])
        {
            marked[size_t(frame.frame)] = true;
            ++shown;
        }
        checksum += frame.mainImage.data[0];
        return true;
    }
    bool CopyRGBA(const VideoMediaFrame& frame) override { return ComposePlanes(frame, 0); }
    std::vector<bool> marked = std::vector<bool>(kRealTimeFrames, false);
    size_t shown = 0;
    uint64_t checksum = 0;
};

void BM_Playback720p30RealTime(benchmark::State& state)
{
    MemoryManager::InitializeMainThreadAllocators();
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    static const std::string path = WriteRealTimeClip();
    BackgroundWorker background;
    double dropped = 0.0;
    double allocationsPerFrame = 0.0;
    double presentedFrames = 0.0;
    for (auto _ : state)
    {
        VideoDecodeThreadPool pool(background);
        CountingPresenter presenter;
        VideoMediaPlaybackSource source;
        source.path = core::string(path.c_str());
        // The scratch file has no extension: it is opened as a clip's WebM resource is.
        source.mediaKind = 4;
        VideoMediaPlayback* playback = VideoMediaPlayback::Create(pool, source, VideoDecodeThreadPool::kFramePoolSize, &presenter);
        pool.AddPlayback(playback);
        JobFence fence = playback->GetOpenFence();
        SyncFence(fence);
        background.ProcessRequests();
        if (!playback->IsOpened())
        {
            state.SkipWithError("the clip did not open");
            return;
        }
        // Prepared as a player waits for it: half the queue decoded, then the clock starts at 0.
        playback->Play();
        while (!playback->HasBufferedFrames())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        playback->GetClock().SetTime(0.0);
        const auto start = std::chrono::steady_clock::now();
        uint64_t allocationsAtWarmUp = 0;
        size_t shownAtWarmUp = 0;
        int tick = 0;
        while (playback->IsPlaying())
        {
            ++tick;
            pool.Update();
            background.ProcessRequests();
            playback->UpdateFrame(presenter, nullptr);
            if (tick == 60)
            {
                allocationsAtWarmUp = GetThreadAllocationCount();
                shownAtWarmUp = presenter.shown;
            }
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667) * tick);
        }
        const size_t shownAfterWarmUp = presenter.shown - shownAtWarmUp;
        allocationsPerFrame = shownAfterWarmUp != 0 ? double(GetThreadAllocationCount() - allocationsAtWarmUp) / double(shownAfterWarmUp) : 0.0;
        presentedFrames = double(presenter.shown);
        dropped = double(kRealTimeFrames) - presentedFrames;
        pool.DestroyPlayback(playback);
        while (pool.GetDyingPlaybackCount() != 0 || pool.GetRunningWorkerCount() != 0)
        {
            pool.Update();
            background.ProcessRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        background.WaitForAllJobs();
        background.ProcessRequests();
        benchmark::DoNotOptimize(presenter.checksum);
    }
    state.counters["droppedFrames"] = dropped;
    state.counters["presentedFrames"] = presentedFrames;
    state.counters["mainThreadAllocationsPerFrame"] = allocationsPerFrame;
}

// One video frame's worth of stereo 44.1 kHz audio, written and read back through a ring the size
// an audio source gives such a track (512 KiB).
constexpr uint32_t kRingBytes = 1u << 19;
constexpr uint32_t kBlockFrames = 1470;

void BM_AudioRingWriteRead(benchmark::State& state)
{
    std::vector<float> data(kRingBytes / 4);
    VideoAudioSampleRing ring;
    ring.data = data.data();
    ring.capacity = kRingBytes;
    std::vector<float> block(kBlockFrames * 2, 0.5f);
    std::vector<float> out(kBlockFrames * 2);
    const uint64_t allocations = GetThreadAllocationCount();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(WriteVideoAudioSamples(ring, block.data(), uint32_t(block.size()), 2));
        benchmark::DoNotOptimize(ReadVideoAudioSamples(ring, out.data(), uint32_t(out.size()), 2));
        benchmark::ClobberMemory();
    }
    state.counters["allocationsPerWrite"] = double(GetThreadAllocationCount() - allocations) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size() * sizeof(float)) * 2);
}

// The same bytes copied in and out of a buffer of the same size, at the same moving offsets.
void BM_AudioRingMemcpyPeer(benchmark::State& state)
{
    std::vector<float> data(kRingBytes / 4);
    std::vector<float> block(kBlockFrames * 2, 0.5f);
    std::vector<float> out(kBlockFrames * 2);
    const size_t blockBytes = block.size() * sizeof(float);
    size_t offset = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    for (auto _ : state)
    {
        if (offset + blockBytes > kRingBytes)
            offset = 0;
        std::memcpy(bytes + offset, block.data(), blockBytes);
        std::memcpy(out.data(), bytes + offset, blockBytes);
        offset += blockBytes;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blockBytes) * 2);
}

BENCHMARK(BM_Playback720p30RealTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AudioRingWriteRead);
BENCHMARK(BM_AudioRingMemcpyPeer);

const bool kAudioRingRatio = BenchmarkTimesReporter::RegisterRatio("BM_AudioRingWriteRead", "BM_AudioRingMemcpyPeer");
} // namespace
