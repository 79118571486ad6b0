// The command buffer blit drawn by the player: the two quads CommandBufferBlitDrawing.cs renders on
// demand and copies through a temporary, read back as "CommandBufferBlit.png", compared with the
// scene harness's reference of the same quads (a table of its own: the camera at the origin with a
// field of view of 90 on the script's background, each quad a node of four vertices with a white
// texture times its colour): within 1 per channel outside the edge mask, and at the pixels the
// harness names; on OpenGL and on Vulkan, where the camera's texture once came back upside down.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/GraphicsBindingDrawingRun.h"
#include "artifacts/generated/common/runtime/Tests/GraphicsDrawingShotCompare.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr int32_t kBlitDrawingSide = 64;
// The text asset that makes the drawing game run the check (CommandBufferBlitDrawing.cs names it too).
constexpr const char* kBlitDrawingMarkerPath = "checks/commandbufferblit";

struct BlitDrawingQuad
{
    const char* node;
    // Normalized target coordinates (-1 to 1, y up), the distance, the colour (0-255).
    double left, bottom, right, top, distance;
    int32_t color[3];
};
// The quads of CommandBufferBlitDrawing.cs, nearest first.
constexpr BlitDrawingQuad kBlitDrawingQuads[] = {
    {"Near", -0.75, -0.5, 0.25, 0.5, 2.0, {204, 51, 51}},
    {"Far", 0.0, -0.75, 0.75, 0.25, 4.0, {51, 102, 204}},
};
constexpr int32_t kBlitDrawingBackground = 51;

// The table of the script's scene, with its white texture, written into `folder`.
std::string WriteBlitDrawingTable(const std::string& folder)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    std::ofstream(folder + "/white.rgba", std::ios::binary).write(reinterpret_cast<const char*>(white), 4);
    std::ostringstream out;
    const double background = kBlitDrawingBackground / 255.0;
    out << "camera 90 0.3 1000 " << background << " " << background << " " << background << " 1 0\n";
    out << "node 0 Eye -1 0 0 0 0 0 0 1\n";
    out << "texture white 1 1 white.rgba\n";
    int32_t index = 1;
    for (const BlitDrawingQuad& quad : kBlitDrawingQuads)
    {
        const double z = quad.distance;
        out << "node " << index << " " << quad.node << " -1 0 0 0 0 0 0 1\n";
        // Its own vertices take the place of the plane's.
        out << "mesh " << index << " plane 1\n";
        const double corners[4][2] = {{quad.left, quad.bottom}, {quad.left, quad.top}, {quad.right, quad.top}, {quad.right, quad.bottom}};
        for (const auto& corner : corners)
            out << "vertex " << index << " " << corner[0] * z << " " << corner[1] * z << " " << z << " 0 0\n";
        out << "triangle " << index << " 0 1 2\ntriangle " << index << " 0 2 3\n";
        out << "material " << index << " white " << quad.color[0] / 255.0 << " " << quad.color[1] / 255.0 << " "
            << quad.color[2] / 255.0 << " 1\n";
        ++index;
    }
    const std::string path = folder + "/CommandBufferBlit.table";
    std::ofstream(path) << out.str();
    return path;
}

class CommandBufferBlitDrawing : public GraphicsBindingDrawingRunTest
{
};

TEST_F(CommandBufferBlitDrawing, TheQuadsCopiedThroughATemporaryMatchTheHarnessReferenceOnEachDevice)
{
    char pattern[] = "/tmp/QueltCommandBufferBlitXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string table = WriteBlitDrawingTable(folder);

    struct BlitDrawingDevice
    {
        const char* name;
        GraphicsDrawingDevice device;
    };
    for (const BlitDrawingDevice device :
        {BlitDrawingDevice{"glcore", kGraphicsDrawingOnOpenGL}, BlitDrawingDevice{"vulkan", kGraphicsDrawingOnVulkan}})
    {
        SCOPED_TRACE(device.name);
        const GfxSceneRun reference = RunGfxScene("sample-game", std::string("--device ") + device.name + " --size " +
                                                                     std::to_string(kBlitDrawingSide) + "x" +
                                                                     std::to_string(kBlitDrawingSide) + " --table " + table);
        ASSERT_EQ(reference.status, 0) << reference.Report();
        if (device.device == kGraphicsDrawingOnVulkan)
        {
            EXPECT_NE(reference.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos)
                << reference.Report();
        }
        const std::vector<GfxSceneCheckPixel> checks = ReadGfxSceneCheckPixels(reference.folder + "/checks.txt");
        std::set<std::string> nodes;
        for (const GfxSceneCheckPixel& check : checks)
            nodes.insert(check.node);
        EXPECT_EQ(nodes, (std::set<std::string>{"Near", "Far"})) << reference.Report();

        const GraphicsDrawingRun run = RunDrawingChecks(std::string("command-buffer-blit-") + device.name, device.device,
            [](SampleGameOptions& options) { options.resources.push_back({kBlitDrawingMarkerPath, "CommandBufferBlit"}); });
        ExpectEveryDrawingCheckPassed(run);
        EXPECT_NE(run.log.find("\nPASS CommandBufferBlit\n"), std::string::npos) << run.Report();
        EXPECT_NE(run.log.find("CommandBufferBlit: the copy through the temporary shows the quads"), std::string::npos)
            << run.Report();
        // The edges are a thin part of the picture: most of it is compared.
        ExpectScreenshotMatchesGfxSceneFrame(run, "CommandBufferBlit.png", uint32_t(kBlitDrawingSide),
            uint32_t(kBlitDrawingSide), reference, checks, uint32_t(kBlitDrawingSide * kBlitDrawingSide / 2));
        if (!HasFailure())
            RemoveGfxSceneRun(reference);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
} // namespace
