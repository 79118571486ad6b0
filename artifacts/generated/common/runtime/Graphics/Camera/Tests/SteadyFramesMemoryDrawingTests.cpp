// Steady frames keep nothing: the sample scene drawn by its camera and six small extra ones
// (SteadyFramesMemoryDrawing.cs) for a fixed number of frames on each device, with the player's
// resident set and the memory manager's total logged every 125th frame. Once the first half of the
// run has filled the caches and pools, the second half may not grow: the median of its last three
// readings stays within a small margin of the median of the three before. What a frame allocates
// and keeps raises every reading; a driver or allocator that takes one more block once raises one,
// and both figures swing a few hundred kB from reading to reading, which the medians pass over.
//
// 1,500 frames in a 300 x 200 window: the first 750 reach the steady state on both devices (the
// Vulkan device's pipelines and descriptor pools are made by then), and a per-frame keep of a
// kilobyte or two already shows over the other 750. The rings whose first lap once looked like
// such a keep (the device thread's 8 MB command ring, the Vulkan constants' 8 MB chunk) grew 3.6 MB
// from frame 750 to 1,500, about 600 kB a reading; the medians then stood 1.9 MB apart.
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
// Between the two medians lie 375 frames: a keep of a kilobyte or two a frame shows.
constexpr int64_t kSteadyResidentMargin = 384 * 1024;
constexpr int64_t kSteadyAllocatedMargin = 512 * 1024;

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

int64_t Median(std::vector<int64_t> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
            300, 200, arguments);
        ExpectEveryDrawingCheckPassed(run);
        const std::map<int32_t, SteadyFramesSample> samples = ReadSteadyFramesSamples(run.log);
        ASSERT_EQ(samples.size(), size_t(kSteadyFrames / 125)) << run.Report();
        // The second half's readings in two runs of three: [earlier, later].
        std::vector<int64_t> resident[2];
        std::vector<int64_t> allocated[2];
        std::ostringstream table;
        for (const auto& [frame, sample] : samples)
        {
            if (frame > kSteadyFrames / 2)
            {
                const int later = frame > kSteadyFrames * 3 / 4 ? 1 : 0;
                resident[later].push_back(sample.resident);
                allocated[later].push_back(sample.allocated);
            }
            table << "frame " << frame << ": resident " << sample.resident / 1024 << " kB, allocated "
                  << sample.allocated / 1024 << " kB\n";
        }
        EXPECT_LE(Median(resident[1]) - Median(resident[0]), kSteadyResidentMargin) << table.str();
        EXPECT_LE(Median(allocated[1]) - Median(allocated[0]), kSteadyAllocatedMargin) << table.str();
    }
};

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
