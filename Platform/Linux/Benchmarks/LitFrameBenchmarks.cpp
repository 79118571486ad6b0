// A frame of the lit sample game at 1280 x 720 on the GL core device, against the scene harness's
// raw GL reference of the same frame ("sample-game-lit"), each a child process on the software
// rasteriser, in processor milliseconds per frame:
// - the player, windowed on DISPLAY (-force-glcore45, its log on its standard output), held on
//   the game's last frame (-sample-hold-frame): the held frames are read from the script's
//   "Player.Update N" lines and the processor time between the first and the last of them from
//   the scheduler's per-thread account (/proc/PID/task/TID/schedstat), so start-up and the quit
//   stay out;
// - the harness drawing its frame again after the one it reads back (--reference-frames), timed
//   by the harness itself.
// Argument 0 times the whole process (the rasteriser's threads in), 1 leaves the rasteriser's
// threads ("llvmpipe-N") out: for the player its main thread, its device worker (which makes the
// GL calls) and its job workers, for the reference its main thread, the only one that calls GL.
// The peer's frame must match the harness's own CPU evaluation and the player's screenshot the
// peer's frame, outside the edge and shadow-band mask, else the row reports an error.
//
// One child run is one iteration; --benchmark_repetitions=N gives the medians the ratios use.
//
// What is not the same on both sides: the player also runs its scripts, logs a line a frame,
// renders its shadow maps (the reference decides shadows by ray tests in its fragment shader) and
// presents to the window, where the reference finishes into an offscreen target.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Linux/Benchmarks/BenchmarkChildProcess.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"

namespace
{
constexpr int kLitFrameWidth = 1280;
constexpr int kLitFrameHeight = 720;
constexpr int kReferenceFrames = 60;
constexpr const char* kHoldLine = "Player holds the frame";
constexpr const char* kUpdateLine = "Player.Update ";
constexpr const char* kQuitLine = "Player quits after ";
constexpr const char* kRasteriserThreadName = "llvmpipe-";
constexpr double kPlayerLimitSeconds = 60.0;
// The screenshot and the peer's frame agree to the lit formula's rounding on two paths.
constexpr const char* kImageTolerance = "2";

struct LitFrameTimes
{
    double processMs = 0.0;
    double withoutRasteriserMs = 0.0;
    double frames = 0.0;
    std::string error;
};

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// QueltImageCompare's verdict on two images outside the mask; empty when they match.
std::string CompareImages(const std::string& a, const std::string& b, const std::string& mask)
{
    const std::string command = std::string(QUELT_LIT_FRAME_IMAGE_COMPARE) + " " + Quoted(a) + " " + Quoted(b) +
                                " --tolerance " + kImageTolerance + " --mask " + Quoted(mask) + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "QueltImageCompare did not start";
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    const int status = pclose(pipe);
    return status == 0 ? std::string() : a + " and " + b + " differ: " + output;
}

// The harness's reference into `folder`: frame.png, reference.png, edges.png and scene.log.
LitFrameTimes RunReference(const std::string& folder)
{
    LitFrameTimes times;
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen ") + QUELT_LIT_FRAME_SCENE_PROGRAM +
                                " --device glcore --size " + std::to_string(kLitFrameWidth) + "x" +
                                std::to_string(kLitFrameHeight) + " --scene sample-game-lit --table " +
                                Quoted(QUELT_LIT_FRAME_TABLE) + " --out " + Quoted(folder) + " --reference-frames " +
                                std::to_string(kReferenceFrames) + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = ReadWholeFile(folder + "/scene.log");
    if (status != 0)
    {
        times.error = "the scene harness failed; its log:\n" + log;
        return times;
    }
    const std::string prefix = "sample-game-lit: " + std::to_string(kReferenceFrames) + " reference frames at ";
    const size_t line = log.find(prefix);
    int width = 0, height = 0;
    double wallMs = 0.0;
    const bool logged = line != std::string::npos &&
                        std::sscanf(log.c_str() + line + prefix.size(), "%dx%d: %lf ms main thread, %lf ms process, %lf ms wall", &width,
                            &height, &times.withoutRasteriserMs, &times.processMs, &wallMs) == 5;
    if (!logged || width != kLitFrameWidth || height != kLitFrameHeight)
    {
        times.error = "the harness logged no timing of its reference frames:\n" + log;
        return times;
    }
    times.frames = kReferenceFrames;
    times.error = CompareImages(folder + "/frame.png", folder + "/reference.png", folder + "/edges.png");
    return times;
}

// The number N of the last complete "Player.Update N ..." line of the output from `from` on; -1
// when there is none.
long LastUpdate(const std::string& output, size_t from)
{
    long last = -1;
    for (size_t at = output.find(kUpdateLine, from); at != std::string::npos; at = output.find(kUpdateLine, at + 1))
    {
        if (output.find('\n', at) == std::string::npos)
            break;
        last = std::strtol(output.c_str() + at + std::strlen(kUpdateLine), nullptr, 10);
    }
    return last;
}

// The player held on the lit game; its screenshot is checked against the reference in `reference`.
LitFrameTimes RunPlayer(const std::string& reference)
{
    LitFrameTimes times;
    BenchmarkScratch scratch;
    if (!scratch.IsValid())
    {
        times.error = "no scratch folder";
        return times;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
    {
        times.error = "the player's window needs an X server: DISPLAY is not set (scripts/with-xserver.sh)";
        return times;
    }
    // A copy of the game, since the screenshot lands in its data folder; the player beside it, a
    // link where the file system allows one.
    const std::string folder = scratch.Folder();
    const std::string player = std::string(QUELT_STARTUP_PLAYER_DEFAULT_DIR) + "/QueltPlayer";
    std::error_code failure;
    std::filesystem::copy(std::string(QUELT_STARTUP_PLAYER_DEFAULT_DIR) + "/QueltPlayer_Data", folder + "/QueltPlayer_Data",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, failure);
    if (!failure && link(player.c_str(), (folder + "/QueltPlayer").c_str()) != 0)
        std::filesystem::copy_file(player, folder + "/QueltPlayer", failure);
    if (failure)
    {
        times.error = "the player could not be copied: " + failure.message();
        return times;
    }
    const std::string program = folder + "/QueltPlayer";
    std::vector<std::string> texts = {program, "-force-glcore45", "-screen-width", std::to_string(kLitFrameWidth), "-screen-height",
        std::to_string(kLitFrameHeight), "-logfile", "-", "-sample-hold-frame"};
    const ChildWithOutput child = StartChildWithOutput(std::move(texts),
        {std::string("DISPLAY=") + display, "LIBGL_ALWAYS_SOFTWARE=1", "PATH=/usr/bin:/bin", "HOME=" + folder + "/home",
            "XDG_CONFIG_HOME=" + folder + "/config", "SDL_AUDIODRIVER=dummy"},
        folder);
    if (child.pid < 0)
    {
        times.error = child.error;
        return times;
    }
    const pid_t pid = child.pid;

    // The readings are taken as each held frame's line arrives: the first held frame's starts the
    // stretch, every later one ends it until the script quits.
    std::string output;
    const bool held = ReadUntil(child.output, output, kHoldLine, kPlayerLimitSeconds);
    const size_t holdAt = output.find(kHoldLine);
    long firstUpdate = -1, lastUpdate = -1;
    long long firstProcess = -1, firstOwn = -1, lastProcess = -1, lastOwn = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPlayerLimitSeconds);
    char buffer[4096];
    while (held && output.find(kQuitLine, holdAt) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        const long update = LastUpdate(output, holdAt);
        if (update > (lastUpdate < 0 ? firstUpdate : lastUpdate))
        {
            const long long process = ReadProcessCpuNanoseconds(pid);
            const long long own = ReadProcessCpuNanoseconds(pid, kRasteriserThreadName);
            if (firstUpdate < 0)
            {
                firstUpdate = update;
                firstProcess = process;
                firstOwn = own;
            }
            else
            {
                lastUpdate = update;
                lastProcess = process;
                lastOwn = own;
            }
        }
        pollfd entry{child.output, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0)
            continue;
        const ssize_t got = read(child.output, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        output.append(buffer, size_t(got));
    }
    const int status = WaitForChild(pid, kPlayerLimitSeconds);
    close(child.output);
    if (!held)
        times.error = "the player never held its frame; its output:\n" + output;
    else if (status != 0)
        times.error = "the player quit with status " + std::to_string(status) + "; its output:\n" + output;
    else if (lastUpdate <= firstUpdate || firstProcess < 0 || firstOwn < 0 || lastProcess < firstProcess || lastOwn < firstOwn)
        times.error = "no held frames were timed";
    if (!times.error.empty())
        return times;
    times.frames = double(lastUpdate - firstUpdate);
    times.processMs = double(lastProcess - firstProcess) * 1e-6 / times.frames;
    times.withoutRasteriserMs = double(lastOwn - firstOwn) * 1e-6 / times.frames;
    times.error = CompareImages(folder + "/QueltPlayer_Data/SampleFrame.png", reference + "/frame.png", reference + "/edges.png");
    return times;
}

void ReportLitFrame(benchmark::State& state, bool player)
{
    const bool withoutRasteriser = state.range(0) == 1;
    double frames = 0.0;
    for (auto _ : state)
    {
        BenchmarkScratch reference;
        if (!reference.IsValid())
        {
            state.SkipWithError("no scratch folder");
            return;
        }
        LitFrameTimes times = RunReference(reference.Folder());
        if (player && times.error.empty())
            times = RunPlayer(reference.Folder());
        if (!times.error.empty())
        {
            state.SkipWithError(times.error.c_str());
            return;
        }
        state.SetIterationTime((withoutRasteriser ? times.withoutRasteriserMs : times.processMs) / 1000.0);
        frames += times.frames;
    }
    state.counters["frames_timed"] = frames / double(state.iterations());
}

void BM_LitSampleGameFramePlayer(benchmark::State& state)
{
    ReportLitFrame(state, true);
}

void BM_LitSampleGameFrameRawGL(benchmark::State& state)
{
    ReportLitFrame(state, false);
}

BENCHMARK(BM_LitSampleGameFramePlayer)
    ->ArgName("without_rasteriser")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LitSampleGameFrameRawGL)
    ->ArgName("without_rasteriser")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

const bool kLitFrameProcessRatio = BenchmarkTimesReporter::RegisterRatio(
    "BM_LitSampleGameFramePlayer/without_rasteriser:0", "BM_LitSampleGameFrameRawGL/without_rasteriser:0");
const bool kLitFrameOwnThreadsRatio = BenchmarkTimesReporter::RegisterRatio(
    "BM_LitSampleGameFramePlayer/without_rasteriser:1", "BM_LitSampleGameFrameRawGL/without_rasteriser:1");
} // namespace
