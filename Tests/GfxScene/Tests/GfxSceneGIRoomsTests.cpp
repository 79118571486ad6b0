// Rooms lit by the converged real-time GI, drawn by the forward loop: the closed box whose walls'
// Meta pass gives albedo 0.6 and emission 0.2 (every wall at the analytic 0.5), within 3 of the
// harness's reference outside the one-pixel band at the walls' edges, and the emissive disc over a
// floor of albedo 0.8 (the floor at 0.8 times the point-to-disc form factor), within 4; on the GL
// device the same
// bytes direct, single- and multi-threaded, and with 1 and 7 GI workers; on the Vulkan device the
// same with no validation message. The debug view over the converged box: the system's irradiance
// texture point-sampled in the screen's corner inside its white border, through the built-in debug
// shaders, within 1 of the texture's own texels on both devices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
struct GIRoomCase
{
    const char* scene;
    /// Per channel, against the analytic reference.
    int tolerance;
};

const GIRoomCase kGIRoomCases[] = {
    {"gi-box", 3},
    {"gi-disc", 4},
};

constexpr const char* kGIRoomSize = "128x128";

void ExpectGIRoomRun(const GIRoomCase& room, const GfxSceneRun& run, bool vulkan, int workers)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(vulkan ? "QueltGfxScene: status 0, 0 validation messages" : "QueltGfxScene: status 0, 0 GL errors"),
        std::string::npos)
        << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    const std::string prefix = std::string(room.scene) + ": ";
    EXPECT_NE(run.log.find(prefix + "system "), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("layout matches 1\n"), std::string::npos) << run.Report();
    // Converged within the update limit, with the workers asked for; the fixture shader samples
    // the output as it is, so it must be the float format, not RGBM.
    const std::string converged = GfxSceneLogLine(run.log, prefix + "converged ");
    EXPECT_EQ(converged.rfind("1 after ", 0), 0u) << converged;
    EXPECT_NE(converged.find(" updates, " + std::to_string(workers) + " GI workers, output format 22"), std::string::npos)
        << converged;
    ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run, room.tolerance));
}

void RequireDisplay()
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
}
} // namespace

TEST(GfxSceneGIRooms, TheConvergedGIMatchesTheAnalyticRadiosityOnGLInEachThreading)
{
    ASSERT_NO_FATAL_FAILURE(RequireDisplay());
    for (const GIRoomCase& room : kGIRoomCases)
    {
        SCOPED_TRACE(room.scene);
        RunGfxSceneInEachThreading(room.scene, std::string("--device glcore --size ") + kGIRoomSize,
            [&](const GfxSceneRun& run) { ExpectGIRoomRun(room, run, false, 1); });
    }
}

TEST(GfxSceneGIRooms, OneAndSevenGIWorkersGiveTheSameBytes)
{
    ASSERT_NO_FATAL_FAILURE(RequireDisplay());
    for (const GIRoomCase& room : kGIRoomCases)
    {
        SCOPED_TRACE(room.scene);
        const std::string arguments = std::string("--device glcore --size ") + kGIRoomSize;
        const GfxSceneRun one = RunGfxScene(room.scene, arguments + " --job-workers 1");
        ASSERT_NO_FATAL_FAILURE(ExpectGIRoomRun(room, one, false, 1));
        const GfxSceneRun seven = RunGfxScene(room.scene, arguments + " --job-workers 7");
        ASSERT_NO_FATAL_FAILURE(ExpectGIRoomRun(room, seven, false, 7));
        const ImageCompareResult same = CompareImageFiles(one.FramePath(), seven.FramePath(), ImageCompareOptions());
        EXPECT_EQ(same.status, kImagesMatch) << same.message;
        RemoveGfxSceneRun(one);
        RemoveGfxSceneRun(seven);
    }
}

TEST(GfxSceneGIRooms, TheConvergedGIMatchesTheAnalyticRadiosityOnVulkanWithNoValidationMessage)
{
    ASSERT_NO_FATAL_FAILURE(RequireDisplay());
    for (const GIRoomCase& room : kGIRoomCases)
    {
        SCOPED_TRACE(room.scene);
        GfxSceneRun direct;
        for (const char* threading : {"direct", "mt"})
        {
            SCOPED_TRACE(threading);
            const GfxSceneRun run = RunGfxScene(room.scene, std::string("--device vulkan --size ") + kGIRoomSize + " --window " +
                                                                kGIRoomSize + " --threading " + threading);
            ASSERT_NO_FATAL_FAILURE(ExpectGIRoomRun(room, run, true, 1));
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
}

TEST(GfxSceneGIRooms, TheDebugViewShowsTheSystemsIrradianceTexelsOnBothDevices)
{
    ASSERT_NO_FATAL_FAILURE(RequireDisplay());
    for (const bool vulkan : {false, true})
    {
        SCOPED_TRACE(vulkan ? "vulkan" : "glcore");
        const std::string size = kGIRoomSize;
        const GfxSceneRun run = RunGfxScene("gi-debug",
            vulkan ? "--device vulkan --size " + size + " --window " + size : "--device glcore --size " + size);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find(vulkan ? "QueltGfxScene: status 0, 0 validation messages" : "QueltGfxScene: status 0, 0 GL errors"),
            std::string::npos)
            << run.Report();
        // The 52 x 12 system fitted to the 128-pixel screen less 10: 117 x 27 at (5, 5).
        const std::string shown = GfxSceneLogLine(run.log, "gi-debug: a ");
        EXPECT_EQ(shown.rfind("52x12 irradiance texture shown 117x27 at (5, 5)", 0), 0u) << shown;
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run, 1));
        RemoveGfxSceneRun(run);
    }
}
