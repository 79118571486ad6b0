#pragma once
// Test helper: runs the scene harness (QueltGfxScene) as a child process into a fresh scratch
// folder, and reads back what it wrote. GL devices run on SDL2's offscreen driver; the Vulkan
// device runs in a window of the X server DISPLAY names, with the validation layer on
// (synchronisation validation included) and HOME, XDG_CACHE_HOME and the temporary folder in the
// scratch folder.
//
//     const GfxSceneRun run = RunGfxScene("targets", "--device gles2");
//     EXPECT_EQ(run.status, 0) << run.log;
//     EXPECT_EQ(run.Compare().status, kImagesMatch);
//
// Test thread.
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/TestPaths.h"

struct GfxSceneRun
{
    /// The harness's exit status (-1 when it did not exit normally).
    int status = -1;
    /// What it printed, then its log file.
    std::string output;
    std::string log;
    std::string folder;

    std::string FramePath() const { return folder + "/frame.png"; }
    std::string ReferencePath() const { return folder + "/reference.png"; }
    /// What the harness and the engine printed, for failure messages: the output and the log's end.
    std::string Report() const { return output + log.substr(log.size() > 3000 ? log.size() - 3000 : 0); }
    /// frame.png against reference.png, exactly.
    ImageCompareResult Compare() const { return CompareImageFiles(FramePath(), ReferencePath(), ImageCompareOptions()); }
    bool ReadFrame(ComparedImage& image) const
    {
        std::string error;
        return ReadPngImage(FramePath(), image, error);
    }
};

inline GfxSceneRun RunGfxScene(const std::string& scene, const std::string& arguments)
{
    GfxSceneRun run;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/quelt-gfx-scene-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        return run;
    run.folder = buffer.data();
    const bool vulkan = arguments.find("--device vulkan") != std::string::npos;
    const std::string environment =
        vulkan ? "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation "
                 "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT HOME=" +
                     run.folder + " TMPDIR=" + run.folder + " XDG_CACHE_HOME=" + run.folder + "/cache "
               : "SDL_VIDEODRIVER=offscreen XDG_CACHE_HOME=" + run.folder + " ";
    const std::string command = environment +
                                TestProgramPath("QueltGfxScene") + " " + arguments + " --scene " + scene + " --out " +
                                run.folder + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char chunk[4096];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), pipe)) != 0)
        run.output.append(chunk, count);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream logFile(run.folder + "/scene.log");
    std::stringstream text;
    text << logFile.rdbuf();
    run.log = text.str();
    return run;
}

/// A pixel a scene names in its checks.txt ("check X Y R G B A NODE NAME" lines, rows top first)
/// and the colour it must show there.
struct GfxSceneCheckPixel
{
    uint32_t x = 0, y = 0;
    int rgba[4] = {};
    std::string node;
};

inline std::vector<GfxSceneCheckPixel> ReadGfxSceneCheckPixels(const std::string& path)
{
    std::vector<GfxSceneCheckPixel> checks;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        std::string kind;
        GfxSceneCheckPixel check;
        if (!(fields >> kind) || kind != "check")
            continue;
        fields >> check.x >> check.y >> check.rgba[0] >> check.rgba[1] >> check.rgba[2] >> check.rgba[3];
        std::getline(fields >> std::ws, check.node);
        checks.push_back(check);
    }
    return checks;
}

/// Removes the run's folder.
inline void RemoveGfxSceneRun(const GfxSceneRun& run)
{
    if (run.folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(run.folder, ignored);
}

/// A Vulkan run of a scene against the GL run's frame: the harness exited 0 without a validation
/// message and its frame equals glFrame byte for byte. Removes the run's folder once the frame is
/// read; the log stays in the run for the scene's own checks.
inline void ExpectVulkanRunMatchesGLFrame(const GfxSceneRun& vulkan, const ComparedImage& glFrame)
{
    ASSERT_EQ(vulkan.status, 0) << vulkan.Report();
    EXPECT_NE(vulkan.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << vulkan.Report();
    EXPECT_EQ(vulkan.log.find("VULKAN DEBUG:"), std::string::npos) << vulkan.Report();
    ComparedImage vulkanFrame;
    ASSERT_TRUE(vulkan.ReadFrame(vulkanFrame));
    RemoveGfxSceneRun(vulkan);
    ASSERT_EQ(vulkanFrame.width, glFrame.width);
    ASSERT_EQ(vulkanFrame.height, glFrame.height);
    EXPECT_TRUE(vulkanFrame.rgba == glFrame.rgba) << "the two devices' frames differ";
}

/// The text of a log after the first `prefix` up to the end of its line, or "(missing)".
inline std::string GfxSceneLogLine(const std::string& log, const std::string& prefix)
{
    const size_t at = log.find(prefix);
    if (at == std::string::npos)
        return "(missing)";
    const size_t start = at + prefix.size();
    return log.substr(start, log.find('\n', start) - start);
}

/// Reads two images of the run's folder (`image` and `expected`) and the scene's edges.png, all of
/// one size.
inline void ReadGfxSceneImagesAndEdges(const GfxSceneRun& run, const std::string& image, const std::string& expected,
    ComparedImage& frame, ComparedImage& reference, ComparedImage& edges)
{
    std::string error;
    ASSERT_TRUE(ReadPngImage(run.folder + "/" + image, frame, error)) << error;
    ASSERT_TRUE(ReadPngImage(run.folder + "/" + expected, reference, error)) << error;
    ASSERT_TRUE(ReadPngImage(run.folder + "/edges.png", edges, error)) << error;
    ASSERT_EQ(frame.width, reference.width);
    ASSERT_EQ(frame.height, reference.height);
    ASSERT_EQ(edges.rgba.size(), reference.rgba.size());
}

/// The pixels outside the scene's edges.png where two images of the run's folder differ by more
/// than `tolerance` in a channel, with the first such; `compared` counts the pixels outside the mask.
inline void CountGfxSceneDifferencesOutsideEdges(const GfxSceneRun& run, const std::string& image, const std::string& expected,
    int tolerance, uint64_t& compared, uint64_t& differing, std::string& first)
{
    compared = differing = 0;
    ComparedImage frame, reference, edges;
    ASSERT_NO_FATAL_FAILURE(ReadGfxSceneImagesAndEdges(run, image, expected, frame, reference, edges));
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x)
        {
            if (edges.Pixel(x, y)[0] != 0)
                continue;
            ++compared;
            const uint8_t* a = frame.Pixel(x, y);
            const uint8_t* b = reference.Pixel(x, y);
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(int(a[channel]) - int(b[channel])) > tolerance)
                {
                    if (differing++ == 0)
                        first = "first at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(a[0]) + " " +
                                std::to_string(a[1]) + " " + std::to_string(a[2]) + " for " + std::to_string(b[0]) + " " +
                                std::to_string(b[1]) + " " + std::to_string(b[2]);
                    break;
                }
        }
}

/// Two images of the run's folder (`image` against `expected`), within `tolerance` per channel,
/// except where the scene's edges.png is set; more than half of the pixels must be compared.
inline void ExpectGfxSceneImagesMatchOutsideEdges(const GfxSceneRun& run, const std::string& image, const std::string& expected,
    int tolerance = 1)
{
    SCOPED_TRACE(image + " against " + expected);
    uint64_t compared = 0, differing = 0;
    std::string first;
    ASSERT_NO_FATAL_FAILURE(CountGfxSceneDifferencesOutsideEdges(run, image, expected, tolerance, compared, differing, first));
    ComparedImage edges;
    std::string error;
    ASSERT_TRUE(ReadPngImage(run.folder + "/edges.png", edges, error)) << error;
    EXPECT_GT(compared, uint64_t(edges.width) * edges.height / 2);
    EXPECT_EQ(differing, 0u) << first;
}

/// frame.png against reference.png, as ExpectGfxSceneImagesMatchOutsideEdges.
inline void ExpectGfxSceneFrameMatchesOutsideEdges(const GfxSceneRun& run, int tolerance = 1)
{
    ExpectGfxSceneImagesMatchOutsideEdges(run, "frame.png", "reference.png", tolerance);
}

/// Runs the scene in each threading mode ("direct", "st", "mt"; the arguments name none): `check`
/// sees every run, and each threaded run's frame must equal the direct run's byte for byte. Stops
/// at a fatal failure of `check`, keeping that run's folder.
template <typename Check>
void RunGfxSceneInEachThreading(const std::string& scene, const std::string& arguments, Check&& check)
{
    GfxSceneRun direct;
    for (const char* threading : {"direct", "st", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun run = RunGfxScene(scene, arguments + " --threading " + threading);
        check(run);
        if (::testing::Test::HasFatalFailure())
            return;
        if (direct.folder.empty())
        {
            direct = run;
            continue;
        }
        const ImageCompareResult same = CompareImageFiles(direct.FramePath(), run.FramePath(), ImageCompareOptions());
        EXPECT_EQ(same.status, kImagesMatch) << same.message;
        RemoveGfxSceneRun(run);
    }
    RemoveGfxSceneRun(direct);
}

/// A scene drawn the same on both devices: on GL core in each threading mode its frame equals the
/// harness's raw GL reference, and on Vulkan, direct and threaded, it equals the GL frame byte for
/// byte. `size` is "WxH"; `checkLog` sees every run, GL and Vulkan, for the scene's own lines.
template <typename CheckLog>
void ExpectGfxSceneOnGLAndVulkan(const std::string& scene, const std::string& size, CheckLog&& checkLog)
{
    ComparedImage glFrame;
    RunGfxSceneInEachThreading(scene, "--device glcore --size " + size, [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        checkLog(run);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());

    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan =
            RunGfxScene(scene, "--device vulkan --size " + size + " --window " + size + " --threading " + threading);
        checkLog(vulkan);
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}

/// A scene whose reference is the harness's own picture with an edge mask: on GL core in each
/// threading mode and on Vulkan, direct and threaded, its frame equals reference.png outside the
/// scene's edges.png, the threaded GL frames equal the direct one byte for byte, and each Vulkan
/// frame is within 1 per channel of the direct GL frame everywhere. `size` is "WxH"; `checkLog`
/// sees every run, GL and Vulkan, for the scene's own lines.
template <typename CheckLog>
void ExpectGfxSceneMatchesOutsideEdgesOnGLAndVulkan(const std::string& scene, const std::string& size, CheckLog&& checkLog)
{
    ComparedImage glFrame;
    RunGfxSceneInEachThreading(scene, "--device glcore --size " + size, [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        checkLog(run);
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());

    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan =
            RunGfxScene(scene, "--device vulkan --size " + size + " --window " + size + " --threading " + threading);
        ASSERT_EQ(vulkan.status, 0) << vulkan.Report();
        EXPECT_NE(vulkan.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << vulkan.Report();
        EXPECT_EQ(vulkan.log.find("VULKAN DEBUG:"), std::string::npos) << vulkan.Report();
        checkLog(vulkan);
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(vulkan));
        ComparedImage vulkanFrame;
        ASSERT_TRUE(vulkan.ReadFrame(vulkanFrame));
        ASSERT_EQ(vulkanFrame.width, glFrame.width);
        ASSERT_EQ(vulkanFrame.height, glFrame.height);
        int largest = 0;
        for (size_t index = 0; index < glFrame.rgba.size(); ++index)
            largest = std::max(largest, std::abs(int(glFrame.rgba[index]) - int(vulkanFrame.rgba[index])));
        EXPECT_LE(largest, 1) << "the Vulkan frame differs from the GL frame by more than 1 in a channel";
        RemoveGfxSceneRun(vulkan);
    }
}
