// The "particles" scene given read-back particle records (--particles FILE): the independent
// reference of the sample game's particle level. From a small records file of billboards (one
// turned), a stretched particle and a system without a material, raw GL and the harness's own
// Vulkan path each agree with the harness's CPU rasterization outside the edge mask, the devices
// agree with each other, every check pixel shows its particle's colour (the error colour without a
// material), and the quads stand where the test's own projection of the camera puts them. A file
// with a record out of place, of another shape or kind, a number that is none, a count that does
// not match or a shader the reference cannot draw is refused with its line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
const std::vector<std::string> kParticleRecordsLines = {
    "ps camera pos=0 0 -10 fov=60 near=0.3 far=100",
    "ps particle Sparks 0 pos=-3 2 0 vel=0 0 5 size=1 rot=0 color=255 64 32 255",
    "ps particle Sparks 1 pos=-3 -2 0 vel=0 0 5 size=1.5 rot=30 color=32 255 64 255",
    "ps renderer Sparks count=2 mode=Billboard lengthScale=2 velocityScale=0 shader=Test/ParticleUnlit",
    "ps particle Streaks 0 pos=3 2 0 vel=4 0 3 size=0.5 rot=0 color=64 128 255 255",
    "ps renderer Streaks count=1 mode=Stretch lengthScale=2 velocityScale=0.1 shader=Test/ParticleUnlit",
    "ps particle Plain 0 pos=3 -2 0 vel=0 0 0 size=1 rot=0 color=10 10 10 255",
    "ps renderer Plain count=1 mode=Billboard lengthScale=1 velocityScale=0 shader=none",
};

// The colour each particle shows: its own on the particle shader, the error colour without a material.
const std::map<std::string, std::vector<int>> kParticleRecordsColors = {
    {"Sparks 0", {255, 64, 32}}, {"Sparks 1", {32, 255, 64}}, {"Streaks 0", {64, 128, 255}}, {"Plain 0", {255, 0, 255}}};

struct RecordsPixel
{
    double x, y;
};

// World point (x, y, z) in the frame's pixels (rows top first) for the camera of the lines above:
// at (0, 0, -10) looking along +z, 60 degrees of vertical field of view over 480 rows.
RecordsPixel ProjectRecordsPoint(double x, double y, double z)
{
    const double scale = 240.0 / ((z + 10.0) * std::tan(30.0 * 3.14159265358979323846 / 180.0));
    return {320.0 + x * scale, 240.0 - y * scale};
}

class GfxSceneParticleRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/QueltParticleRecordsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string WriteRecords(const std::string& name, const std::function<void(std::vector<std::string>&)>& change = nullptr)
    {
        std::vector<std::string> lines = kParticleRecordsLines;
        if (change)
            change(lines);
        const std::string path = m_Folder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "w");
        for (const std::string& line : lines)
            std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
        return path;
    }

    std::string m_Folder;
};

void ExpectRecordsColor(const ComparedImage& frame, const RecordsPixel& at, const std::vector<int>& rgb, const char* what)
{
    SCOPED_TRACE(std::string(what) + " at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")");
    const uint8_t* pixel = frame.Pixel(uint32_t(at.x), uint32_t(at.y));
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(int(pixel[channel]), rgb[size_t(channel)], 1) << "channel " << channel;
}
} // namespace

TEST_F(GfxSceneParticleRecordsTest, GLAndVulkanDrawTheRecordsQuadsAsTheRasterizationAndTheTestsProjectionDo)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::string records = WriteRecords("records.txt");
    ComparedImage glFrame;
    for (const char* device : {"--device glcore", "--device vulkan --window 640x480"})
    {
        SCOPED_TRACE(device);
        const GfxSceneRun run = RunGfxScene("particles", std::string(device) + " --size 640x480 --particles " + records);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("particles: 3 systems, 4 quads at 640x480"), std::string::npos) << run.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));

        const std::vector<GfxSceneCheckPixel> checks = ReadGfxSceneCheckPixels(run.folder + "/checks.txt");
        std::map<std::string, int> named;
        for (const GfxSceneCheckPixel& check : checks)
        {
            SCOPED_TRACE(check.node);
            const auto colour = kParticleRecordsColors.find(check.node);
            ASSERT_NE(colour, kParticleRecordsColors.end()) << "a check of no particle";
            ++named[check.node];
            EXPECT_EQ(std::vector<int>(check.rgba, check.rgba + 3), colour->second);
            ExpectRecordsColor(frame, {double(check.x), double(check.y)}, colour->second, "the check pixel");
        }
        EXPECT_EQ(named.size(), kParticleRecordsColors.size());

        // Sparks 0: a unit square about its centre, about 41.6 pixels a unit at the depth of 10.
        const RecordsPixel centre = ProjectRecordsPoint(-3, 2, 0);
        ExpectRecordsColor(frame, centre, {255, 64, 32}, "Sparks 0's centre");
        ExpectRecordsColor(frame, ProjectRecordsPoint(-3 + 0.4, 2 - 0.4, 0), {255, 64, 32}, "inside Sparks 0");
        ExpectRecordsColor(frame, ProjectRecordsPoint(-3 + 0.6, 2, 0), {0, 0, 0}, "right of Sparks 0");
        // Sparks 1, half size 0.75, turned clockwise by 30 degrees as the engine turns a positive
        // angle: its corners lie 1.06 out at 15 degrees (and every quarter turn on), its edges 0.78
        // out at 45 degrees, so 0.92 out is inside at 15 degrees and outside at 45: the other way
        // round for an unturned square or one turned the other way.
        const double pi = 3.14159265358979323846;
        ExpectRecordsColor(frame, ProjectRecordsPoint(-3 + 0.92 * std::cos(pi / 12), -2 + 0.92 * std::sin(pi / 12), 0), {32, 255, 64},
            "towards Sparks 1's corner");
        ExpectRecordsColor(frame, ProjectRecordsPoint(-3 + 0.92 * std::cos(pi / 4), -2 + 0.92 * std::sin(pi / 4), 0), {0, 0, 0},
            "beyond Sparks 1's edge");
        // Streaks 0 runs back from its head at (3, 2, 0) by 2 × 0.5 / 5 + 0.1 of its velocity, to (1.8, 2, -0.9).
        const RecordsPixel head = ProjectRecordsPoint(3, 2, 0);
        const RecordsPixel tail = ProjectRecordsPoint(1.8, 2, -0.9);
        ExpectRecordsColor(frame, {0.5 * (head.x + tail.x), 0.5 * (head.y + tail.y)}, {64, 128, 255}, "the streak's middle");
        // Four fifths of the way back: inside only when the velocity scale's 0.1 is counted.
        ExpectRecordsColor(frame, ProjectRecordsPoint(3 - 4 * 0.24, 2, -3 * 0.24), {64, 128, 255}, "near the streak's tail");
        ExpectRecordsColor(frame, {tail.x - 6.0, tail.y}, {0, 0, 0}, "behind the streak's tail");
        ExpectRecordsColor(frame, {head.x + 4.0, head.y}, {0, 0, 0}, "ahead of the streak's head");

        if (glFrame.rgba.empty())
        {
            glFrame = frame;
            RemoveGfxSceneRun(run);
            continue;
        }
        // Both devices rasterize the same triangles by the same rules.
        EXPECT_TRUE(frame.rgba == glFrame.rgba) << "the Vulkan frame differs from the GL frame";
        RemoveGfxSceneRun(run);
    }
}

TEST_F(GfxSceneParticleRecordsTest, ABadRecordsFileIsRefusedWithItsLine)
{
    using Lines = std::vector<std::string>;
    const struct
    {
        const char* name;
        std::function<void(Lines&)> change;
        const char* message;
    } rows[] = {
        {"no-camera", [](Lines& lines) { lines.erase(lines.begin()); }, "particles line 1: the camera record comes first"},
        {"second-camera", [](Lines& lines) { lines.push_back(lines[0]); }, "particles line 9: the camera comes once"},
        {"camera-field-of-view", [](Lines& lines) { lines[0] = "ps camera pos=0 0 -10 fov=180 near=0.3 far=100"; },
            "particles line 1: the camera's field of view"},
        {"camera-clip-planes", [](Lines& lines) { lines[0] = "ps camera pos=0 0 -10 fov=60 near=5 far=5"; },
            "particles line 1: the camera's field of view lies outside (0, 180) or its clip planes"},
        {"not-a-number", [](Lines& lines) { lines[1] = "ps particle Sparks 0 pos=-3 nan 0 vel=0 0 5 size=1 rot=0 color=255 64 32 255"; },
            "particles line 2: a particle record is"},
        {"infinite", [](Lines& lines) { lines[1] = "ps particle Sparks 0 pos=-3 2 0 vel=0 0 inf size=1 rot=0 color=255 64 32 255"; },
            "particles line 2: a particle record is"},
        {"huge", [](Lines& lines) { lines[1] = "ps particle Sparks 0 pos=-3 2 0 vel=0 0 5 size=1e300 rot=0 color=255 64 32 255"; },
            "particles line 2: a particle record is"},
        {"short-particle", [](Lines& lines) { lines[1] = "ps particle Sparks 0 pos=-3 2 0 vel=0 0 5 size=1"; },
            "particles line 2: a particle record is"},
        {"negative-size", [](Lines& lines) { lines[1] = "ps particle Sparks 0 pos=-3 2 0 vel=0 0 5 size=-1 rot=0 color=255 64 32 255"; },
            "particles line 2: a negative size"},
        {"colour", [](Lines& lines) { lines[1] = "ps particle Sparks 0 pos=-3 2 0 vel=0 0 5 size=1 rot=0 color=256 64 32 255"; },
            "particles line 2: a colour channel"},
        {"index-skipped", [](Lines& lines) { lines[2] = "ps particle Sparks 2 pos=-3 -2 0 vel=0 0 5 size=1.5 rot=30 color=32 255 64 255"; },
            "particles line 3: particle 2 where 1 comes next"},
        {"count", [](Lines& lines) { lines.erase(lines.begin() + 2); }, "particles line 3: Sparks has 1 particle records, not count=2"},
        {"systems-mixed", [](Lines& lines) { std::swap(lines[3], lines[4]); },
            "particles line 4: a particle of Streaks before the renderer record of Sparks"},
        {"renderer-of-another", [](Lines& lines) { lines[3] = "ps renderer Fx count=2 mode=Billboard lengthScale=2 velocityScale=0 shader=none"; },
            "particles line 4: the renderer record of Fx after particles of Sparks"},
        {"mode", [](Lines& lines) { lines[5] = "ps renderer Streaks count=1 mode=Mesh lengthScale=2 velocityScale=0.1 shader=none"; },
            "particles line 6: the reference draws Billboard and Stretch particles only, not Mesh"},
        {"shader", [](Lines& lines) { lines[5] = "ps renderer Streaks count=1 mode=Stretch lengthScale=2 velocityScale=0.1 shader=Sample/Unlit"; },
            "particles line 6: the reference draws the Test/ParticleUnlit shader or none, not Sample/Unlit"},
        {"short-renderer", [](Lines& lines) { lines[5] = "ps renderer Streaks count=1 mode=Stretch"; }, "particles line 6: a renderer record is"},
        {"second-renderer", [](Lines& lines) { lines.push_back("ps renderer Plain count=0 mode=Billboard lengthScale=1 velocityScale=0 shader=none"); },
            "particles line 9: a second renderer record of Plain"},
        {"no-renderer", [](Lines& lines) { lines.pop_back(); }, "the particles of Plain have no renderer record"},
        {"other-kind", [](Lines& lines) { lines.insert(lines.begin() + 1, "ps light pos=0 0 0"); }, "particles line 2: no record kind light"},
        {"other-line", [](Lines& lines) { lines.insert(lines.begin() + 1, "Player.Update 3 frame 3"); },
            "particles line 2: a record starts with"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const GfxSceneRun run =
            RunGfxScene("particles", "--device glcore --size 64x64 --particles " + WriteRecords(std::string(row.name) + ".txt", row.change));
        EXPECT_NE(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find(row.message), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
    const GfxSceneRun missing = RunGfxScene("particles", "--device glcore --size 64x64 --particles " + m_Folder + "/none.txt");
    EXPECT_NE(missing.status, 0) << missing.Report();
    EXPECT_NE(missing.log.find("cannot read the particles file " + m_Folder + "/none.txt"), std::string::npos) << missing.Report();
    RemoveGfxSceneRun(missing);
}
