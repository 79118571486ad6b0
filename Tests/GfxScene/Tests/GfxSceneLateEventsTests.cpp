// The "late-events" scenes: a camera drawing straight into the back buffer with its own cube and
// cubes drawn by command buffers after the image effects, after everything, or both, on GL core
// and Vulkan (validation layer on), direct and threaded: a late event that began the back buffer
// again with the camera's clear, or drew into another target, would wipe the camera's own cube.
// Each frame equals the harness's own projection outside the pixels next to an edge, and the two
// devices' frames agree within 1 per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
struct LateEventsCase
{
    const char* scene;
    const char* buffersLine;
};
const LateEventsCase kLateEventsCases[] = {
    {"late-events", "late-events: 2 late buffers"},
    {"late-events-after-effects", "late-events-after-effects: 1 late buffers"},
    {"late-events-after-everything", "late-events-after-everything: 1 late buffers"},
};

TEST(GfxSceneLateEvents, TheCamerasOwnCubeAndEachLateBuffersCubeMatchTheHarnessOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    for (const LateEventsCase& row : kLateEventsCases)
    {
        SCOPED_TRACE(row.scene);
        ExpectGfxSceneMatchesOutsideEdgesOnGLAndVulkan(row.scene, "160x120", [&](const GfxSceneRun& run) {
            EXPECT_NE(run.log.find(row.buffersLine), std::string::npos) << run.Report();
        });
    }
}
} // namespace
