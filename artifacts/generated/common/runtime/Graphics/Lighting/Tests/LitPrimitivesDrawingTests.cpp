// The default material lit as a game expects it: the drawing check rebuilds the sample scene from
// GameObject.CreatePrimitive shapes on the default material (the built-in "Standard" shader), lit
// by the scene's shadowed Sun and its Lamp, and its capture is compared with the scene harness's
// lit reference of the sample scene's exported table, which evaluates the lit formula per pixel
// with each light's shadow decided by a ray test: within 2 per channel outside the reference's
// mask (the triangle edges and the band round each shadow outline), and at the pixels the reference
// names (the Player's shadow from each light on the Ground, the lit and shaded sides of the boxes).
// On OpenGL and on Vulkan, whose runs print no validation message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/GraphicsBindingDrawingRun.h"
#include "artifacts/generated/common/runtime/Tests/GraphicsDrawingShotCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kLitPrimitivesTable = "SampleGameScene/SampleGameScene.table";
constexpr const char* kLitPrimitivesShot = "LitPrimitives.png";
// The lit formula's rounding on two paths, as the lit sample game's frame allows.
constexpr int kLitPrimitivesTolerance = 2;

struct LitPrimitivesDevice
{
    const char* name;
    GraphicsDrawingDevice device;
};

class LitPrimitivesDrawing : public GraphicsBindingDrawingRunTest, public testing::WithParamInterface<LitPrimitivesDevice>
{
};

TEST_P(LitPrimitivesDrawing, ThePrimitivesOnTheDefaultMaterialAreLitAndShadowedAsTheRayTestedReference)
{
    const LitPrimitivesDevice& device = GetParam();
    const GfxSceneRun reference = RunGfxScene("sample-game-lit",
        std::string("--device ") + device.name + " --size 640x480 --table " + TestProgramPath(kLitPrimitivesTable));
    ASSERT_EQ(reference.status, 0) << reference.Report();
    if (device.device == kGraphicsDrawingOnVulkan)
    {
        EXPECT_NE(reference.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << reference.Report();
    }
    const std::vector<GfxSceneCheckPixel> checks = ReadGfxSceneCheckPixels(reference.folder + "/checks.txt");
    EXPECT_FALSE(checks.empty()) << "the reference names no pixel to check\n" << reference.Report();

    const GraphicsDrawingRun run = RunDrawingChecks(std::string("lit-primitives-") + device.name, device.device);
    ExpectEveryDrawingCheckPassed(run);
    // The edges and the shadow outlines' bands: most of the frame is compared.
    ExpectScreenshotMatchesGfxSceneFrame(run, kLitPrimitivesShot, 640u, 480u, reference, checks, 640u * 480u / 4u, kLitPrimitivesTolerance);
    if (!HasFailure())
        RemoveGfxSceneRun(reference);
}

INSTANTIATE_TEST_SUITE_P(Devices, LitPrimitivesDrawing,
    testing::Values(LitPrimitivesDevice {"glcore", kGraphicsDrawingOnOpenGL}, LitPrimitivesDevice {"vulkan", kGraphicsDrawingOnVulkan}),
    [](const testing::TestParamInfo<LitPrimitivesDevice>& info) { return std::string(info.param.name); });
} // namespace
