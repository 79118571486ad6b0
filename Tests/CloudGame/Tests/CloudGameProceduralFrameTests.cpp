// The cloud game's procedural materials drawn: the game from the writer with --procedural runs in
// an 832 x 560 window of the test X server, on OpenGL and on Vulkan, each directly and with the
// threaded device. Its screenshot shows each output of the computed material texel for texel on its
// quad (the material's own quad the diffuse output, two quads made at run time the normal and mask
// outputs) within 1 a channel of the reference of the scene harness's --scene procedural-material
// (the double-precision evaluation of the same package's graph, which must equal the test's own),
// and the refused archive's quad its placeholder's opaque red; the log holds the refusal's pack error, the
// Vulkan runs print no validation message, and each threaded screenshot is its direct run's, byte
// for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Tests/CloudGame/CloudGame.h"
#include "Tests/CloudGame/Tests/CloudGameProceduralLines.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/TestPaths.h"

namespace
{
// The window and quads the game's script lays out (Managed/CloudProcedural.cs): three outputs of
// 256 x 256 along the top, the refused material's 64 x 64 quad below the first.
constexpr uint32_t kFrameWidth = 832;
constexpr uint32_t kFrameHeight = 560;
constexpr uint32_t kOutputLeft[3] = {16, 288, 560};
constexpr uint32_t kOutputTop = 16;
constexpr uint32_t kRefusedLeft = 16;
constexpr uint32_t kRefusedTop = 288;
constexpr uint32_t kRefusedSide = 64;
constexpr const char* kScreenshotName = "procedural.png";

struct ProceduralFrameDevice
{
    const char* name;
    const char* device;
    bool vulkan;
    /// The scene harness's device for the reference.
    const char* harnessDevice;
};

class CloudGameProceduralFrameTest : public testing::TestWithParam<ProceduralFrameDevice>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltCloudProceduralFrame")); }
    void TearDown() override { m_Frames.Close(HasFailure()); }

    PlayerFrameFolder m_Frames;
};

// The harness's reference image as the three outputs' RGBA bytes: 256 texels a row, each output's
// rows in texture order (from the bottom), one after the other, then the placeholder's row.
std::vector<std::vector<uint8_t>> HarnessOutputs(const ComparedImage& image)
{
    const size_t side = size_t(1) << kCloudGameProceduralSideLog2;
    std::vector<std::vector<uint8_t>> outputs;
    if (image.width != side || image.height < 3 * side)
        return outputs;
    for (size_t o = 0; o < 3; ++o)
        outputs.emplace_back(image.rgba.begin() + std::ptrdiff_t(o * side * side * 4), image.rgba.begin() + std::ptrdiff_t((o + 1) * side * side * 4));
    return outputs;
}

// The screenshot's quads against the reference: rows of the screenshot run from the top, a
// texture's rows from the bottom.
void ExpectQuadsShowTheOutputs(const ComparedImage& shot, const std::vector<std::vector<uint8_t>>& reference)
{
    const uint32_t side = 1u << kCloudGameProceduralSideLog2;
    const char* const names[] = {"diffuse", "normal", "mask"};
    for (size_t o = 0; o < 3; ++o)
    {
        SCOPED_TRACE(names[o]);
        size_t wrong = 0;
        std::string first;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
            {
                const uint8_t* pixel = shot.Pixel(kOutputLeft[o] + x, kOutputTop + side - 1 - y);
                const uint8_t* texel = &reference[o][(size_t(y) * side + x) * 4];
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(pixel[c]) - int(texel[c])) > 1)
                    {
                        if (wrong++ == 0)
                            first = "texel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c) + " shows " +
                                std::to_string(pixel[c]) + ", the reference " + std::to_string(texel[c]);
                    }
            }
        EXPECT_EQ(wrong, 0u) << "channels more than 1 from the reference; the first: " << first;
    }
    size_t notRed = 0;
    for (uint32_t y = 0; y < kRefusedSide; ++y)
        for (uint32_t x = 0; x < kRefusedSide; ++x)
        {
            const uint8_t* pixel = shot.Pixel(kRefusedLeft + x, kRefusedTop + y);
            notRed += (pixel[0] < 254 || pixel[1] > 1 || pixel[2] > 1) ? 1 : 0;
        }
    EXPECT_EQ(notRed, 0u) << "pixels of the refused material's quad that are not the placeholder's red";
}
} // namespace

TEST_P(CloudGameProceduralFrameTest, TheQuadsShowTheOutputsTexelForTexelAndTheRefusedArchivesPlaceholder)
{
    const ProceduralFrameDevice& device = GetParam();
    const std::string game = m_Frames.Path() + "/game/QueltPlayer_Data";
    // No server: the game's cloud requests fail at once, which the drawing does not depend on.
    const ProgramRun written = RunCommandLine("'" + TestProgramPath("QueltCloudGameWriter") + "' '" + game +
        "' --config-url http://127.0.0.1:9/config --event-url http://127.0.0.1:9/v1/events --procedural");
    ASSERT_EQ(written.waitStatus, 0) << written.output;
    const GfxSceneRun harness = RunGfxScene("procedural-material", std::string("--device ") + device.harnessDevice);
    ASSERT_EQ(harness.status, 0) << harness.Report();
    if (device.vulkan)
    {
        EXPECT_NE(harness.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << harness.Report();
    }
    ComparedImage harnessReference;
    std::string error;
    ASSERT_TRUE(ReadPngImage(harness.ReferencePath(), harnessReference, error)) << error;
    const std::vector<std::vector<uint8_t>> reference = HarnessOutputs(harnessReference);
    ASSERT_EQ(reference.size(), 3u) << "the harness's reference is " << harnessReference.width << " x " << harnessReference.height;
    EXPECT_TRUE(reference == CloudGameProceduralReference()) << "the harness's package is not the cloud game's";

    std::vector<uint8_t> directShot;
    for (const char* threading : {"-force-gfx-direct", "-force-gfx-mt"})
    {
        SCOPED_TRACE(threading);
        WindowedPlayerOptions options;
        options.deviceArguments = {device.device, threading};
        options.vulkan = device.vulkan;
        options.width = int(kFrameWidth);
        options.height = int(kFrameHeight);
        options.extraArguments = {"-screen-fullscreen", "0"};
        options.seconds = 180.0;
        const PlayerFrameRun run = m_Frames.RunPlayer(std::string(device.name) + threading, game, options);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find(std::string("CloudGame|procedural|screenshot|") + kScreenshotName + "|832x560"), std::string::npos)
            << run.Report();
        ComparedImage shot;
        ASSERT_TRUE(run.ReadScreenshot(kScreenshotName, kFrameWidth, kFrameHeight, shot));
        ExpectQuadsShowTheOutputs(shot, reference);
        if (directShot.empty())
            directShot = shot.rgba;
        else
            EXPECT_TRUE(shot.rgba == directShot) << "the threaded device's screenshot differs from the direct run's";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, CloudGameProceduralFrameTest,
    testing::Values(ProceduralFrameDevice {"OpenGL", "-force-glcore", false, "glcore"},
        ProceduralFrameDevice {"Vulkan", "-force-vulkan", true, "vulkan"}),
    [](const testing::TestParamInfo<ProceduralFrameDevice>& info) { return std::string(info.param.name); });
