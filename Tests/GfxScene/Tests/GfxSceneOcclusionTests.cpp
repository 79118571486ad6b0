// The "occlusion" scene: a baked room behind a wall with a door portal, culled by the camera on GL
// core and Vulkan (validation layer on), direct and threaded. Every cube lies inside the frustum,
// so the frustum alone keeps all of them; with occlusion and the door open fewer room cubes stay
// visible, never one the harness's own picture shows, and the frame equals the frustum-only frame
// outside the edges; with the door closed no room cube is visible and the frame is the harness's
// picture without the room. The query without workers and split over 7 workers keeps the same
// cubes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr int kSceneOcclusionTestRoomCubes = 64;
constexpr int kSceneOcclusionTestWallTiles = 24;

struct SceneOcclusionTestCounts
{
    int room = -1;
    int wall = -1;
    std::string set;
};

// "visible room R wall L set B" of a pass.
SceneOcclusionTestCounts SceneOcclusionTestPass(const std::string& log, const std::string& pass, int workers)
{
    SceneOcclusionTestCounts counts;
    std::istringstream line(GfxSceneLogLine(log, "occlusion: " + pass + " workers " + std::to_string(workers) + ": "));
    std::string visible, room, wall, set;
    line >> visible >> room >> counts.room >> wall >> counts.wall >> set >> counts.set;
    return counts;
}

// "N of C pixels outside the edges differ ..." of a comparison: N, and C against the frame's size.
void ExpectSceneOcclusionPixelsAlike(const std::string& log, const std::string& prefix)
{
    std::istringstream line(GfxSceneLogLine(log, prefix));
    int differing = -1, compared = -1;
    std::string of;
    line >> differing >> of >> compared;
    EXPECT_EQ(differing, 0) << prefix;
    EXPECT_GT(compared, 256 * 256 / 2) << prefix;
}

void ExpectSceneOcclusionRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    // The room's cubes are the data's objects; the door is its one portal.
    EXPECT_EQ(GfxSceneLogLine(run.log, "occlusion: static nodes "), "64, portal index 0") << run.Report();
    const std::string seen = GfxSceneLogLine(run.log, "occlusion: the harness sees room set ");
    ASSERT_EQ(seen.size(), size_t(kSceneOcclusionTestRoomCubes)) << run.Report();
    ASSERT_NE(seen.find('1'), std::string::npos) << "the door is meant to show part of the room";

    const SceneOcclusionTestCounts frustum = SceneOcclusionTestPass(run.log, "frustum only", 0);
    EXPECT_EQ(frustum.room, kSceneOcclusionTestRoomCubes) << run.Report();
    EXPECT_EQ(frustum.wall, kSceneOcclusionTestWallTiles) << run.Report();
    const SceneOcclusionTestCounts open = SceneOcclusionTestPass(run.log, "open", 0);
    const SceneOcclusionTestCounts closed = SceneOcclusionTestPass(run.log, "closed", 0);
    EXPECT_GT(open.room, 0) << run.Report();
    EXPECT_LT(open.room, frustum.room) << run.Report();
    EXPECT_EQ(open.wall, frustum.wall) << "the wall stands in the camera's own cell";
    ASSERT_EQ(open.set.size(), seen.size()) << run.Report();
    for (size_t cube = 0; cube < seen.size(); ++cube)
        if (seen[cube] == '1')
        {
            EXPECT_EQ(open.set[cube], '1') << "room cube " << cube << " shows through the door but was culled";
        }
    EXPECT_EQ(closed.room, 0) << run.Report();
    EXPECT_EQ(closed.wall, frustum.wall) << run.Report();
    for (const char* pass : {"open", "closed"})
    {
        SCOPED_TRACE(pass);
        const SceneOcclusionTestCounts serial = SceneOcclusionTestPass(run.log, pass, 0);
        const SceneOcclusionTestCounts split = SceneOcclusionTestPass(run.log, pass, 7);
        EXPECT_EQ(split.room, serial.room);
        EXPECT_EQ(split.wall, serial.wall);
        EXPECT_EQ(split.set, serial.set);
    }

    // The pixels, after the counts: occlusion is conservative, and a closed door hides the room.
    EXPECT_NE(GfxSceneLogLine(run.log, "occlusion: the room shows in "), "0 pixels of the harness's picture");
    for (const char* workers : {"0", "7"})
    {
        SCOPED_TRACE(workers);
        ExpectSceneOcclusionPixelsAlike(run.log, std::string("occlusion: open frame workers ") + workers + ": ");
        ExpectSceneOcclusionPixelsAlike(run.log, std::string("occlusion: closed frame workers ") + workers + ": ");
    }
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
}

TEST(GfxSceneOcclusion, TheDoorPortalCullsTheRoomConservativelyAndClosedHidesItOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("occlusion", "--device glcore --size 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneOcclusionRun(run, "QueltGfxScene: status 0, 0 GL errors");
    });
    RunGfxSceneInEachThreading("occlusion", "--device vulkan --size 256x256 --window 256x256", [&](const GfxSceneRun& run) {
        ExpectSceneOcclusionRun(run, "QueltGfxScene: status 0, 0 validation messages");
    });
}
} // namespace
