// A camera drawing into the window with command buffers at its late events, drawn by the player:
// LateEventsDrawing.cs gives a camera of its own (HDR, so through a texture of its own; no
// multisampling, so that both devices' edges agree) a cube renderer in the middle of the view and
// cubes drawn by command buffers after the image effects (event 19) and after everything (event
// 20) on the left and on the right; a late event that began the target again with the camera's
// clear, or drew into another target, would wipe the camera's own cube. On OpenGL and on Vulkan
// (no validation message), direct and threaded, the screenshot and the window's contents while the
// check holds the frame show the three cubes' colours at their centres and the background in the
// corner, each within 2 per channel of the first run's screenshot.
#include "artifacts/generated/common/runtime/Tests/ScreenCaptureProbes.h"

namespace
{
class LateEventsDrawing : public ProbedDrawingRunTest
{
};

TEST_F(LateEventsDrawing, TheCamerasOwnCubeAndBothLateCubesShowOnOpenGLAndVulkanDirectAndThreaded)
{
    // Viewport points (x right, y up) and colours of LateEventsDrawing.cs, in bytes.
    const ScreenCaptureProbe probes[] = {
        {"the camera's own cube", 0.5, 0.5, {230, 77, 51}},
        {"the cube after the image effects", 0.2, 0.5, {230, 51, 230}},
        {"the cube after everything", 0.8, 0.5, {255, 255, 51}},
        {"the background", 0.02, 0.02, {26, 51, 76}},
    };
    // The text asset that makes the drawing game run the check (LateEventsDrawing.cs names it too).
    ExpectCheckShowsProbesOnEachDevice("LateEvents", "checks/lateevents", probes);
}
} // namespace
