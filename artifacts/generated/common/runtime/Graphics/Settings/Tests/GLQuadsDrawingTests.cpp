// The GL drawing check in the windowed player: a quad drawn with a material's pass into a 64 x 64
// render texture and then sampled onto the screen's lower-left 64 x 64 pixels reads back red
// there, pixel for pixel, on OpenGL and on Vulkan (the Vulkan run with no validation message).
#include <cstdint>
#include <string>

#include "artifacts/generated/common/runtime/Tests/GraphicsBindingDrawingRun.h"

namespace
{
// The render texture the check loads from the resource index (GLQuadsDrawing.cs names it too).
constexpr const char* kGLQuadsTargetPath = "checks/glquads-target";
constexpr int32_t kGLQuadsTargetSide = 64;

class GLQuadsDrawing : public GraphicsBindingDrawingRunTest
{
};

TEST_F(GLQuadsDrawing, AQuadDrawnIntoARenderTextureAndSampledOntoTheScreenReadsRedOnEachDevice)
{
    for (const GraphicsDrawingDevice device : {kGraphicsDrawingOnOpenGL, kGraphicsDrawingOnVulkan})
    {
        const char* name = device == kGraphicsDrawingOnVulkan ? "vulkan" : "glcore";
        SCOPED_TRACE(name);
        const GraphicsDrawingRun run = RunDrawingChecks(name, device, [](SampleGameOptions& options) {
            options.resources.push_back({kGLQuadsTargetPath, "", false, kGLQuadsTargetSide});
        });
        ExpectEveryDrawingCheckPassed(run);
        EXPECT_NE(run.log.find("GLQuads: drawn into the texture and onto the screen"), std::string::npos) << run.Report();
        ComparedImage image;
        ASSERT_TRUE(run.ReadScreenshot("GLQuads.png", image)) << run.Report();
        ASSERT_GE(image.width, uint32_t(kGLQuadsTargetSide));
        ASSERT_GE(image.height, uint32_t(kGLQuadsTargetSide));
        // The capture's rows run from the top: the lower-left block is its last 64 rows.
        int wrong = 0;
        std::string first;
        for (uint32_t y = image.height - kGLQuadsTargetSide; y < image.height; ++y)
            for (uint32_t x = 0; x < uint32_t(kGLQuadsTargetSide); ++x)
            {
                const uint8_t* pixel = image.Pixel(x, y);
                if (pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 255)
                    continue;
                if (wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") = " + std::to_string(pixel[0]) + ", " +
                        std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ", " + std::to_string(pixel[3]);
            }
        EXPECT_EQ(wrong, 0) << "pixels not (255, 0, 0, 255), the first " << first;
    }
}
} // namespace
