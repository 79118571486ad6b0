// Steady frames keep nothing: the sample scene drawn by its camera and six small extra ones
// (SteadyFramesMemoryDrawing.cs) for a fixed number of frames on each device, with the player's
// resident set and the memory manager's total logged every 250th frame. Once the first frames have
// filled the caches and pools, the second half of the run may not rise above the first half's
// highest reading by more than a small margin: what a frame allocates and keeps grows with the
// frames drawn, which this shows long before it runs a game out of memory.
//
// 1,500 frames in a 300 x 200 window: the first 750 reach the steady state on both devices (the
// Vulkan device's pipelines and descriptor pools are made by then), and a per-frame keep of a few
// hundred bytes already shows over the other 750. The rings that the first lap once made look like
// such a keep (the device thread's 8 MB command ring, the Vulkan constants' 8 MB chunk) grew
// 3.6 MB from frame 750 to 1,500.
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
// Resident pages also move with the drivers' own caches and the C library's trimming, and the
// memory manager's total with the frame a reading falls on: a few hundred kB is noise, a kilobyte
// a frame is 750 kB over the second half.
constexpr int64_t kSteadyResidentMargin = 384 * 1024;
constexpr int64_t kSteadyAllocatedMargin = 256 * 1024;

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

class SteadyFramesMemoryDrawing : public GraphicsBindingDrawingRunTest
{
protected:
    void ExpectSecondHalfKeepsNothing(const char* name, GraphicsDrawingDevice device, const std::vector<std::string>& arguments)
    {
        const GraphicsDrawingRun run = RunDrawingChecks(
            std::string("steady-frames-") + name, device,
            [](SampleGameOptions& options) {
                options.resources.push_back({kSteadyFramesMarkerPath, std::to_string(kSteadyFrames)});
            },
            300, 200, arguments);
        ExpectEveryDrawingCheckPassed(run);
        const std::map<int32_t, SteadyFramesSample> samples = ReadSteadyFramesSamples(run.log);
        ASSERT_EQ(samples.size(), size_t(kSteadyFrames / 250)) << run.Report();
        SteadyFramesSample firstHalf;
        std::ostringstream table;
        for (const auto& [frame, sample] : samples)
        {
            if (frame <= kSteadyFrames / 2)
            {
                firstHalf.resident = std::max(firstHalf.resident, sample.resident);
                firstHalf.allocated = std::max(firstHalf.allocated, sample.allocated);
            }
            table << "frame " << frame << ": resident " << sample.resident / 1024 << " kB, allocated "
                  << sample.allocated / 1024 << " kB\n";
        }
        for (const auto& [frame, sample] : samples)
        {
            if (frame <= kSteadyFrames / 2)
                continue;
            EXPECT_LE(sample.resident - firstHalf.resident, kSteadyResidentMargin) << "frame " << frame << "\n" << table.str();
            EXPECT_LE(sample.allocated - firstHalf.allocated, kSteadyAllocatedMargin) << "frame " << frame << "\n" << table.str();
        }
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
