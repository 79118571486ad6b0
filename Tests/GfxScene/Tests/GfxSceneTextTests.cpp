// The "text" scene: a text mesh in the built-in dynamic font, drawn through its renderer with the
// font's material on the built-in font shader, on GL core and Vulkan (validation layer on), direct
// and threaded. Each frame equals, within 1 per channel (the blend's rounding), the harness's
// picture composed from the coverage FreeType itself renders for the same characters at the
// places FreeType's own metrics give: a glyph atlas sampled off its texels, a glyph placed off the
// pen or the baseline, a coverage read from the wrong channel or a blend other than the coverage's
// alpha shows there. The two devices' frames agree within 1 per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
TEST(GfxSceneText, ATextMeshInTheBuiltinFontShowsFreeTypesOwnGlyphCoverageOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ExpectGfxSceneMatchesOutsideEdgesOnGLAndVulkan("text", "160x64", [](const GfxSceneRun& run) {
        // Four vertices a character, spaces included, and the closing quad of the line.
        EXPECT_EQ(GfxSceneLogLine(run.log, "text: "), "52 vertices") << run.Report();
    });
}
} // namespace
