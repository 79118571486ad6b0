// What a game draws on its first post-processing effect and render texture, drawn by the player:
// EffectsTargetsDrawing.cs gives the sample scene's camera an OnRenderImage tint through a copy of
// the sample material (which tests the depth), command buffers after the image effects and after
// everything that draw the Lantern's mesh beside it, and a render texture of a second camera shown
// on a quad. Both late meshes show in their own colours, untinted, on OpenGL and on Vulkan (no
// validation message), and the two runs capture the same picture within 2 per channel but for a
// sliver of the pixels: on GL the tint once came out black, on both devices the late draws went
// missing behind the depth the tint's quad wrote, on Vulkan the render texture reached the quad
// upside down.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "artifacts/generated/common/runtime/Tests/GraphicsBindingDrawingRun.h"

namespace
{
// The text asset that makes the drawing game run the check (EffectsTargetsDrawing.cs names it too).
constexpr const char* kEffectsTargetsMarkerPath = "checks/effectstargets";
// The late meshes' colours (EffectsTargetsDrawing.cs), in bytes.
constexpr int32_t kEffectsTargetsAfterEffects[3] = {230, 51, 230};
constexpr int32_t kEffectsTargetsAfterEverything[3] = {255, 255, 51};

class EffectsTargetsDrawing : public GraphicsBindingDrawingRunTest
{
};

TEST_F(EffectsTargetsDrawing, TheEffectTheLateDrawsAndTheRenderTextureCaptureTheSameOnOpenGLAndVulkan)
{
    ComparedImage captures[2];
    const GraphicsDrawingDevice devices[2] = {kGraphicsDrawingOnOpenGL, kGraphicsDrawingOnVulkan};
    for (int index = 0; index < 2; ++index)
    {
        const char* name = devices[index] == kGraphicsDrawingOnVulkan ? "effects-targets-vulkan" : "effects-targets-glcore";
        SCOPED_TRACE(name);
        const GraphicsDrawingRun run = RunDrawingChecks(name, devices[index],
            [](SampleGameOptions& options) { options.resources.push_back({kEffectsTargetsMarkerPath, "EffectsTargets"}); });
        ExpectEveryDrawingCheckPassed(run);
        EXPECT_NE(run.log.find("\nPASS EffectsTargets\n"), std::string::npos) << run.Report();
        ASSERT_TRUE(run.ReadScreenshot("EffectsTargets.png", captures[index])) << run.Report();
        // The colours of the meshes drawn after the image effects and after everything, untinted.
        for (const int32_t* color : {kEffectsTargetsAfterEffects, kEffectsTargetsAfterEverything})
        {
            uint64_t shown = 0;
            for (size_t i = 0; i + 3 < captures[index].rgba.size(); i += 4)
                shown += std::abs(captures[index].rgba[i] - color[0]) <= 3 && std::abs(captures[index].rgba[i + 1] - color[1]) <= 3 &&
                         std::abs(captures[index].rgba[i + 2] - color[2]) <= 3;
            EXPECT_GE(shown, 20u) << "a late mesh of colour " << color[0] << " " << color[1] << " " << color[2] << " is missing";
        }
    }
    ASSERT_EQ(captures[0].width, captures[1].width);
    ASSERT_EQ(captures[0].height, captures[1].height);
    // Something was drawn: not one colour over the whole window.
    bool varied = false;
    for (size_t i = 4; i < captures[0].rgba.size() && !varied; i += 4)
        varied = captures[0].rgba[i] != captures[0].rgba[0] || captures[0].rgba[i + 1] != captures[0].rgba[1] ||
                 captures[0].rgba[i + 2] != captures[0].rgba[2];
    EXPECT_TRUE(varied) << "the OpenGL capture is one colour";
    uint64_t differing = 0;
    const uint64_t pixels = uint64_t(captures[0].width) * captures[0].height;
    for (uint64_t pixel = 0; pixel < pixels; ++pixel)
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(int(captures[0].rgba[pixel * 4 + channel]) - int(captures[1].rgba[pixel * 4 + channel])) > 2)
            {
                ++differing;
                break;
            }
    EXPECT_LE(differing, pixels / 200) << differing << " of " << pixels << " pixels differ between the devices";
}
} // namespace
