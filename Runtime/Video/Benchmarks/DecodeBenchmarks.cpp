// VP8 decoding of a 1080p30 clip through the WebM decoder against libvpx driven directly over the
// same packets and against vpxdec (one thread, no output) on the same file, one thread each.
#include <benchmark/benchmark.h>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Decoding/VideoMediaInfo.h"
#include "Runtime/Video/Decoding/WebM/WebMMediaDecoder.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"

namespace
{
constexpr int kClipFrames = 30;

// Encodes the clip once and keeps it in two forms, the packets in memory and the file on disk, so
// the three benchmarks decode the same stream.
struct Clip1080
{
    Clip1080()
    {
        WebMFixtureOptions options;
        options.width = 1920;
        options.height = 1080;
        options.frameCount = kClipFrames;
        options.clusterFrames = 30;
        fixture = WriteWebMFixture(options);
        // mkstemp writes the chosen name over the X characters, so this must be a writable array.
        // It also creates the file; the descriptor is closed because the stream below reopens the
        // file by name.
        char name[] = "/tmp/quelt-video-bench-XXXXXX";
        const int descriptor = mkstemp(name);
        if (descriptor >= 0)
            close(descriptor);
        path = name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a decoder can open the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(fixture.file.data()),
            static_cast<std::streamsize>(fixture.file.size()));
    }
    ~Clip1080() { std::remove(path.c_str()); }
    WebMFixture fixture;
    std::string path;
};

Clip1080& GetClip()
{
    // The static object lives until the program exits, and its destructor then removes the scratch
    // file.
    static Clip1080 clip;
    return clip;
}

void BM_WebMDecodePlanes1080p(benchmark::State& state)
{
    Clip1080& clip = GetClip();
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    WebMMediaDecoder decoder;
    if (!decoder.Open(core::string(clip.path.c_str()), 'r', nullptr))
    {
        state.SkipWithError("the clip did not open");
        return;
    }
    // The planes are allocated once, before the timed loop: luma at full size, chroma at half the
    // width and height.
    std::vector<uint8_t> y(1920 * 1080), u(960 * 540), v(960 * 540);
    VideoImage yImage{1920, 1080, 1920, y.data()};
    VideoImage uImage{960, 540, 960, u.data()};
    VideoImage vImage{960, 540, 960, v.data()};
    for (auto _ : state)
    {
        // Each pass needs the clip from its start, so the rewind is part of the measured time.
        decoder.Rewind();
        VideoFrameInfo frame;
        int frames = 0;
        while (decoder.DecodeNextFramePlanes(yImage, uImage, vImage, frame))
            ++frames;
        // A decoder that stopped early would look fast, so a short count is reported as an error.
        if (frames != kClipFrames)
            state.SkipWithError("the clip decoded short");
    }
    // Items are frames, 30 per iteration, so the reported rate is frames per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kClipFrames);
}

void BM_LibvpxDirect1080p(benchmark::State& state)
{
    Clip1080& clip = GetClip();
    for (auto _ : state)
    {
        vpx_codec_ctx_t codec;
        // The fields are threads, width and height: one thread, as in the other benchmarks.
        vpx_codec_dec_cfg_t config = {1, 1920, 1080};
        // The codec is set up and destroyed within each iteration, so that cost is timed too.
        vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), &config, 0);
        for (const auto& packet : clip.fixture.frames)
        {
            vpx_codec_decode(&codec, packet.data(), static_cast<unsigned>(packet.size()), nullptr, 0);
            // The iterator must start at null after each decode call to fetch that packet's frame.
            // The image stays in the codec's memory; nothing is copied out here.
            vpx_codec_iter_t iterator = nullptr;
            benchmark::DoNotOptimize(vpx_codec_get_frame(&codec, &iterator));
        }
        vpx_codec_destroy(&codec);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kClipFrames);
}

// The whole program's run, start-up included, timed by hand.
void BM_Vpxdec1080p(benchmark::State& state)
{
    Clip1080& clip = GetClip();
    const std::string command = "vpxdec --threads=1 --noblit '" + clip.path + "' > /dev/null 2>&1";
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // The shell also returns non-zero when vpxdec is not installed, so the benchmark then
        // reports an error, not a time.
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("vpxdec failed on the clip");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kClipFrames);
}

BENCHMARK(BM_WebMDecodePlanes1080p)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibvpxDirect1080p)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// UseManualTime makes the library take the value given to SetIterationTime; the work happens in a
// child process, whose CPU time this process's own clock would miss.
BENCHMARK(BM_Vpxdec1080p)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Initialising this constant registers the ratios before main runs. The second is registered only
// if the first call returns true.
const bool kDecodeRatios = BenchmarkTimesReporter::RegisterRatio("BM_WebMDecodePlanes1080p", "BM_LibvpxDirect1080p") &&
    BenchmarkTimesReporter::RegisterRatio("BM_WebMDecodePlanes1080p", "BM_Vpxdec1080p");
}
