// The tilemap level's drawn frame: the build's player runs the level in a 640 x 480 window of the
// test X server on OpenGL and on Vulkan, each directly and with the threaded device, and takes the
// screenshot its script asks for after step 100 (the bodies are not interpolated, so they stand at
// that step's logged poses). The threaded device's screenshot equals the direct one byte for byte,
// Vulkan's is within 1 a channel of OpenGL's away from the drawn outlines, the Vulkan runs print no
// validation message, and the
// test's own projection of the orthographic camera (double precision, from the level's numbers)
// finds each drawn body's sprite at the pose logged for that step and each tile's centre pure red
// or blue. Each device's direct screenshot also equals, within 1 a channel away from the drawn
// edges, the scene harness's reference drawn without the engine from the writer's exported table
// and the step's logged poses (--scene tilemap, raw GL or the harness's own Vulkan path), and the
// tile centres the harness names are pure red or blue there.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/Physics2DGame/Physics2DGame.h"
#include "Tests/Physics2DGame/Tests/Physics2DGameLog.h"
#include "Tests/TestPaths.h"

namespace physics2dtilemapframe
{
constexpr uint32_t kFrameWidth = 640;
constexpr uint32_t kFrameHeight = 480;
constexpr const char* kScreenshotName = "TilemapFrame.png";
constexpr int kScreenshotStep = 100;

constexpr int kReferenceTolerance = 1;

struct FrameDevice
{
    /// The player's device and the harness's.
    const char* name;
    std::vector<std::string> arguments;
    bool vulkan;
};
const FrameDevice kFrameGL = {"glcore", {"-force-glcore"}, false};
const FrameDevice kFrameVulkan = {"vulkan", {"-force-vulkan"}, true};

// Where the camera puts a world point, in pixels from the top left: the orthographic size is half
// the frame's height in world units.
void ProjectToFrame(double x, double y, double& column, double& row)
{
    const double pixelsPerUnit = 0.5 * kFrameHeight / kPhysics2DTilemapCameraSize;
    column = 0.5 * kFrameWidth + (x - kPhysics2DTilemapCameraCentre[0]) * pixelsPerUnit;
    row = 0.5 * kFrameHeight - (y - kPhysics2DTilemapCameraCentre[1]) * pixelsPerUnit;
}

// A quad of the frame in world units: centre and half extents (every drawn body stands level
// within a small fraction of a pixel).
struct FrameQuad
{
    double x, y, halfWidth, halfHeight;
};

// The pixels within a band of `band` pixels of any quad's outline: where two rasterisers may
// disagree on coverage. Set pixels are white.
ComparedImage EdgeMask(const std::vector<FrameQuad>& quads, double band)
{
    ComparedImage mask = ComparedImage::Filled(kFrameWidth, kFrameHeight, 0, 0, 0);
    const auto set = [&](int column, int row) {
        if (column < 0 || row < 0 || column >= int(kFrameWidth) || row >= int(kFrameHeight))
            return;
        const size_t pixel = 4 * (size_t(row) * kFrameWidth + size_t(column));
        mask.rgba[pixel] = mask.rgba[pixel + 1] = mask.rgba[pixel + 2] = 255;
    };
    for (const FrameQuad& quad : quads)
    {
        double left, top, right, bottom;
        ProjectToFrame(quad.x - quad.halfWidth, quad.y + quad.halfHeight, left, top);
        ProjectToFrame(quad.x + quad.halfWidth, quad.y - quad.halfHeight, right, bottom);
        for (int row = int(std::floor(top - band)); row <= int(std::ceil(bottom + band)); ++row)
            for (int column = int(std::floor(left - band)); column <= int(std::ceil(right + band)); ++column)
            {
                const double x = column + 0.5, y = row + 0.5;
                const bool nearSide = std::fabs(x - left) <= band || std::fabs(x - right) <= band;
                const bool nearEnd = std::fabs(y - top) <= band || std::fabs(y - bottom) <= band;
                if (nearSide || nearEnd)
                    set(column, row);
            }
    }
    return mask;
}

class Physics2DTilemapFrameTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltTilemapFrame")); }
    void TearDown() override { m_Frames.Close(HasFailure()); }

    struct Shot
    {
        PlayerFrameRun run;
        ComparedImage image;
        bool taken = false;
    };

    Shot RunPlayer(const FrameDevice& device, bool threaded)
    {
        WindowedPlayerOptions options;
        options.deviceArguments = device.arguments;
        options.deviceArguments.push_back(threaded ? "-force-gfx-mt" : "-force-gfx-direct");
        options.vulkan = device.vulkan;
        options.extraArguments = {"-tilemap-screenshot"};
        options.seconds = 120.0;
        Shot shot;
        const std::string name = std::string(device.name) + (threaded ? "-mt" : "-direct");
        shot.run = m_Frames.RunPlayer(name, TestProgramPath("Physics2DTilemap/QueltPlayer_Data"), options);
        EXPECT_EQ(shot.run.status, 0) << shot.run.Report();
        for (const char* message : {"Failed to capture screen shot", "Failed to store screen shot"})
            EXPECT_EQ(shot.run.log.find(message), std::string::npos) << message << "\n" << shot.run.Report();
        EXPECT_NE(shot.run.log.find("step=100 screenshot self=Box file=TilemapFrame.png"), std::string::npos) << shot.run.Report();
        shot.taken = shot.run.ReadScreenshot(kScreenshotName, kFrameWidth, kFrameHeight, shot.image);
        if (shot.taken)
            m_Frames.WriteImage(name + ".png", shot.image);
        return shot;
    }

    // Each drawn body's sprite (white, over the camera's background) at its logged pose of the
    // screenshot's step: its centre pixel white.
    // The logged poses of the screenshot's step, by body.
    static std::map<std::string, std::pair<float, float>> StepPoses(const Shot& shot)
    {
        std::map<std::string, std::pair<float, float>> poses;
        std::istringstream lines(shot.run.log);
        for (std::string line; std::getline(lines, line);)
        {
            if (line.rfind("step=", 0) != 0)
                continue;
            const Physics2DRecord record = ParsePhysics2DRecord(line);
            if (record.step == kScreenshotStep && record.what == "pose")
                poses[record.fields.at("self")] = {Physics2DFieldNumber(record, "x"), Physics2DFieldNumber(record, "y")};
        }
        return poses;
    }

    void ExpectBodiesAtTheirLoggedPoses(const Shot& shot)
    {
        const std::map<std::string, std::pair<float, float>> poses = StepPoses(shot);
        for (const char* body : {kPhysics2DTilemapBox, kPhysics2DTilemapCircle, kPhysics2DTilemapCapsule, kPhysics2DTilemapFloater,
                 kPhysics2DTilemapRider})
        {
            SCOPED_TRACE(body);
            ASSERT_EQ(poses.count(body), 1u) << shot.run.Report();
            double column = 0.0, row = 0.0;
            ProjectToFrame(poses.at(body).first, poses.at(body).second, column, row);
            const size_t pixel = 4 * (size_t(row) * kFrameWidth + size_t(column));
            ASSERT_LT(pixel + 3, shot.image.rgba.size());
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(shot.image.rgba[pixel + size_t(channel)], 255) << "channel " << channel << " at " << column << ", " << row;
        }
    }

    // Each tile's centre pure red or blue, red first, as the level's checker puts them.
    void ExpectTileCentres(const ComparedImage& image)
    {
        for (int i = 0; i < kPhysics2DTilemapCellCount; ++i)
        {
            SCOPED_TRACE(kPhysics2DTilemapFirstCell + i);
            double column = 0.0, row = 0.0;
            ProjectToFrame(kPhysics2DTilemapFirstCell + i + 0.5, 0.5 * kPhysics2DTilemapTop, column, row);
            const size_t pixel = 4 * (size_t(row) * kFrameWidth + size_t(column));
            ASSERT_LT(pixel + 3, image.rgba.size());
            const bool red = i % 2 == 0;
            EXPECT_EQ(image.rgba[pixel], red ? 255 : 0) << column << ", " << row;
            EXPECT_EQ(image.rgba[pixel + 1], 0) << column << ", " << row;
            EXPECT_EQ(image.rgba[pixel + 2], red ? 0 : 255) << column << ", " << row;
        }
    }

    // The harness's reference of the shot from the exported table and the shot's step's pose
    // lines, drawn on the device's own path: the shot equals it outside its edge mask and at the
    // pixels it names, and the tile centres it names are pure red or blue, one per tile.
    void ExpectTheHarnessReference(const FrameDevice& device, const Shot& shot, const std::string& shotName)
    {
        const std::string poses = m_Frames.Path() + "/" + shotName + "-poses.txt";
        {
            std::ofstream file(poses, std::ios::binary);
            std::istringstream lines(shot.run.log);
            const std::string stepPose = "step=" + std::to_string(kScreenshotStep) + " pose ";
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(stepPose, 0) == 0)
                    file << line << "\n";
            ASSERT_TRUE(file.good()) << poses;
        }
        const GfxSceneRun reference = RunGfxScene("tilemap", std::string("--device ") + device.name + " --size 640x480 --table " +
                                                                 TestProgramPath("Physics2DTilemap/Physics2DTilemap.table") +
                                                                 " --poses " + poses);
        ASSERT_EQ(reference.status, 0) << reference.Report();
        const std::vector<GfxSceneCheckPixel> checks = ReadPlayerFrameReferenceChecks(reference, device.vulkan);
        ExpectPlayerFrameMatchesReference(m_Frames.WriteImage(shotName + ".png", shot.image), shot.image, reference, checks,
            kReferenceTolerance);
        int tiles = 0;
        for (const GfxSceneCheckPixel& check : checks)
        {
            if (check.node.rfind("Tile ", 0) != 0 || check.x >= shot.image.width || check.y >= shot.image.height)
                continue;
            ++tiles;
            SCOPED_TRACE(check.node);
            const bool red = check.rgba[0] == 255 && check.rgba[1] == 0 && check.rgba[2] == 0;
            const bool blue = check.rgba[0] == 0 && check.rgba[1] == 0 && check.rgba[2] == 255;
            EXPECT_TRUE(red || blue) << "the harness names " << check.rgba[0] << ", " << check.rgba[1] << ", " << check.rgba[2];
            const uint8_t* pixel = shot.image.Pixel(check.x, check.y);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(int(pixel[channel]), check.rgba[channel]) << "channel " << channel << " at " << check.x << ", " << check.y;
        }
        EXPECT_EQ(tiles, kPhysics2DTilemapCellCount) << reference.Report();
        if (!HasFailure())
            RemoveGfxSceneRun(reference);
    }

    // The device's direct and threaded frames: the bodies where the log puts them, the two
    // screenshots the same bytes and the direct one the harness's reference. Answers the direct one.
    ComparedImage CheckDevice(const FrameDevice& device)
    {
        const Shot direct = RunPlayer(device, false);
        const Shot threaded = RunPlayer(device, true);
        if (!direct.taken || !threaded.taken)
            return {};
        ExpectBodiesAtTheirLoggedPoses(direct);
        ExpectTileCentres(direct.image);
        EXPECT_TRUE(threaded.image.rgba == direct.image.rgba) << "the threaded device's screenshot differs from the direct one's";
        ExpectTheHarnessReference(device, direct, std::string(device.name) + "-direct");
        return direct.image;
    }

    PlayerFrameFolder m_Frames;
};

TEST_F(Physics2DTilemapFrameTest, TheOpenGLFrameShowsTheBodiesAtTheStepsPosesDirectAndThreadedAndEqualsTheReference)
{
    CheckDevice(kFrameGL);
}

TEST_F(Physics2DTilemapFrameTest, TheVulkanFrameShowsTheBodiesAtTheStepsPosesEqualsTheReferenceAndIsWithinOneOfOpenGLs)
{
    const ComparedImage vulkan = CheckDevice(kFrameVulkan);
    ASSERT_FALSE(vulkan.rgba.empty());
    const Shot gl = RunPlayer(kFrameGL, false);
    ASSERT_TRUE(gl.taken);
    ExpectTileCentres(gl.image);
    // Outside the outlines of the tiles and of the bodies' sprites at the step's poses.
    std::vector<FrameQuad> quads;
    for (int i = 0; i < kPhysics2DTilemapCellCount; ++i)
        quads.push_back({kPhysics2DTilemapFirstCell + i + 0.5, 0.5 * kPhysics2DTilemapTop, 0.5, 0.5 * kPhysics2DTilemapTop});
    const std::map<std::string, std::pair<float, float>> poses = StepPoses(gl);
    for (const auto& [body, pose] : poses)
    {
        if (body == kPhysics2DTilemapPendulum)
            continue;
        const double halfWidth = body == kPhysics2DTilemapCapsule ? 0.5 * kPhysics2DTilemapCapsuleSize[0] : 0.5;
        quads.push_back({pose.first, pose.second, halfWidth, 0.5});
    }
    const std::string mask = m_Frames.WriteImage("edges.png", EdgeMask(quads, 1.5));
    const ImageCompareResult across = RunImageCompare({m_Frames.WriteImage("glcore-across.png", gl.image),
        m_Frames.WriteImage("vulkan-across.png", vulkan), "--tolerance", "1", "--mask", mask});
    EXPECT_EQ(across.status, kImagesMatch) << across.message;
}
} // namespace physics2dtilemapframe
