// The tilemap scene: the 2D level's reference drawn from a table with an orthographic camera and
// the bodies' logged poses. A card at a logged pose lands where the orthographic projection puts
// it, a tilemap's tile (a child node) stays where the table puts it, and bad poses or a perspective
// camera are refused with their reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/SampleGameTableFolder.h"

namespace
{
// A 64 x 64 frame of an orthographic camera of size 2 at (0, 0, -10): 16 pixels a unit, the
// origin at pixel (32, 32). The red card is 2 x 1 about its node; the blue tile, a child of the
// root "Row", fills the unit cell (-2, -2)-(-1, -1).
const std::string kTilemapCardTable = R"(camera 60 0.3 100 0 0 0 1 0
orthographic 2
node 0 Eye -1 0 0 -10 0 0 0 1
node 1 Card -1 0 0 0 0 0 0 1
mesh 1 plane 1
vertex 1 -1 -0.5 0 0 0
vertex 1 1 -0.5 0 1 0
vertex 1 1 0.5 0 1 1
vertex 1 -1 0.5 0 0 1
triangle 1 0 1 2
triangle 1 0 2 3
node 2 Row -1 0 0 0 0 0 0 1
node 3 Tile 2 -1.5 -1.5 0 0 0 0 1
mesh 3 plane 1
vertex 3 -0.5 -0.5 0 0 0
vertex 3 0.5 -0.5 0 1 0
vertex 3 0.5 0.5 0 1 1
vertex 3 -0.5 0.5 0 0 1
triangle 3 0 1 2
triangle 3 0 2 3
texture white 4 4 white.rgba
material 1 white 1 0 0 1
material 3 white 0 0 1 1
)";

TEST(GfxSceneTilemap, ACardAtItsLoggedPoseLandsWhereTheOrthographicCameraPutsItOnGLAndVulkan)
{
    SampleGameTableFolder folder;
    folder.WriteTextures();
    const std::string table = folder.Write("card.txt", kTilemapCardTable);
    // Moved right by one unit (16 pixels) and turned a quarter: the card, now 1 wide and 2 tall,
    // covers columns 40 to 55 and rows 16 to 47.
    const std::string poses =
        folder.Write("poses.txt", "[log] step=7 pose self=Card x=1 y=0 angle=90 vx=0\nstep=7 collision self=Card other=Row\n");
    for (const char* device : {"--device glcore", "--device vulkan"})
    {
        SCOPED_TRACE(device);
        const GfxSceneRun run = RunGfxScene("tilemap", std::string(device) + " --size 64x64 --table " + table + " --poses " + poses);
        ASSERT_EQ(run.status, 0) << run.Report();
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        for (uint32_t y = 0; y < 64; ++y)
        {
            for (uint32_t x = 0; x < 64; ++x)
            {
                const bool card = x >= 40 && x < 56 && y >= 16 && y < 48;
                const bool tile = x < 16 && y >= 48;
                const uint8_t* pixel = frame.Pixel(x, y);
                const int wanted[3] = {card ? 255 : 0, 0, tile ? 255 : 0};
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_EQ(int(pixel[channel]), wanted[channel]) << "pixel (" << x << ", " << y << ") channel " << channel;
            }
        }
        const std::vector<GfxSceneCheckPixel> checks = ReadGfxSceneCheckPixels(run.folder + "/checks.txt");
        ASSERT_EQ(checks.size(), 2u);
        for (const GfxSceneCheckPixel& check : checks)
        {
            SCOPED_TRACE(check.node);
            const bool tile = check.node == "Tile";
            EXPECT_EQ(check.rgba[0], tile ? 0 : 255);
            EXPECT_EQ(check.rgba[2], tile ? 255 : 0);
            // The check pixel of a one-coloured quad is at its centre.
            EXPECT_NEAR(double(check.x), tile ? 8.0 : 48.0, 1.0);
            EXPECT_NEAR(double(check.y), tile ? 56.0 : 32.0, 1.0);
        }
        RemoveGfxSceneRun(run);
    }
}

TEST(GfxSceneTilemap, BadPosesOrAPerspectiveCameraAreRefusedWithTheirReason)
{
    SampleGameTableFolder folder;
    folder.WriteTextures();
    const std::string table = folder.Write("card.txt", kTilemapCardTable);
    std::string perspectiveText = kTilemapCardTable;
    perspectiveText.erase(perspectiveText.find("orthographic 2\n"), std::string("orthographic 2\n").size());
    const std::string perspective = folder.Write("perspective.txt", perspectiveText);
    struct BadCase
    {
        const char* name;
        std::string table;
        std::string poses;
        const char* logPart;
    };
    const BadCase cases[] = {
        {"no pose of a drawn body", table, "step=7 pose self=Other x=1 y=0 angle=0\n", "the poses name no pose of Card"},
        {"no pose at all", table, "step=7 collision self=Card other=Row\n", "holds no pose"},
        {"a second pose of one body", table, "step=7 pose self=Card x=1 y=0 angle=0\nstep=7 pose self=Card x=1 y=0 angle=0\n",
            "poses line 2: a second pose of Card"},
        {"poses of two steps", table, "step=7 pose self=Card x=1 y=0 angle=0\nstep=8 pose self=Row x=1 y=0 angle=0\n",
            "poses line 2: a pose of step 8 after those of step 7"},
        {"a pose that is no number", table, "step=7 pose self=Card x=nan y=0 angle=0\n", "poses line 1: a pose wants self=NAME"},
        {"a pose without its angle", table, "step=7 pose self=Card x=1 y=0\n", "poses line 1: a pose wants self=NAME"},
        {"a perspective camera", perspective, "step=7 pose self=Card x=1 y=0 angle=0\n", "the table's camera is not orthographic"},
        {"a second orthographic record", kTilemapCardTable + "orthographic 3\n", "step=7 pose self=Card x=1 y=0 angle=0\n",
            "a second orthographic"},
        {"an orthographic size of 0", kTilemapCardTable + "orthographic 0\n", "step=7 pose self=Card x=1 y=0 angle=0\n",
            "orthographic wants SIZE"},
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string tablePath = c.table.rfind('/', 0) == 0 ? c.table : folder.Write("bad.txt", c.table);
        const GfxSceneRun run =
            RunGfxScene("tilemap", "--device glcore --size 64x64 --table " + tablePath + " --poses " + folder.Write("poses.txt", c.poses));
        EXPECT_EQ(run.status, 2) << run.Report();
        EXPECT_NE(run.log.find(c.logPart), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
    const GfxSceneRun unposed = RunGfxScene("tilemap", "--device glcore --table " + table);
    EXPECT_EQ(unposed.status, 2) << unposed.Report();
    EXPECT_NE(unposed.log.find("--poses FILE names the bodies' logged poses"), std::string::npos) << unposed.Report();
    RemoveGfxSceneRun(unposed);
}
} // namespace
