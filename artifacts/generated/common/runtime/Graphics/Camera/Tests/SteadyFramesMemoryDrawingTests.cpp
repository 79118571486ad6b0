// Steady frames keep nothing: the sample scene drawn by its camera and six small extra ones
// (SteadyFramesMemoryDrawing.cs) for a fixed number of frames on each device, with the player's
// resident set and the memory manager's total logged every 125th frame. Once the first half of the
// run has filled the caches and pools, the second half may not keep growing. What a frame
// allocates and keeps raises every step from one reading to the next, so the test takes the
// typical step there, the lower middle of the six: a block taken once is one high step, and a
// reading that swings a few hundred kB (the manager's total dips by 380 kB at single readings) is
// one high and one low step, so neither moves the middle by more than a place.
//
// Such a block is the Vulkan constants' second 8 MiB chunk. Their ring starts with one chunk; when
// it is full, the frame being recorded still reads it, so a second chunk is made, and from then on
// the two take turns. The sample scene writes about 8 kB of constants a frame, which fills the
// first chunk between frames 1,000 and 1,125: resident steps by 8 MiB once and stays there. Whether a chunk comes back once its fence has completed is the scratch
// allocator's own test (VKScratchBufferAllocatorTests).
//
// 1,500 frames in a 640 x 480 window, on the direct and the threaded OpenGL device and on Vulkan:
// the first 750 reach the steady state on both devices (the
// Vulkan device's pipelines and descriptor pools are made by then), and a per-frame keep of a
// kilobyte or two shows in every one of the second half's steps. The rings whose first lap once
// looked like such a keep (the device thread's 8 MB command ring, the Vulkan constants' 8 MB chunk)
// have their pages touched when they are made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/GraphicsBindingDrawingRun.h"

namespace
{
// The text asset that makes the drawing game run the check, holding its frame count.
constexpr const char* kSteadyFramesMarkerPath = "checks/steadyframesmemory";
constexpr int32_t kSteadyFrames = 1500;
constexpr int32_t kSteadyFramesLogEvery = 125;
// The window a game is played in: the extra cameras' tiles and the main view at the sizes that
// showed a keep on the direct device.
constexpr int kSteadyFramesWidth = 640;
constexpr int kSteadyFramesHeight = 480;
// Per step of 125 frames: a keep of a kilobyte a frame shows.
constexpr int64_t kSteadyResidentMargin = 128 * 1024;
constexpr int64_t kSteadyAllocatedMargin = 170 * 1024;

struct SteadyFramesSample
{
    int64_t resident = 0;
    int64_t allocated = 0;
};

std::map<int32_t, SteadyFramesSample> ReadSteadyFramesSamples(const std::string& log)
{
    std::map<int32_t, SteadyFramesSample> samples;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string name, frameWord, residentWord, allocatedWord;
        int32_t frame = 0;
        SteadyFramesSample sample;
        if (words >> name >> frameWord >> frame >> residentWord >> sample.resident >> allocatedWord >> sample.allocated &&
            name == "SteadyFramesMemory" && frameWord == "frame" && residentWord == "resident" && allocatedWord == "allocated")
            samples[frame] = sample;
    }
    return samples;
}

// The typical growth from one reading to the next: the lower middle of the steps, 0 with fewer
// than two readings.
int64_t SteadyFramesTypicalStep(const std::vector<int64_t>& readings)
{
    std::vector<int64_t> steps;
    for (size_t i = 1; i < readings.size(); ++i)
        steps.push_back(readings[i] - readings[i - 1]);
    if (steps.empty())
        return 0;
    std::sort(steps.begin(), steps.end());
    return steps[(steps.size() - 1) / 2];
}

class SteadyFramesMemoryDrawing : public GraphicsBindingDrawingRunTest
{
protected:
    void ExpectSecondHalfKeepsNothing(const char* name, GraphicsDrawingDevice device, const std::vector<std::string>& arguments)
    {
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer keeps freed blocks in its quarantine and maps shadow memory as it
        // goes: the resident set then measures the sanitizer, several MB a step either way.
        GTEST_SKIP() << "the resident set is the address sanitizer's under its build";
#endif
        const GraphicsDrawingRun run = RunDrawingChecks(
            std::string("steady-frames-") + name, device,
            [](SampleGameOptions& options) {
                options.resources.push_back({kSteadyFramesMarkerPath, std::to_string(kSteadyFrames)});
            },
            kSteadyFramesWidth, kSteadyFramesHeight, arguments);
        ExpectEveryDrawingCheckPassed(run);
        const std::map<int32_t, SteadyFramesSample> samples = ReadSteadyFramesSamples(run.log);
        ASSERT_EQ(samples.size(), size_t(kSteadyFrames / kSteadyFramesLogEvery)) << run.Report();
        // The second half's readings, from the last of the first half on.
        std::vector<int64_t> resident;
        std::vector<int64_t> allocated;
        std::ostringstream table;
        for (const auto& [frame, sample] : samples)
        {
            if (frame >= kSteadyFrames / 2)
            {
                resident.push_back(sample.resident);
                allocated.push_back(sample.allocated);
            }
            table << "frame " << frame << ": resident " << sample.resident / 1024 << " kB, allocated "
                  << sample.allocated / 1024 << " kB\n";
        }
        EXPECT_LE(SteadyFramesTypicalStep(resident), kSteadyResidentMargin) << table.str();
        EXPECT_LE(SteadyFramesTypicalStep(allocated), kSteadyAllocatedMargin) << table.str();
    }
};

// The rule on the second half's seven readings, in kB, against a margin of 128 kB a step.
TEST(SteadyFramesMemoryTypicalStep, GrowthInEveryStepFailsWhileSwingsAndASingleBlockPass)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> readings;
        bool keeps;
    };
    const Case cases[] = {
        {"flat but for the log's few kB", {215528, 215536, 215540, 215548, 215556, 215564, 215576}, false},
        {"the constants' second chunk", {215528, 215536, 215540, 223748, 223756, 223764, 223776}, false},
        {"a block taken at the last reading", {215528, 215536, 215540, 215548, 215556, 215564, 223776}, false},
        {"a dip at every other reading", {28367, 27990, 28354, 27990, 28396, 27990, 28383}, false},
        {"single dips and a late block", {28367, 28364, 28354, 28013, 28396, 28383, 36013}, false},
        {"a keep of 1.5 kB a frame", {215000, 215190, 215380, 215570, 215760, 215950, 216140}, true},
        {"a keep of 1.5 kB a frame and a block", {215000, 215190, 215380, 223570, 223760, 223950, 224140}, true},
        {"a keep of 1.5 kB a frame with a swing up and one down", {215000, 215490, 215380, 215570, 215380, 215950, 216140}, true},
    };
    for (const Case& c : cases)
    {
        std::vector<int64_t> bytes;
        for (int64_t kB : c.readings)
            bytes.push_back(kB * 1024);
        EXPECT_EQ(SteadyFramesTypicalStep(bytes) > kSteadyResidentMargin, c.keeps) << c.name;
    }
}

TEST_F(SteadyFramesMemoryDrawing, TheSecondHalfOfARunOfSevenCamerasKeepsNoMemoryOnDirectOpenGL)
{
    ExpectSecondHalfKeepsNothing("glcore-direct", kGraphicsDrawingOnOpenGL, {"-force-gfx-direct"});
}

// On its device thread, which records into the command ring (the direct device has none).
TEST_F(SteadyFramesMemoryDrawing, TheSecondHalfOfARunOfSevenCamerasKeepsNoMemoryOnThreadedOpenGL)
{
    ExpectSecondHalfKeepsNothing("glcore", kGraphicsDrawingOnOpenGL, {"-force-gfx-mt"});
}

TEST_F(SteadyFramesMemoryDrawing, TheSecondHalfOfARunOfSevenCamerasKeepsNoMemoryOnVulkan)
{
    ExpectSecondHalfKeepsNothing("vulkan", kGraphicsDrawingOnVulkan, {});
}
} // namespace
