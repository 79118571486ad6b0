// The "cmdbuf" scene: command buffers attached to a camera after the opaque objects and at its end
// on GL core and Vulkan (validation layer on), direct and threaded. On both devices the frame
// equals the harness's own picture outside the pixels next to a projected edge (the quarter drawn
// through the temporary, the whole frame inverted by the last buffer): on Vulkan the quarter comes
// out mirrored when the rows of "_Tmp", of the quarter texture or of the quad the buffer draws into
// the window disagree with one another. On both the test plug-in hears its event,
// its data and its custom blit with their arguments, on the main thread when the device runs there
// and on another thread when the device has a worker, no temporary is left in use after the frame
// and no target goes missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectCommandBufferSceneRun(const GfxSceneRun& run, const char* statusLine, bool worker)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    const std::string thread = worker ? "on another thread" : "on the main thread";
    for (const std::string& line : {"cmdbuf: plug-in event 7 " + thread, "cmdbuf: plug-in data 8 0a0b0c0d " + thread,
             "cmdbuf: plug-in blit 3 5 9 " + thread + " with the quarter texture"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
    EXPECT_NE(run.log.find("cmdbuf: 0 temporaries in use after the frame"), std::string::npos) << run.Report();
    // The execution cases after the frame report missing targets on purpose; the frame's buffers
    // find all of theirs.
    const std::string frameLog = run.log.substr(0, run.log.find("cmdbuf-case"));
    EXPECT_EQ(frameLog.find("not found while executing"), std::string::npos) << run.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

TEST(GfxSceneCommandBuffer, BuffersAtTheCameraEventsMatchTheHarnessPictureAndReachThePluginOnEachDevice)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    struct Case
    {
        const char* device;
        const char* threading;
        bool worker;
        const char* statusLine;
    };
    const Case cases[] = {
        {"glcore", "direct", false, "QueltGfxScene: status 0, 0 GL errors"},
        {"glcore", "st", false, "QueltGfxScene: status 0, 0 GL errors"},
        {"glcore", "mt", true, "QueltGfxScene: status 0, 0 GL errors"},
        {"vulkan", "direct", false, "QueltGfxScene: status 0, 0 validation messages"},
        {"vulkan", "mt", true, "QueltGfxScene: status 0, 0 validation messages"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(std::string(row.device) + " " + row.threading);
        const std::string window = std::string(row.device) == "vulkan" ? " --window 256x256" : "";
        const GfxSceneRun run = RunGfxScene("cmdbuf",
            std::string("--device ") + row.device + " --size 256x256" + window + " --threading " + row.threading);
        ExpectCommandBufferSceneRun(run, row.statusLine, row.worker);
        if (!::testing::Test::HasFailure())
            RemoveGfxSceneRun(run);
    }
}
} // namespace
