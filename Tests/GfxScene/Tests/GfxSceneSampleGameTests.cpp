// The sample-game scene: the independent reference of the sample game's frame, drawn from a table
// the test writes (the sample game's own layout: a checkered ground, an orange cube and a small
// yellow cube parented to it, a camera on a pitched rig) by raw GL and by the harness's own Vulkan
// path; the two agree with each other and with the harness's CPU rasterization outside the edge
// mask, and the named check pixels show the colours the materials give.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/SampleGameTableFolder.h"
#include "Tests/TestPaths.h"

namespace
{
// The camera record ends in its clear colour and node: 0.0625, 0.125 and 0.375 times 255 round to
// 16, 32 and 96, the sky that the drawing helper expects, and 2 picks Camera_Rig. That node's
// quaternion (0.17365, 0, 0, 0.98481) is a 20 degree turn about x, since sin 10 is 0.17365.
// Changing a colour here means changing the expected checks or the clear colour too.
const char* const kSampleGameTestTable = R"(# the sample game's drawn scene
node 0 Ground -1 0 0 0 0 0 0 1
node 1 Player 0 0 1 0 0 0 0 1
node 2 Camera_Rig 0 0 3 -6 0.17365 0 0 0.98481
node 3 Lantern 1 0.8 0.25 0 0 0 0 1
node 4 Sun -1 0 20 0 0 0.6 0 0.8
camera 60 0.3 1000 0.0625 0.125 0.375 1 2
mesh 0 plane 10
mesh 1 cube 1
mesh 3 cube 0.3   # a comment after a record
texture checker 64 64 checker.rgba bilinear repeat
texture white 4 4 white.rgba
material 0 checker 1 1 1 1
material 1 white 1 0.5 0 1
material 3 white 1 0.92 0.016 1
)";

// All four channels count, alpha included, and the tolerance is inclusive: with 1, a wanted 128
// accepts 127 to 129, with 0 the pixel must match exactly. The reference to an array of four makes
// the compiler refuse a colour of another length.
bool SampleGameNear(const uint8_t* pixel, const int (&rgba)[4], int tolerance)
{
    for (int c = 0; c < 4; ++c)
    {
        if (std::abs(int(pixel[c]) - rgba[c]) > tolerance)
            return false;
    }
    return true;
}

using SampleGameExpectedChecks = std::map<std::string, std::vector<std::array<int, 4>>>;

// One run of the table per device: the frame against the harness's rasterization outside the edge
// mask, the mask over every step from sky to mesh, the check pixels, and Vulkan against GL.
void ExpectSampleGameTableDrawsAlike(const std::string& table, const SampleGameExpectedChecks& expected)
{
    // One clear colour serves every table passed in, so a new table has to clear to these same
    // 8-bit values or the sky checks below fail.
    const int clear[4] = {16, 32, 96, 255};
    // Keeps the GL run alive past its loop pass, for the Vulkan pass to compare with. Its empty
    // folder name also marks that no run has been kept yet.
    GfxSceneRun glRun;
    // GL has to come first: the first pass is stored as the reference, and the checks after the
    // continue are written for the Vulkan run.
    for (const char* device : {"--device glcore", "--device vulkan --window 640x480"})
    {
        SCOPED_TRACE(device);
        const GfxSceneRun run = RunGfxScene("sample-game", std::string(device) + " --size 640x480 --table " + table);
        // A failed ASSERT leaves only this helper, so the caller still goes on to its next table.
        // It has to stop here because the frame, mask and checks read below come from a run that
        // succeeded.
        ASSERT_EQ(run.status, 0) << run.Report();
        ComparedImage frame, edges;
        std::string error;
        ASSERT_TRUE(run.ReadFrame(frame));
        ASSERT_TRUE(ReadPngImage(run.folder + "/edges.png", edges, error)) << error;
        ASSERT_EQ(frame.width, 640u);
        ASSERT_EQ(frame.height, 480u);

        // One step per channel is allowed for rounding, and masked pixels are left out, since
        // rasterizers may settle coverage differently along an edge. The options are made anew in
        // each pass, so they name the mask of the current run.
        ImageCompareOptions outsideEdges;
        outsideEdges.tolerance = 1;
        outsideEdges.maskPath = run.folder + "/edges.png";
        const ImageCompareResult rasterized = CompareImageFiles(run.FramePath(), run.ReferencePath(), outsideEdges);
        EXPECT_EQ(rasterized.status, kImagesMatch) << rasterized.message;
        // A match means something only if the mask took part, so at least one pixel must have been
        // left out by it.
        EXPECT_GT(rasterized.maskedPixels, 0u);

        // The top left is sky; every step between the sky and a mesh lies on the mask.
        EXPECT_TRUE(SampleGameNear(frame.Pixel(0, 0), clear, 0));
        EXPECT_EQ(edges.Pixel(0, 0)[0], 0);
        // A step is a pair of neighbours of which exactly one has the clear colour. It counts as
        // unmasked only when neither pixel of the pair is on the mask; one masked side is enough.
        uint64_t steps = 0, unmasked = 0;
        // Writing y + 1 < height rather than y < height - 1 keeps the unsigned arithmetic from
        // wrapping at zero, and the bound keeps the neighbour below inside the image. The x loop
        // does the same for the neighbour to the right.
        for (uint32_t y = 0; y + 1 < frame.height; ++y)
        {
            for (uint32_t x = 0; x + 1 < frame.width; ++x)
            {
                // Looking only right and down meets each pair once, as the left and upper
                // neighbours have already compared themselves with this pixel.
                for (const auto& [nx, ny] : {std::pair(x + 1, y), std::pair(x, y + 1)})
                {
                    // Both tests are exact, so a mesh pixel one step away from the clear colour
                    // still counts as mesh. Equal answers mean sky beside sky or mesh beside mesh,
                    // where no step lies.
                    if (SampleGameNear(frame.Pixel(x, y), clear, 0) == SampleGameNear(frame.Pixel(nx, ny), clear, 0))
                        continue;
                    ++steps;
                    if (edges.Pixel(x, y)[0] == 0 && edges.Pixel(nx, ny)[0] == 0)
                        ++unmasked;
                }
            }
        }
        // Without any step the unmasked count would be zero for a blank frame too, so this keeps
        // the next check from passing on nothing.
        EXPECT_GT(steps, 0u);
        EXPECT_EQ(unmasked, 0u) << "steps between the sky and a mesh outside the edge mask";

        // Gathers the colours that the run reports, by node name, for one comparison with the
        // expected map after the loop.
        SampleGameExpectedChecks shown;
        for (const GfxSceneCheckPixel& check : ReadGfxSceneCheckPixels(run.folder + "/checks.txt"))
        {
            SCOPED_TRACE(check.node);
            // The bounds are asserted before the coordinates are used, because Pixel is called
            // with them right after.
            ASSERT_LT(check.x, frame.width);
            ASSERT_LT(check.y, frame.height);
            EXPECT_EQ(edges.Pixel(check.x, check.y)[0], 0) << "a check pixel on an edge";
            // The drawn pixel may be one step off the reported colour, while the reported colour
            // itself must equal the expected one exactly in the map comparison below.
            EXPECT_TRUE(SampleGameNear(frame.Pixel(check.x, check.y), check.rgba, 1));
            shown[check.node].push_back({check.rgba[0], check.rgba[1], check.rgba[2], check.rgba[3]});
        }
        for (auto& [node, colors] : shown)
            std::sort(colors.begin(), colors.end(), std::greater<>());
        // Map equality also fails on a node that is missing, a node too many, or a different
        // number of check pixels for a node.
        EXPECT_EQ(shown, expected);

        // Only the first pass gets in here. Its folder must outlive the pass because its frame is
        // read again for the device comparison, so the continue skips the removal as well as the
        // Vulkan-only checks.
        if (glRun.folder.empty())
        {
            glRun = run;
            continue;
        }
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        // The mask used here is the one from the Vulkan run, applied to both frames with the same
        // tolerance of 1.
        const ImageCompareResult devices = CompareImageFiles(glRun.FramePath(), run.FramePath(), outsideEdges);
        EXPECT_EQ(devices.status, kImagesMatch) << devices.message;
        RemoveGfxSceneRun(run);
    }
    // The GL files can go only now, after the last comparison that reads them.
    RemoveGfxSceneRun(glRun);
}

TEST(GfxSceneSampleGame, TheTableDrawsAlikeOnGLAndVulkanAndAsTheHarnessRasterizesIt)
{
    // The materials' colours times white or the checker's two colours, in 8 bits; both tables
    // clear to (16, 32, 96).
    SampleGameTableFolder folder;
    // The test's table names checker.rgba and white.rgba, so these files must be written before
    // the table is run.
    folder.WriteTextures();
    struct TableCase
    {
        const char* name;
        std::string table;
        SampleGameExpectedChecks checks;
    };
    // Worked from the test's table: material 1 has green 0.5, and 0.5 x 255 = 127.5 becomes 128;
    // material 3 has 0.92 and 0.016, giving 234.6 and 4.08, so 235 and 4. The ground's material is
    // all ones and leaves the checker's 230 and 60 unchanged, which is why Ground has two entries
    // and each cube one.
    const TableCase cases[] = {
        {"the test's table", folder.Write("table.txt", kSampleGameTestTable),
            {{"Ground", {{230, 230, 230, 255}, {60, 60, 60, 255}}}, {"Player", {{255, 128, 0, 255}}},
                {"Lantern", {{255, 235, 4, 255}}}}},
        {"the sample game's example", TestSourcePath("Tests/SampleGame/SampleGameScene.table"),
            {{"Ground", {{224, 224, 224, 255}, {48, 96, 48, 255}}}, {"Player", {{255, 128, 0, 255}}},
                {"Lantern", {{255, 223, 32, 255}}}}},
    };
    for (const TableCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectSampleGameTableDrawsAlike(c.table, c.checks);
    }
}

// The camera sits on a pivot turned half round (it looks down world -z from z = 1), the card on a
// holder: at depth 2 with a field of view of 90 a 2 x 2 card fills the middle half of the camera's
// square view, pixels 16 to 47 either way of a 64 x 64 frame. With a viewport record of the bottom
// right quarter the card fills the middle half of that quarter, the rest of the quarter is
// cleared, and every pixel outside it is on the mask (the player leaves them as they were).
TEST(GfxSceneSampleGame, ACardThroughParentChainsFillsTheMiddleHalfOfTheViewOnGLAndVulkan)
{
    SampleGameTableFolder folder;
    folder.WriteTextures();
    // Traced through the parents: the half turn about y carries the Eye from local z -1 to world z
    // 1, and the Card lies at -3 + 2 = -1, so the depth is 2. Dropping a parent's transform would
    // move one of them and change the picture. The card's quarter turn about x stands the flat
    // plane upright, red against the blue clear colour. The camera record names node 1 before that
    // node is declared.
    const std::string card = R"(camera 90 0.5 100 0 0 1 1 1
node 0 Pivot -1 0 0 0 0 1 0 0
node 1 Eye 0 0 0 -1 0 0 0 1
node 2 Holder -1 0 0 -3 0 0 0 1
node 3 Card 2 0 0 2 -0.70710678 0 0 0.70710678
mesh 3 plane 2
texture white 4 4 white.rgba
material 3 white 1 0 0 1
)";
    struct CardCase
    {
        const char* name;
        const char* extraRecord;
        // The view's left and top pixel (rows top first) and its side.
        uint32_t left, top, side;
    };
    // The viewport record counts Y from the bottom, while top counts rows from the top: y 0 and
    // height 32 in a 64 pixel frame give top = 64 - 0 - 32 = 32.
    const CardCase cases[] = {{"the whole frame", "", 0, 0, 64}, {"the bottom right quarter", "viewport 32 0 32 32\n", 32, 32, 32}};
    for (const CardCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string table = folder.Write("card.txt", card + c.extraRecord);
        for (const char* device : {"--device glcore", "--device vulkan"})
        {
            SCOPED_TRACE(device);
            const GfxSceneRun run = RunGfxScene("sample-game", std::string(device) + " --size 64x64 --table " + table);
            ASSERT_EQ(run.status, 0) << run.Report();
            ComparedImage frame, edges;
            std::string error;
            ASSERT_TRUE(run.ReadFrame(frame));
            ASSERT_TRUE(ReadPngImage(run.folder + "/edges.png", edges, error)) << error;
            // A quarter of the view's side is the margin around the card: 16 pixels for the whole
            // frame, 8 for the smaller view.
            const uint32_t quarter = c.side / 4;
            for (uint32_t y = 0; y < 64; ++y)
            {
                for (uint32_t x = 0; x < 64; ++x)
                {
                    if (x < c.left || x >= c.left + c.side || y < c.top || y >= c.top + c.side)
                    {
                        ASSERT_NE(edges.Pixel(x, y)[0], 0) << "pixel (" << x << ", " << y << ") outside the view";
                        continue;
                    }
                    // The ranges are half open: 16 to 47 for the whole frame, 40 to 55 for the
                    // quarter. The card's sides fall on pixel borders, not on pixel centres, so
                    // each pixel is clearly in or out.
                    const bool inside = x >= c.left + quarter && x < c.left + 3 * quarter && y >= c.top + quarter &&
                                        y < c.top + 3 * quarter;
                    // Red inside, blue outside, compared with no tolerance, since 0 and 1 have
                    // exact 8-bit values.
                    const int wanted[4] = {inside ? 255 : 0, 0, inside ? 0 : 255, 255};
                    ASSERT_TRUE(SampleGameNear(frame.Pixel(x, y), wanted, 0)) << "pixel (" << x << ", " << y << ")";
                }
            }
            // The card's sides and its diagonal are edges; a pixel apart from them is not.
            const uint32_t middle = c.top + 2 * quarter - 2;
            EXPECT_NE(edges.Pixel(c.left + quarter, middle)[0], 0);
            EXPECT_NE(edges.Pixel(c.left + 3 * quarter - 1, middle)[0], 0);
            // This pixel is in the row just above the card, 15 for the whole frame, so the mask
            // must reach the background side of an edge as well as the card's side.
            EXPECT_NE(edges.Pixel(c.left + 2 * quarter - 2, c.top + quarter - 1)[0], 0);
            // Column 40 for the whole frame is clear of both the card's right side, which ends at
            // 47, and a diagonal through the centre. The next check takes a pixel in the
            // background near the view's corner.
            EXPECT_EQ(edges.Pixel(c.left + 5 * c.side / 8, middle)[0], 0);
            EXPECT_EQ(edges.Pixel(c.left + c.side / 16, c.top + c.side / 16)[0], 0);
            const std::vector<GfxSceneCheckPixel> checks = ReadGfxSceneCheckPixels(run.folder + "/checks.txt");
            // An ASSERT, because the next check indexes the first entry.
            ASSERT_EQ(checks.size(), 1u);
            EXPECT_TRUE(checks[0].x >= c.left + quarter && checks[0].x < c.left + 3 * quarter &&
                        checks[0].y >= c.top + quarter && checks[0].y < c.top + 3 * quarter);
            RemoveGfxSceneRun(run);
        }
    }
}

TEST(GfxSceneSampleGame, ATableThatCannotBeDrawnFailsWithAMessageNamingItsLine)
{
    SampleGameTableFolder folder;
    folder.WriteTextures();
    // One byte short of the 4 x 4 x 4 = 64 that a 4 by 4 texture of four channels needs.
    folder.Write("short.rgba", std::string(63, char(255)));
    const std::string base = "camera 60 0.3 1000 0 0 0 1 0\nnode 0 Eye -1 0 0 -5 0 0 0 1\nnode 1 Box -1 0 0 0 0 0 0 1\n"
                             "texture white 4 4 white.rgba\n";
    struct BadTableCase
    {
        const char* name;
        std::string text;
        const char* logPart;
    };
    // Faults of a single record are expected with its line number, while ones that concern the
    // table as a whole, such as a missing camera or a parent cycle, are matched without one. Most
    // texts carry one fault so that no other message can come first. The huge texture also has a
    // file of the wrong size, so its size limit must be tested before the file's length. The
    // viewport past the target comes with a mesh and a material, which rules out the complaint
    // that nothing is drawn.
    const BadTableCase cases[] = {
        {"an unknown record", base + "sprite 1 2 3\n", "line 5: unknown record 'sprite'"},
        {"no camera", "node 0 Eye -1 0 0 -5 0 0 0 1\n", "the table has no camera"},
        {"a camera node that is missing", "camera 60 0.3 1000 0 0 0 1 7\nnode 0 Eye -1 0 0 0 0 0 0 1\n",
            "the camera's node 7 is not in the table"},
        {"a camera with far before near", "camera 60 5 1 0 0 0 1 0\n", "line 1: the camera wants 0 < FOV < 180"},
        {"a number that is none", base + "mesh 1 cube 1x\n", "line 5: mesh wants NODE KIND SIZE"},
        {"a parent cycle", "camera 60 0.3 1000 0 0 0 1 0\nnode 0 A 1 0 0 0 0 0 0 1\nnode 1 B 0 0 0 0 0 0 0 1\n",
            "is its own ancestor"},
        {"a missing parent", "camera 60 0.3 1000 0 0 0 1 0\nnode 0 A 4 0 0 0 0 0 0 1\n", "has the parent 4, which is not in the table"},
        {"a texture file of the wrong size", base + "texture short 4 4 short.rgba\n",
            "line 5: texture 'short' wants 64 bytes in 'short.rgba', the file holds 63"},
        {"a texture file that is missing", base + "texture gone 4 4 gone.rgba\n", "line 5: cannot read the texture file"},
        {"a texture too large", base + "texture huge 16385 1 white.rgba\n", "line 5: texture wants NAME WIDTH HEIGHT FILE"},
        {"a texture sampled otherwise", base + "texture near 4 4 white.rgba point clamp\n",
            "line 5: texture 'near' is sampled point with clamp"},
        {"a mesh without a material", base + "mesh 1 cube 1\n", "line 5: the mesh of node 1 has no material"},
        {"a material's missing texture", base + "mesh 1 cube 1\nmaterial 1 nothing 1 1 1 1\n",
            "line 6: the material's texture 'nothing' is not in the table"},
        {"a triangle past the vertices", base + "mesh 1 cube 1\nmaterial 1 white 1 1 1 1\nvertex 1 0 0 0 0 0\ntriangle 1 0 0 1\n",
            "a triangle of node 1 names vertex 1 of 1"},
        {"nothing drawn", base, "the table draws no mesh"},
        {"a viewport without a width", base + "viewport 0 0 0 4\n", "line 5: viewport wants X Y WIDTH HEIGHT"},
        {"a second viewport", base + "viewport 0 0 4 4\nviewport 0 0 4 4\n", "line 6: a second viewport"},
        {"a vertex normal of no length", base + "vertex 1 0 0 0 0 0 0 0 0\n", "line 5: the vertex's normal has no length"},
        {"a vertex with half a normal", base + "vertex 1 0 0 0 0 0 0 1\n", "line 5: vertex wants NODE X Y Z U V [NX NY NZ]"},
        {"a light of an unknown type", base + "light 1 area 1 1 1 1 8 hard 1 0.05 0.4\n", "line 5: light type 'area' is neither"},
        {"a spot light without its angle", base + "light 1 spot 1 1 1 1 8 hard 1 0.05 0.4\n", "line 5: light wants NODE TYPE R G B"},
        {"a spot light's angle of 180", base + "light 1 spot 1 1 1 1 8 hard 1 0.05 0.4 180\n", "line 5: a spot light wants 0 < ANGLE < 180"},
        {"a spot light's cookie that is missing", base + "light 1 spot 1 1 1 1 8 hard 1 0.05 0.4 60 gone\n",
            "line 5: the light's cookie 'gone' is not in the table"},
        {"a point light with a cookie", base + "light 1 point 1 1 1 1 8 hard 1 0.05 0.4 white\n", "line 5: light wants NODE TYPE R G B"},
        {"a directional light's cookie without its size", base + "light 1 directional 1 1 1 1 8 hard 1 0.05 0.4 white\n",
            "line 5: light wants NODE TYPE R G B"},
        {"a directional light's cookie of no size", base + "light 1 directional 1 1 1 1 8 hard 1 0.05 0.4 white 0\n",
            "line 5: a directional light's cookie wants SIZE > 0"},
        {"a point light's cube cookie without B", base + "light 1 point 1 1 1 1 8 hard 1 0.05 0.4 cube 0.5\n",
            "line 5: light wants NODE TYPE R G B"},
        {"a point light's cube cookie of a word", base + "light 1 point 1 1 1 1 8 hard 1 0.05 0.4 cube 0.5 much\n",
            "line 5: light wants NODE TYPE R G B"},
        {"a directional light's cookie that is missing", base + "light 1 directional 1 1 1 1 8 hard 1 0.05 0.4 gone 4\n",
            "line 5: the light's cookie 'gone' is not in the table"},
        {"a point light with an angle", base + "light 1 point 1 1 1 1 8 hard 1 0.05 0.4 30\n", "line 5: light wants NODE TYPE R G B"},
        {"a light short of fields", base + "light 1 point 1 1 1 1 8 hard\n", "line 5: light wants NODE TYPE R G B"},
        {"a light's unknown shadows", base + "light 1 point 1 1 1 1 8 blurry 1 0.05 0.4\n", "line 5: light shadows 'blurry'"},
        {"a point light of no range", base + "light 1 point 1 1 1 1 0 hard 1 0.05 0.4\n", "line 5: the light wants INTENSITY"},
        {"a shadow strength above 1", base + "light 1 directional 1 1 1 1 8 hard 2 0.05 0.4\n", "line 5: the light wants INTENSITY"},
        {"a light on a missing node", base + "light 9 point 1 1 1 1 8 hard 1 0.05 0.4\n", "line 5: the light's node 9 is not in the table"},
        {"an ambient of two channels", base + "ambient 0.2 0.2\n", "line 5: ambient wants R G B"},
        {"a material's specular colour above 1", base + "material 1 white 1 1 1 1 0.5 2 0.5\n",
            "line 5: the material's specular colour wants channels from 0 to 1"},
        {"a reflection short of its blend", base + "reflection 1 1 1 1 1 1 0 0 -1 -1 -1 1 1 1\n", "line 5: reflection wants R G B A"},
        {"a reflection's box inside out", base + "reflection 1 1 1 1 1 1 0 0 -1 2 -1 1 1 1 1\n",
            "line 5: the reflection wants its colour from 0 to 1, MIN at most MAX"},
        {"a second reflection", base + "reflection 1 1 1 1 1 1 0 0 -1 -1 -1 1 1 1 1\nreflection 1 1 1 1 1 1 0 0 -1 -1 -1 1 1 1 1\n",
            "line 6: a second reflection"},
        {"three cascades", base + "quality all 40 3 0.3\n", "line 5: the quality wants DISTANCE"},
        {"a split of 1", base + "quality all 40 2 1\n", "line 5: the quality wants DISTANCE"},
        {"quality shadows unknown", base + "quality some 40 2 0.3\n", "line 5: quality shadows 'some'"},
        {"a viewport past the target", base + "mesh 1 cube 1\nmaterial 1 white 1 1 1 1\nviewport 8 0 100000 4\n",
            "the viewport (8, 0, 100000, 4) does not fit the"},
    };
    for (const BadTableCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One device is used here, as the cases are about reading the table. The file bad.txt is
        // written anew for each case.
        const GfxSceneRun run = RunGfxScene("sample-game", "--device glcore --table " + folder.Write("bad.txt", c.text));
        EXPECT_EQ(run.status, 2) << run.Report();
        // The expected text is searched for anywhere in the log, so it may be just the start of a
        // longer message.
        EXPECT_NE(run.log.find(c.logPart), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
    // With no table named at all, the run must fail with the same status 2 and tell which option
    // it wants.
    const GfxSceneRun untabled = RunGfxScene("sample-game", "--device glcore");
    EXPECT_EQ(untabled.status, 2) << untabled.Report();
    EXPECT_NE(untabled.log.find("--table FILE names the sample game's exported table"), std::string::npos) << untabled.Report();
    RemoveGfxSceneRun(untabled);
    // A path that cannot be opened must be quoted in the message just as it was given.
    const GfxSceneRun missing = RunGfxScene("sample-game", "--device glcore --table /nonexistent/table.txt");
    EXPECT_NE(missing.log.find("cannot read the table '/nonexistent/table.txt'"), std::string::npos) << missing.Report();
    RemoveGfxSceneRun(missing);
}
} // namespace
