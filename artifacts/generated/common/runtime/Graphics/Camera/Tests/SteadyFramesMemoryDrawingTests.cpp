// Steady frames keep nothing: the sample scene drawn by its camera and six small extra ones
// (SteadyFramesMemoryDrawing.cs) for a fixed number of frames on each device, with the player's
// resident set, the memory manager's total and the C heap's bytes in use logged every 25th frame.
// Once the first half of the run has filled the caches and pools, the second half may not keep
// growing. What a frame allocates and keeps raises every step from one reading to the next, so the
// test takes the typical step there, the lower middle of the eight: a block taken once is one high
// step, and a reading that swings a few hundred kB (the manager's total dips by 380 kB at single
// readings) is one high and one low step, so neither moves the middle by more than a place.
//
// The heap's count is what shows a keep of a few hundred bytes a frame: the resident set stays put
// while such blocks fill pages the heap already holds (a deliberate keep of 870 bytes a frame
// moved the heap's count by 21 kB a step and the resident set by no more than it moves without
// one). The resident set still catches what is kept outside the heap (mappings of the devices and
// the runtime); it rises by about 8 kB a step on every device from the readings' own managed
// allocations, which touch the runtime's nursery page by page.
//
// Such a block is the Vulkan constants' second 8 MiB chunk. Their ring starts with one chunk; when
// it is full, the frame being recorded still reads it, so a second chunk is made, and from then on
// the two take turns: resident steps by 8 MiB once and stays there. Whether a chunk comes back once
// its fence has completed is the scratch allocator's own test (VKScratchBufferAllocatorTests). The
// rings whose first lap once looked like such a keep (the device thread's 8 MB command ring, the
// Vulkan constants' 8 MB chunk) have their pages touched when they are made.
//
// 400 frames in a 640 x 480 window, without waiting for the display's refresh, on the direct and
// the threaded OpenGL device and on Vulkan. The margins (12 kB a step of 25 frames for the two
// allocators' counts, 16 kB for the resident set) lie below the 0.85 kB a frame once reported on
// the direct device with these cameras. The address sanitizer's build cannot measure this (its
// quarantine and shadow memory move the resident set by MBs, and its allocator is not the C
// heap's), so the direct device's case runs with the shipped programs; the other two run with the
// runner on the normal build.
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
constexpr int32_t kSteadyFrames = 400;
constexpr int32_t kSteadyFramesLogEvery = 25;
// The window a game is played in: the extra cameras' tiles and the main view at the sizes that
// showed a keep on the direct device.
constexpr int kSteadyFramesWidth = 640;
constexpr int kSteadyFramesHeight = 480;
// Per step of 25 frames: a keep of half a kilobyte a frame shows in either allocator's count, and
// of two thirds of one in the resident set.
constexpr int64_t kSteadyResidentMargin = 16 * 1024;
constexpr int64_t kSteadyAllocatedMargin = 12 * 1024;
constexpr int64_t kSteadyHeapMargin = 12 * 1024;

struct SteadyFramesSample
{
    int64_t resident = 0;
    int64_t allocated = 0;
    int64_t heap = 0;
};

std::map<int32_t, SteadyFramesSample> ReadSteadyFramesSamples(const std::string& log)
{
    std::map<int32_t, SteadyFramesSample> samples;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string name, frameWord, residentWord, allocatedWord, heapWord;
        int32_t frame = 0;
        SteadyFramesSample sample;
        if (words >> name >> frameWord >> frame >> residentWord >> sample.resident >> allocatedWord >> sample.allocated >>
                heapWord >> sample.heap &&
            name == "SteadyFramesMemory" && frameWord == "frame" && residentWord == "resident" &&
            allocatedWord == "allocated" && heapWord == "heap")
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
                options.resources.push_back({kSteadyFramesMarkerPath,
                    std::to_string(kSteadyFrames) + " " + std::to_string(kSteadyFramesLogEvery)});
            },
            kSteadyFramesWidth, kSteadyFramesHeight, arguments);
        ExpectEveryDrawingCheckPassed(run);
        const std::map<int32_t, SteadyFramesSample> samples = ReadSteadyFramesSamples(run.log);
        ASSERT_EQ(samples.size(), size_t(kSteadyFrames / kSteadyFramesLogEvery)) << run.Report();
        // The second half's readings, from the last of the first half on.
        std::vector<int64_t> resident;
        std::vector<int64_t> allocated;
        std::vector<int64_t> heap;
        std::ostringstream table;
        for (const auto& [frame, sample] : samples)
        {
            if (frame >= kSteadyFrames / 2)
            {
                resident.push_back(sample.resident);
                allocated.push_back(sample.allocated);
                heap.push_back(sample.heap);
            }
            table << "frame " << frame << ": resident " << sample.resident / 1024 << " kB, allocated "
                  << sample.allocated / 1024 << " kB, heap " << sample.heap / 1024 << " kB\n";
        }
        EXPECT_LE(SteadyFramesTypicalStep(resident), kSteadyResidentMargin) << table.str();
        EXPECT_LE(SteadyFramesTypicalStep(allocated), kSteadyAllocatedMargin) << table.str();
        EXPECT_LE(SteadyFramesTypicalStep(heap), kSteadyHeapMargin) << table.str();
    }
};

// The rule on the second half's nine readings, in kB, against the resident set's margin of 16 kB a
// step.
TEST(SteadyFramesMemoryTypicalStep, GrowthInEveryStepFailsWhileSwingsAndASingleBlockPass)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> readings;
        bool keeps;
    };
    const Case cases[] = {
        {"the readings' own pages", {227108, 227116, 227124, 227132, 227136, 227144, 227152, 227156, 227168}, false},
        {"the constants' second chunk", {215528, 215536, 215540, 223748, 223756, 223764, 223768, 223776, 223780}, false},
        {"a block taken at the last reading", {215528, 215536, 215540, 215548, 215556, 215564, 215568, 215572, 223776}, false},
        {"a dip at every other reading", {28367, 27990, 28354, 27990, 28396, 27990, 28383, 27990, 28390}, false},
        {"single dips and a late block", {28367, 28364, 28354, 28013, 28396, 28383, 28380, 28384, 36013}, false},
        {"a keep of 0.85 kB a frame", {211888, 211909, 211930, 211952, 211973, 211994, 212015, 212037, 212058}, true},
        {"a keep of 0.85 kB a frame and a block", {211888, 211909, 211930, 220122, 220143, 220164, 220185, 220207, 220228}, true},
        {"a keep of 0.85 kB a frame with a swing up and one down", {211888, 212300, 211930, 211952, 211600, 211994, 212015, 212037, 212058}, true},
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
