// The drawing checks of the graphics bindings in the windowed player: every check passes and the
// run quits with status 0, on OpenGL and on Vulkan, the Vulkan run with no validation message.
// The families' own tests compare the screenshots their checks take.
#include "artifacts/generated/common/runtime/Tests/GraphicsBindingDrawingRun.h"

namespace
{
class GraphicsBindingDrawing : public GraphicsBindingDrawingRunTest
{
};

TEST_F(GraphicsBindingDrawing, EveryDrawingCheckPassesAndThePlayerQuitsOnEachDevice)
{
    for (const GraphicsDrawingDevice device : {kGraphicsDrawingOnOpenGL, kGraphicsDrawingOnVulkan})
    {
        SCOPED_TRACE(device == kGraphicsDrawingOnVulkan ? "vulkan" : "glcore");
        const GraphicsDrawingRun run = RunDrawingChecks(device == kGraphicsDrawingOnVulkan ? "vulkan" : "glcore", device);
        ExpectEveryDrawingCheckPassed(run);
        // The compute check runs on every device (the game always carries its shader).
        EXPECT_NE(run.log.find("\nPASS ComputeDouble\n"), std::string::npos) << run.Report();
        // So do the checks of the graphics members game scripts use; primitives are made quietly
        // (no collider without the physics module, every mesh in the built-in resources).
        for (const char* check : {"Primitives", "ScriptGraphics", "CameraEventBuffer", "FreshCullingGroup"})
            EXPECT_NE(run.log.find(std::string("\nPASS ") + check + "\n"), std::string::npos) << check << "\n" << run.Report();
        for (const char* quiet : {"Failure to create component", "could not be loaded from the resource file"})
            EXPECT_EQ(run.log.find(quiet), std::string::npos) << quiet << "\n" << run.Report();
        // The script's instanced draw draws through the camera on the scene shader's instancing
        // variant; with a material that does not enable instancing the player says why it draws
        // nothing, once.
        EXPECT_NE(run.log.find("\nPASS Instanced\n"), std::string::npos) << run.Report();
        const char* refusal = "cannot be drawn instanced, so nothing is drawn with it: it doesn't enable instancing";
        const size_t first = run.log.find(refusal);
        EXPECT_NE(first, std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find(refusal, first + 1), std::string::npos) << run.Report();
    }
}
} // namespace
