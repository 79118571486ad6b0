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
    }
}
} // namespace
