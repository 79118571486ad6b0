// The "text" scene: a centred two-line text mesh with a bold and a colour tag, drawn through its
// renderer, and a pixel-correct GUI text drawn by the camera's GUI layer, both in the built-in
// dynamic font on the built-in font shader, on GL core and Vulkan (validation layer on, the atlas
// written on the CPU there), direct and threaded. Each frame equals, within 1 per channel (the
// blend's rounding), the harness's picture composed from the coverage FreeType itself renders for
// the same characters of the same faces at the places the layout's formulas give: a glyph atlas
// sampled off its texels, a glyph placed off the pen, the line or the baseline, a tag's style or
// colour lost, an anchor or alignment shift gone wrong, a coverage read from the wrong channel or a
// blend other than the coverage's alpha shows there. The two devices' frames agree within 1 per
// channel. The threaded devices' runs are what the thread-sanitizer build runs of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
TEST(GfxSceneTextConcurrency, ATextMeshAndAGUITextShowFreeTypesOwnGlyphCoverageOnGLAndVulkanDirectAndThreaded)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    // The threaded Vulkan frame must be the direct one's bytes, as the threaded GL frames are.
    ComparedImage vulkanDirect;
    ExpectGfxSceneMatchesOutsideEdgesOnGLAndVulkan("text", "640x480", [&vulkanDirect](const GfxSceneRun& run) {
        // Four vertices a UTF-16 unit of the tagged text (the tags' own hidden), and the closing
        // quad of the last line.
        EXPECT_EQ(GfxSceneLogLine(run.log, "text: "), "260 vertices") << run.Report();
        // The upper-right anchor puts the GUI text's rectangle's right and top edges on its pixel
        // point: the viewport's corner (640, 480) moved by the offset (-12, -10).
        std::istringstream rect(GfxSceneLogLine(run.log, "text: score rect "));
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
        ASSERT_TRUE(rect >> x >> y >> width >> height) << run.Report();
        EXPECT_EQ(x + width, 628.0f);
        EXPECT_EQ(y + height, 470.0f);
        EXPECT_GT(width, 0.0f);
        EXPECT_GT(height, 0.0f);
        const bool vulkan = run.log.find("scene text on vulkan") != std::string::npos;
        EXPECT_EQ(GfxSceneLogLine(run.log, "text: atlas "), vulkan ? "256 x 256 on the cpu" : "256 x 256 on the device")
            << run.Report();
        if (vulkan)
        {
            ComparedImage frame;
            ASSERT_TRUE(run.ReadFrame(frame)) << run.Report();
            if (vulkanDirect.rgba.empty())
                vulkanDirect = frame;
            else
                EXPECT_TRUE(frame.rgba == vulkanDirect.rgba) << "the threaded Vulkan frame differs from the direct one";
        }
    });
}
} // namespace
