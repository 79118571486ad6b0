// A render texture shown on an on-screen quad, drawn by the player: ScreenTextureDrawing.cs has a
// camera render red above blue straight into a render texture, and a camera drawing straight into
// the window show it on a quad (uv (0, 0) at its bottom left) in the middle of the view; a device
// that stored the texture's rows or read them on screen the other way round shows blue above red.
// On OpenGL and on Vulkan (no validation message), direct and threaded, the screenshot and the
// window's contents while the check holds the frame show red in the quad's upper half, blue in its
// lower and the background around it, each within 2 per channel of the first run's screenshot.
#include "artifacts/generated/common/runtime/Tests/ScreenCaptureProbes.h"

namespace
{
class ScreenTextureDrawing : public ProbedDrawingRunTest
{
};

TEST_F(ScreenTextureDrawing, TheQuadShowsTheRenderTextureRedAboveBlueOnOpenGLAndVulkanDirectAndThreaded)
{
    // Viewport points (x right, y up): the quad covers a quarter to three quarters of the view.
    const ScreenCaptureProbe probes[] = {
        {"the quad's upper half", 0.5, 0.65, {255, 0, 0}},
        {"the quad's lower half", 0.5, 0.35, {0, 0, 255}},
        {"the background", 0.1, 0.5, {128, 128, 128}},
    };
    // The text asset that makes the drawing game run the check (ScreenTextureDrawing.cs names it too).
    ExpectCheckShowsProbesOnEachDevice("ScreenTexture", "checks/screentexture", probes);
}
} // namespace
