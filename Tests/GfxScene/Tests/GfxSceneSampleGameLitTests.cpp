// The sample-game-lit scene: the independent reference of the lit sample game's frame. Its raw GL
// and Vulkan pictures agree with each other and with the CPU's evaluation of the lighting formula
// outside the mask; on a table whose light, ambient and shadow are worked out by hand the pixels
// show those values; the mask holds a band of at least three pixels around the analytic shadow
// outline and leaves the shadow's inside open; a reflection probe adds its colour where its box
// weighs the surface, tinted by the material's specular colour; and on the sample game's exported table the named
// pixels (the Player's shadows from the Sun and the Lamp on the Ground, the Player's lit side, the
// Lantern) are there, clear of the mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/SampleGameTableFolder.h"
#include "Tests/TestPaths.h"

namespace
{
// A camera 10 units above a white 20 x 20 plane looking straight down (screen up is +z), a red
// unit box floating at height 2 (from 1.5 to 2.5) and a light coming down at 45 degrees towards
// +z: the box's shadow on the plane is the square x in [-0.5, 0.5], z in [1, 3].
const char* const kSampleGameLitTestTable = R"(camera 60 0.3 100 0 0 0 1 0
node 0 Eye -1 0 10 0 0.70710678 0 0 0.70710678
node 1 Plane -1 0 0 0 0 0 0 1
node 2 Box -1 0 2 0 0 0 0 1
node 3 Sun -1 0 20 0 0.38268343 0 0 0.92387953
mesh 1 plane 20
mesh 2 cube 1
texture white 4 4 white.rgba
material 1 white 1 1 1 1
material 2 white 1 0 0 1
ambient 0.2 0.2 0.2
quality all 40 2 0.333333
)";

// The point (x, depth - 10, z) on a frame of `height` rows (4 : 3): half the height is
// depth tan 30 units.
double SampleGameLitColumn(double x, uint32_t height, double depth = 10.0)
{
    return height * 2.0 / 3.0 + x / (depth * std::tan(3.14159265358979 / 6.0)) * height * 0.5;
}
double SampleGameLitRow(double z, uint32_t height, double depth = 10.0)
{
    return height * 0.5 - z / (depth * std::tan(3.14159265358979 / 6.0)) * height * 0.5;
}

int SampleGameLitByte(double value)
{
    return int(std::lround(std::min(1.0, value) * 255.0));
}

// Both devices' runs of the table: the frame against the CPU's evaluation outside the mask, the
// two frames against each other (within 2: the devices' bilinear weights are quantised, and the
// light sum can exceed 1 and carry that further), the check pixels off the mask and as the frame
// shows them.
// Answers the GL run (kept for the caller's own checks; the caller removes it).
GfxSceneRun ExpectSampleGameLitDrawsAlike(const std::string& table, const std::string& size)
{
    GfxSceneRun glRun;
    for (const char* device : {"--device glcore", "--device vulkan"})
    {
        SCOPED_TRACE(device);
        const GfxSceneRun run = RunGfxScene("sample-game-lit", std::string(device) + " --size " + size + " --table " + table);
        EXPECT_EQ(run.status, 0) << run.Report();
        if (run.status != 0)
            return glRun;
        ImageCompareOptions outsideMask;
        outsideMask.tolerance = 2;
        outsideMask.maskPath = run.folder + "/edges.png";
        const ImageCompareResult evaluated = CompareImageFiles(run.FramePath(), run.ReferencePath(), outsideMask);
        EXPECT_EQ(evaluated.status, kImagesMatch) << evaluated.message;
        ComparedImage frame, edges;
        std::string error;
        EXPECT_TRUE(run.ReadFrame(frame));
        EXPECT_TRUE(ReadPngImage(run.folder + "/edges.png", edges, error)) << error;
        for (const GfxSceneCheckPixel& check : ReadGfxSceneCheckPixels(run.folder + "/checks.txt"))
        {
            SCOPED_TRACE(check.node);
            EXPECT_TRUE(check.x < frame.width && check.y < frame.height && check.x < edges.width && check.y < edges.height);
            if (check.x >= frame.width || check.y >= frame.height || check.x >= edges.width || check.y >= edges.height)
                continue;
            EXPECT_EQ(edges.Pixel(check.x, check.y)[0], 0) << "a check pixel on the mask";
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(int(frame.Pixel(check.x, check.y)[c]), check.rgba[c], 2) << "channel " << c;
        }
        if (glRun.folder.empty())
        {
            glRun = run;
            continue;
        }
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        const ImageCompareResult devices = CompareImageFiles(glRun.FramePath(), run.FramePath(), outsideMask);
        EXPECT_EQ(devices.status, kImagesMatch) << devices.message;
        RemoveGfxSceneRun(run);
    }
    return glRun;
}

std::map<std::string, GfxSceneCheckPixel> SampleGameLitChecksByName(const GfxSceneRun& run)
{
    std::map<std::string, GfxSceneCheckPixel> byName;
    for (const GfxSceneCheckPixel& check : ReadGfxSceneCheckPixels(run.folder + "/checks.txt"))
        byName[check.node] = check;
    return byName;
}
} // namespace

// The light's cosine on the plane is 0.7071, on the box's top too; the shadow leaves the ambient
// and, with strength s, s of the light's share out; a point light 2 above the plane with range 3
// reaches the point below it at 1 / (1 + 25 * 4 / 9) of its colour and nothing farther than 3.
TEST(GfxSceneSampleGameLit, PixelsShowTheFormulaWorkedOutByHandOnGLVulkanAndTheCPU)
{
    SampleGameTableFolder folder;
    folder.WriteTextures();
    const double cosine = std::sqrt(0.5);
    struct LitCase
    {
        const char* name;
        const char* lights;
        // Expected grey of the plane in the box's shadow and lit, red of the box's top, and the
        // plane at (0, 0, -3.5) where the point light shines.
        int shadowed, lit, boxTop, underPoint;
    };
    const LitCase cases[] = {
        {"a hard shadow at full strength", "light 3 directional 1 1 1 1 10 hard 1 0.05 0.4\n", SampleGameLitByte(0.2),
            SampleGameLitByte(0.2 + cosine), SampleGameLitByte(0.2 + cosine), SampleGameLitByte(0.2 + cosine)},
        {"a soft shadow at half strength", "light 3 directional 1 1 1 1 10 soft 0.5 0.05 0.4\n", SampleGameLitByte(0.2 + 0.5 * cosine),
            SampleGameLitByte(0.2 + cosine), SampleGameLitByte(0.2 + cosine), SampleGameLitByte(0.2 + cosine)},
        {"a light that casts none", "light 3 directional 0.5 0.5 0.5 1 10 none 1 0.05 0.4\n", SampleGameLitByte(0.2 + 0.5 * cosine),
            SampleGameLitByte(0.2 + 0.5 * cosine), SampleGameLitByte(0.2 + 0.5 * cosine), SampleGameLitByte(0.2 + 0.5 * cosine)},
        {"a point light added", "light 3 directional 1 1 1 0.5 10 hard 1 0.05 0.4\nnode 4 Bulb -1 0 2 -3.5 0 0 0 1\n"
                                "light 4 point 0.8 0.8 0.8 1 3 none 1 0.05 0.4\n",
            SampleGameLitByte(0.2), SampleGameLitByte(0.2 + 0.5 * cosine), SampleGameLitByte(0.2 + 0.5 * cosine),
            SampleGameLitByte(0.2 + 0.5 * cosine + 0.8 / (1.0 + 25.0 * 4.0 / 9.0))},
    };
    for (const LitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string table = folder.Write("lit.txt", std::string(kSampleGameLitTestTable) + c.lights);
        constexpr uint32_t kHeight = 240;
        const GfxSceneRun run = ExpectSampleGameLitDrawsAlike(table, "320x240");
        ASSERT_FALSE(run.folder.empty());
        ComparedImage frame, evaluated, edges;
        std::string error;
        ASSERT_TRUE(run.ReadFrame(frame));
        ASSERT_TRUE(ReadPngImage(run.ReferencePath(), evaluated, error)) << error;
        ASSERT_TRUE(ReadPngImage(run.folder + "/edges.png", edges, error)) << error;
        struct Probe
        {
            const char* what;
            double column, row;
            int rgb[3];
        };
        const Probe probes[] = {
            {"the shadow's middle", SampleGameLitColumn(0, kHeight), SampleGameLitRow(2, kHeight), {c.shadowed, c.shadowed, c.shadowed}},
            {"the plane in front of the box", SampleGameLitColumn(2.5, kHeight), SampleGameLitRow(-1, kHeight), {c.lit, c.lit, c.lit}},
            // (0.25, 2.5, -0.2), clear of the top's diagonal.
            {"the box's top", SampleGameLitColumn(0.25, kHeight, 7.5), SampleGameLitRow(-0.2, kHeight, 7.5), {c.boxTop, 0, 0}},
            {"below the point light", SampleGameLitColumn(0, kHeight), SampleGameLitRow(-3.5, kHeight),
                {c.underPoint, c.underPoint, c.underPoint}},
        };
        for (const Probe& probe : probes)
        {
            SCOPED_TRACE(probe.what);
            const uint32_t x = uint32_t(probe.column), y = uint32_t(probe.row);
            EXPECT_EQ(edges.Pixel(x, y)[0], 0);
            for (int channel = 0; channel < 3; ++channel)
            {
                EXPECT_NEAR(int(frame.Pixel(x, y)[channel]), probe.rgb[channel], 1) << "channel " << channel;
                EXPECT_NEAR(int(evaluated.Pixel(x, y)[channel]), probe.rgb[channel], 1) << "channel " << channel;
            }
        }
        RemoveGfxSceneRun(run);
    }
}

// The plane's material has the specular colour (0.5, 0.25, 1), the box's none; the probe's one
// colour (0.4, 0.8, 0.2) with alpha 0.5 decodes by (2, 2, 0, 1) to 2 (0.5 (0.5 - 1) + 1)^2 = 0.5
// of itself, (0.2, 0.4, 0.1), which the plane's tint makes 0.1 in every channel. Its box holds the
// plane for x up to 0.5 and the floating box whole, and fades out over 2 beyond: at x = 1.5 the
// reflection is half, at x = 3 none. The light adds 0.5 cos 45 degrees to the ambient 0.2.
TEST(GfxSceneSampleGameLit, AReflectionProbeAddsItsDecodedColourTintedByTheSpecularAndWeighedByItsBox)
{
    SampleGameTableFolder folder;
    folder.WriteTextures();
    const std::string table = folder.Write("reflection.txt",
        std::string(kSampleGameLitTestTable) +
            "material 1 white 1 1 1 1 0.5 0.25 1\nlight 3 directional 1 1 1 0.5 10 none 1 0.05 0.4\n"
            "reflection 0.4 0.8 0.2 0.5 2 2 0 1 -10 -1 -10 0.5 3 10 2\n");
    const GfxSceneRun run = ExpectSampleGameLitDrawsAlike(table, "320x240");
    ASSERT_FALSE(run.folder.empty());
    ComparedImage frame, evaluated;
    std::string error;
    ASSERT_TRUE(run.ReadFrame(frame));
    ASSERT_TRUE(ReadPngImage(run.ReferencePath(), evaluated, error)) << error;
    constexpr uint32_t kHeight = 240;
    const double lit = 0.2 + 0.5 * std::sqrt(0.5);
    const struct
    {
        const char* what;
        double column, row;
        int rgb[3];
    } probes[] = {
        {"the plane inside the box", SampleGameLitColumn(-2, kHeight), SampleGameLitRow(-2, kHeight),
            {SampleGameLitByte(lit + 0.1), SampleGameLitByte(lit + 0.1), SampleGameLitByte(lit + 0.1)}},
        {"the plane half way out", SampleGameLitColumn(1.5, kHeight), SampleGameLitRow(-2, kHeight),
            {SampleGameLitByte(lit + 0.05), SampleGameLitByte(lit + 0.05), SampleGameLitByte(lit + 0.05)}},
        {"the plane beyond the blend", SampleGameLitColumn(3, kHeight), SampleGameLitRow(-2, kHeight),
            {SampleGameLitByte(lit), SampleGameLitByte(lit), SampleGameLitByte(lit)}},
        // (0.25, 2.5, -0.2), clear of the top's diagonal: inside the box, but without specular.
        {"the box's top", SampleGameLitColumn(0.25, kHeight, 7.5), SampleGameLitRow(-0.2, kHeight, 7.5), {SampleGameLitByte(lit), 0, 0}},
    };
    for (const auto& probe : probes)
    {
        SCOPED_TRACE(probe.what);
        const uint32_t x = uint32_t(probe.column), y = uint32_t(probe.row);
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_NEAR(int(frame.Pixel(x, y)[channel]), probe.rgb[channel], 1) << "channel " << channel;
            EXPECT_NEAR(int(evaluated.Pixel(x, y)[channel]), probe.rgb[channel], 1) << "channel " << channel;
        }
    }
    RemoveGfxSceneRun(run);
}

/// The test table with a 4 x 4 cookie (columns 0 and 1 opaque, 2 and 3 at a quarter alpha) and
/// `lights` drawn alike by the engine-free paths; at each probe on the plane (x, z) the frame and
/// the CPU evaluation both hold the ambient 0.2 plus `reach` times the probe's cookie alpha.
struct SampleGameCookieProbe
{
    double x;
    double alpha;
};
void ExpectSampleGameCookieProbes(const std::string& lights, double z, double reach, std::initializer_list<SampleGameCookieProbe> probes)
{
    SampleGameTableFolder folder;
    folder.WriteTextures();
    std::string cookie;
    for (int texel = 0; texel < 16; ++texel)
        cookie += std::string(4, char(texel % 4 < 2 ? 255 : 64));
    folder.Write("cookie.rgba", cookie);
    const std::string table = folder.Write("cookie.txt", std::string(kSampleGameLitTestTable) + "texture cookie 4 4 cookie.rgba\n" + lights);
    const GfxSceneRun run = ExpectSampleGameLitDrawsAlike(table, "320x240");
    ASSERT_FALSE(run.folder.empty());
    ComparedImage frame, evaluated;
    std::string error;
    ASSERT_TRUE(run.ReadFrame(frame));
    ASSERT_TRUE(ReadPngImage(run.ReferencePath(), evaluated, error)) << error;
    constexpr uint32_t kHeight = 240;
    for (const SampleGameCookieProbe& probe : probes)
    {
        SCOPED_TRACE(probe.x);
        const uint32_t x = uint32_t(SampleGameLitColumn(probe.x, kHeight)), y = uint32_t(SampleGameLitRow(z, kHeight));
        const int expected = SampleGameLitByte(0.2 + reach * probe.alpha);
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_NEAR(int(frame.Pixel(x, y)[channel]), expected, 1) << "channel " << channel;
            EXPECT_NEAR(int(evaluated.Pixel(x, y)[channel]), expected, 1) << "channel " << channel;
        }
    }
    RemoveGfxSceneRun(run);
}

// A spot light 4 above the plane looking straight down (its node's x along +x, y along +z) with a
// cone of 90 degrees: the cookie's u runs along -x, so the plane at x = 1.5 samples u = 0.3125 of
// the cookie's opaque left half and x = -1.5 u = 0.6875 of its quarter-alpha right half. The light
// reaches both at 1 / (1 + 25 * 18.25 / 100) times the cosine 4 / sqrt(18.25).
TEST(GfxSceneSampleGameLit, ASpotLightsCookieLiesAsItsNodesAxesTurnIt)
{
    ExpectSampleGameCookieProbes("node 4 Spot -1 0 4 -3.5 0.70710678 0 0 0.70710678\nlight 4 spot 1 1 1 1 10 none 1 0.05 0.4 90 cookie\n",
        -3.5, 4.0 / std::sqrt(18.25) / (1.0 + 25.0 * 18.25 / 100.0), {{1.5, 1.0}, {-1.5, 64.0 / 255.0}});
}

// A directional light shining straight down (its node's x along +x, y along +z) at half intensity
// with the same cookie in tiles of 4: u = 0.5 + x / 4, so the plane at x = -1 samples between the
// cookie's two opaque columns, x = 1 between its two quarter-alpha ones, and x = 3 the opaque
// columns again, one tile on.
TEST(GfxSceneSampleGameLit, ADirectionalLightsCookieTilesTheWorldAlongItsNodesAxes)
{
    ExpectSampleGameCookieProbes(
        "node 4 Down -1 0 20 0 0.70710678 0 0 0.70710678\nlight 4 directional 1 1 1 0.5 10 none 1 0.05 0.4 cookie 4\n", -3.0, 0.5,
        {{-1.0, 1.0}, {1.0, 64.0 / 255.0}, {3.0, 1.0}});
}

// The shadow square's outline on screen: every pixel within two of it is masked (the band reaches
// three from the pixels next to the outline, which lie within one of it), none five or more
// inside; without shadows there is no band at all. The named shadow pixel lies inside.
TEST(GfxSceneSampleGameLit, TheMaskBandsTheAnalyticShadowOutlineAndLeavesItsInsideOpen)
{
    SampleGameTableFolder folder;
    folder.WriteTextures();
    const std::string table = folder.Write("lit.txt", std::string(kSampleGameLitTestTable) + "light 3 directional 1 1 1 1 10 hard 1 0.05 0.4\n");
    const GfxSceneRun run = RunGfxScene("sample-game-lit", "--device glcore --size 640x480 --table " + table);
    ASSERT_EQ(run.status, 0) << run.Report();
    ComparedImage edges;
    std::string error;
    ASSERT_TRUE(ReadPngImage(run.folder + "/edges.png", edges, error)) << error;
    const double left = SampleGameLitColumn(-0.5, 480), right = SampleGameLitColumn(0.5, 480);
    const double top = SampleGameLitRow(3, 480), bottom = SampleGameLitRow(1, 480);
    uint64_t near = 0, nearMasked = 0, inside = 0, insideMasked = 0;
    for (uint32_t y = uint32_t(top) - 10; y < uint32_t(bottom) + 10; ++y)
    {
        for (uint32_t x = uint32_t(left) - 10; x < uint32_t(right) + 10; ++x)
        {
            const double cx = x + 0.5, cy = y + 0.5;
            const bool deepInside = cx > left + 5 && cx < right - 5 && cy > top + 5 && cy < bottom - 5;
            const bool outside = cx < left || cx > right || cy < top || cy > bottom;
            // The distance to the square's outline: to the rectangle from outside, to its nearest
            // side from inside.
            const double dx = std::max({left - cx, 0.0, cx - right}), dy = std::max({top - cy, 0.0, cy - bottom});
            const double toOutline = outside ? std::sqrt(dx * dx + dy * dy)
                                             : std::min({cx - left, right - cx, cy - top, bottom - cy});
            const bool masked = edges.Pixel(x, y)[0] != 0;
            if (toOutline < 2)
            {
                ++near;
                nearMasked += masked;
            }
            if (deepInside)
            {
                ++inside;
                insideMasked += masked;
            }
        }
    }
    EXPECT_GT(near, 0u);
    EXPECT_EQ(nearMasked, near) << "pixels within three of the shadow's sides outside the mask";
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(insideMasked, 0u) << "pixels deep inside the shadow on the mask";
    EXPECT_NE(run.log.find("pixels in the shadow outlines' band"), std::string::npos);
    // The shadows' own mask: the shadow's middle is in it, the plane in front of the box is not.
    ComparedImage shadows;
    ASSERT_TRUE(ReadPngImage(run.folder + "/shadows.png", shadows, error)) << error;
    EXPECT_NE(shadows.Pixel(uint32_t(SampleGameLitColumn(0, 480)), uint32_t(SampleGameLitRow(2, 480)))[0], 0);
    EXPECT_EQ(shadows.Pixel(uint32_t(SampleGameLitColumn(2.5, 480)), uint32_t(SampleGameLitRow(-1, 480)))[0], 0);
    const std::map<std::string, GfxSceneCheckPixel> checks = SampleGameLitChecksByName(run);
    ASSERT_EQ(checks.count("Plane shadow-of-Box-from-Sun"), 1u) << run.Report();
    const GfxSceneCheckPixel& shadow = checks.at("Plane shadow-of-Box-from-Sun");
    EXPECT_TRUE(shadow.x > left && shadow.x < right && shadow.y > top && shadow.y < bottom) << shadow.x << ", " << shadow.y;
    RemoveGfxSceneRun(run);

    const std::string unshadowed = folder.Write("unshadowed.txt", std::string(kSampleGameLitTestTable) + "light 3 directional 1 1 1 1 10 none 1 0.05 0.4\n");
    const GfxSceneRun plain = RunGfxScene("sample-game-lit", "--device glcore --size 640x480 --table " + unshadowed);
    ASSERT_EQ(plain.status, 0) << plain.Report();
    EXPECT_NE(plain.log.find("; 0 pixels in the shadow outlines' band"), std::string::npos) << plain.Report();
    RemoveGfxSceneRun(plain);
}

// The sample game's own table as its writer exports it: both devices agree with the CPU, and the
// pixels the milestone checks are named.
TEST(GfxSceneSampleGameLit, TheSampleGamesTableNamesTheShadowsOfThePlayerAndTheLitPixels)
{
    const GfxSceneRun run = ExpectSampleGameLitDrawsAlike(TestProgramPath("SampleGameScene/SampleGameScene.table"), "640x480");
    ASSERT_FALSE(run.folder.empty());
    const std::map<std::string, GfxSceneCheckPixel> checks = SampleGameLitChecksByName(run);
    for (const char* name : {"Ground shadow-of-Player-from-Sun", "Ground shadow-of-Player-from-Lamp", "Ground lit", "Player lit"})
        EXPECT_EQ(checks.count(name), 1u) << name << "\n" << run.Report();
    bool lantern = false;
    for (const auto& [name, check] : checks)
        lantern = lantern || name.rfind("Lantern ", 0) == 0;
    EXPECT_TRUE(lantern) << run.Report();
    RemoveGfxSceneRun(run);
}

// More lights or meshes than the reference's shaders take fail the run with the limits named,
// rather than drawing a part of the scene.
TEST(GfxSceneSampleGameLit, MoreLightsOrMeshesThanTheShadersTakeFailWithTheLimits)
{
    SampleGameTableFolder folder;
    folder.WriteTextures();
    std::string lights = kSampleGameLitTestTable;
    for (int i = 0; i < 5; ++i)
        lights += "light 3 directional 1 1 1 0.1 10 none 1 0.05 0.4\n";
    std::string meshes = std::string(kSampleGameLitTestTable) + "light 3 directional 1 1 1 1 10 hard 1 0.05 0.4\n";
    for (int i = 0; i < 8; ++i)
        meshes += "node " + std::to_string(10 + i) + " Extra -1 " + std::to_string(i - 4) + " 0.5 -4 0 0 0 1\nmesh " + std::to_string(10 + i) +
                  " cube 0.2\nmaterial " + std::to_string(10 + i) + " white 1 1 1 1\n";
    for (const auto& [name, text] : {std::pair<const char*, std::string>("five lights", lights), {"ten meshes", meshes}})
    {
        SCOPED_TRACE(name);
        const GfxSceneRun run = RunGfxScene("sample-game-lit", "--device glcore --size 64x64 --table " + folder.Write("many.txt", text));
        EXPECT_EQ(run.status, 2) << run.Report();
        EXPECT_NE(run.log.find("the reference draws at most 4 lights and 8 meshes"), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
}
