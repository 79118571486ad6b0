// The scene harness's "textures" scene: what the device uploaded reads back, through the
// harness's own GL calls, as the same textures made by direct GL calls; ES without extensions
// decompresses the DXT1 texture with one warning.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(GfxSceneTextures, EveryTextureReadsBackAsItsDirectGLReference)
{
    struct TexturesCase
    {
        const char* arguments;
        /// The DXT1 texture is decompressed (no DXT1 sampling without extensions on ES).
        bool decompressed;
    };
    const TexturesCase cases[] = {
        {"--device glcore", false},
        {"--device gles3", false},
        {"--device gles3 -force-clamped", true},
        {"--device glcore --threading st", false},
        {"--device glcore --threading mt", false},
    };
    for (const TexturesCase& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const GfxSceneRun run = RunGfxScene("textures", c.arguments);
        const std::string text = run.output + run.log;
        ASSERT_EQ(run.status, 0) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
        EXPECT_NE(text.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos);
        const ImageCompareResult reference = run.Compare();
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        EXPECT_EQ(c.decompressed ? 1u : 0u, CountOf(run.log, "DXT1 texture format (graphics format 94) is not supported on this device; the texture is decompressed"));
        // The copy into the RGBA16F texture is refused with both GL internal formats.
        EXPECT_EQ(1u, CountOf(run.log, "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=" +
                                              std::to_string(0x8058) + ", blockSize=4 ; dst=" + std::to_string(0x881A) + ", blockSize=8)"));
        RemoveGfxSceneRun(run);
    }
}
} // namespace
