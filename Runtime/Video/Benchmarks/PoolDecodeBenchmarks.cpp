// VP8 decoding of a 1080p30 clip on the decode thread pool: four playbacks, each its own WebM
// decoder and memory output, decoded by four "QueltVideo" workers while the main thread releases
// their oldest frames and updates the pool as a presenting player would, against vpxdec decoding
// one copy on one thread.
// Four clips on four threads in the time vpxdec takes for one is a ratio of 1 per thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Decoding/WebM/WebMMediaDecoder.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"
#include "Runtime/Video/Output/VideoMediaOutputPlayback.h"
#include "Runtime/Video/Threads/VideoDecodePlayback.h"
#include "Runtime/Video/Threads/VideoDecodeThreadPool.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

namespace
{
constexpr int kPoolClipFrames = 30;
constexpr int kPoolPlaybacks = 4;

std::string WritePoolClip()
{
    WebMFixtureOptions options;
    options.width = 1920;
    options.height = 1080;
    options.frameCount = kPoolClipFrames;
    options.clusterFrames = 30;
    const WebMFixture fixture = WriteWebMFixture(options);
    char name[] = "/tmp/quelt-video-pool-bench-XXXXXX";
    const int descriptor = mkstemp(name);
    if (descriptor >= 0)
        close(descriptor);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(fixture.file.data()),
        static_cast<std::streamsize>(fixture.file.size()));
    return name;
}

const std::string& GetPoolClip()
{
    static const std::string path = WritePoolClip();
    return path;
}

// A playback reduced to what the pool and the output need: decode until the clip's frames are all
// in, and let the main thread release them.
class BenchmarkPlayback final : public VideoDecodePlayback, public VideoMediaOutputPlayback
{
public:
    explicit BenchmarkPlayback(WebMMediaDecoder& decoder) : m_Decoder(decoder), m_Output(decoder, true, kVideoMediaOutputPoolSize) {}
    ~BenchmarkPlayback() = default;

    void Restart()
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_Decoder.Rewind();
        m_Output.ClearFrames();
        m_Decoded = 0;
        m_Playing = true;
    }
    bool IsDone() const { return !m_Playing.load(); }
    void ReleaseOldest()
    {
        double time = 0.0;
        if (m_Output.GetOldestReadyFrameTime(time))
            m_Output.ReleaseFramesThrough(*this, time, 1.0e9);
    }

    bool IsOpened() const override { return true; }
    bool IsPlaying() const override { return m_Playing.load(); }
    bool HasPendingSeek() const override { return false; }
    bool IsRewindRequested() const override { return false; }
    bool CanAcceptFrame() const override { return m_Output.CanAcceptFrame(); }
    size_t GetReadyFrameCount() const override { return m_Output.GetReadyFrameCount(); }
    double GetFrameRate() const override { return 30.0; }
    std::recursive_mutex& GetMutex() override { return m_Mutex; }
    void RunPendingSeek() override {}
    void RunRewind() override {}
    bool DecodeStep() override
    {
        int64_t frame = 0;
        if (!m_Output.DecodeIntoFreeFrame(*this, frame))
            return false;
        if (++m_Decoded >= kPoolClipFrames)
            m_Playing = false;
        return true;
    }
    void Update() override {}
    bool CanStep() const override { return false; }
    void StepForward() override {}
    void Stop() override { m_Playing = false; }
    void RequestDestroy() override {}
    void CloseForDestruction() override {}
    void Destroy() override {}

    bool GetLooping() const override { return false; }
    double GetLength() const override { return kPoolClipFrames / 30.0; }
    int64_t GetFrameCount() const override { return kPoolClipFrames; }
    double GetPlaybackSpeed() const override { return 1.0; }
    uint16_t GetAudioTrackCount() const override { return 0; }
    bool IsAudioTrackEnabled(uint16_t) const override { return false; }
    void SeekToTimeKeepClock(double) override {}

private:
    WebMMediaDecoder& m_Decoder;
    VideoMediaMemoryOutput m_Output;
    std::recursive_mutex m_Mutex;
    std::atomic<int> m_Decoded {0};
    std::atomic<bool> m_Playing {false};
};

void BM_PoolDecodePlanes1080pFourThreads(benchmark::State& state)
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    const std::string& path = GetPoolClip();
    std::vector<std::unique_ptr<WebMMediaDecoder>> decoders;
    std::vector<std::unique_ptr<BenchmarkPlayback>> playbacks;
    for (int i = 0; i < kPoolPlaybacks; ++i)
    {
        decoders.push_back(std::make_unique<WebMMediaDecoder>());
        if (!decoders.back()->Open(core::string(path.c_str()), 'r', nullptr))
        {
            state.SkipWithError("the clip did not open");
            return;
        }
        playbacks.push_back(std::make_unique<BenchmarkPlayback>(*decoders.back()));
    }
    BackgroundWorker background;
    {
        // The built-in hooks: four threads.
        VideoDecodeThreadPool pool(background);
        for (auto& playback : playbacks)
            pool.AddPlayback(playback.get());
        for (auto _ : state)
        {
            for (auto& playback : playbacks)
                playback->Restart();
            bool done = false;
            while (!done)
            {
                // The main thread's per-frame pool update, which wakes workers gone idle between runs.
                pool.Update();
                done = true;
                for (auto& playback : playbacks)
                {
                    playback->ReleaseOldest();
                    done = done && playback->IsDone();
                }
            }
        }
        state.counters["threads"] = double(pool.GetThreadCount());
        for (auto& playback : playbacks)
            playback->Stop();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoolClipFrames * kPoolPlaybacks);
}

// vpxdec over one copy of the same clip, one thread, no output; start-up included, timed by hand.
void BM_VpxdecPerThread1080p(benchmark::State& state)
{
    const std::string command = "vpxdec --threads=1 --noblit '" + GetPoolClip() + "' > /dev/null 2>&1";
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("vpxdec failed on the clip");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoolClipFrames);
}

BENCHMARK(BM_PoolDecodePlanes1080pFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VpxdecPerThread1080p)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

const bool kPoolDecodeRatio = BenchmarkTimesReporter::RegisterRatio("BM_PoolDecodePlanes1080pFourThreads", "BM_VpxdecPerThread1080p");
} // namespace
