// The "screen-texture" scene: a camera renders red above blue into a render texture, and a camera
// drawing straight into the back buffer shows it on a quad (uv (0, 0) at its bottom left), on GL
// core and Vulkan (validation layer on), direct and threaded: a device that stored the texture's
// rows or read them on screen the other way round shows blue above red. Each frame equals the
// harness's own picture outside the pixels next to the quad's outline and middle row, and the two
// devices' frames agree within 1 per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
TEST(GfxSceneScreenTexture, TheQuadShowsTheRenderTextureRedAboveBlueOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    ExpectGfxSceneMatchesOutsideEdgesOnGLAndVulkan("screen-texture", "160x120", [](const GfxSceneRun&) {});
}
} // namespace
