// The "text-ui-frame" scene: a GUI window of nine-slice styles with a button, a label the window's
// clip cuts off and a text field with its text and caret, drawn through the GUI's clip stack, styles,
// device target, the text module and the built-in clip materials; the GL frame equals the raw GL reference within 1, Vulkan (validation
// layer on) and the threaded GL device give the same bytes. Drawn again into an RGBA render texture
// cleared with alpha 0, the window leaves alpha 0 outside its clip and is opaque inside, text included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
constexpr const char* kTextUIFrameSize = "--size 640x480";

std::string CaretLine(const GfxSceneRun& run)
{
    return GfxSceneLogLine(run.log, "text-ui-frame: caret ");
}

std::string GlyphLine(const GfxSceneRun& run)
{
    return GfxSceneLogLine(run.log, "text-ui-frame: glyphs ");
}

// The label's glyphs cross the window's right border ring: a text draw that wrote its coverage as
// the target's alpha would leave holes there.
constexpr const char* kTextUIFrameAlpha = "outside the window 0..0, past its edge under the label 0..0, its border ring 255..255";

std::string AlphaLine(const GfxSceneRun& run)
{
    return GfxSceneLogLine(run.log, "text-ui-frame: alpha ");
}

TEST(GfxSceneTextUIFrame, TheWindowIsClippedAndEqualsTheReferenceOnEveryDeviceAndThreading)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    const GfxSceneRun gl = RunGfxScene("text-ui-frame", std::string("--device glcore ") + kTextUIFrameSize);
    ASSERT_EQ(gl.status, 0) << gl.Report();
    // The caret sits after "abc" inside the field's padding, one line of the built-in font tall.
    const std::string caret = CaretLine(gl);
    EXPECT_EQ(caret.find("height 0"), std::string::npos) << caret;
    EXPECT_EQ(gl.log.find("DrawGUITexture: texture is null"), std::string::npos) << gl.Report();
    // "Press", "Clipped label text" and "abc" without their spaces.
    const std::string glyphs = GlyphLine(gl);
    EXPECT_EQ(glyphs, "24") << gl.Report();
    // None before the first material request, opaque inside a transparent one-texel frame after.
    EXPECT_EQ(GfxSceneLogLine(gl.log, "text-ui-frame: clip texture "), "before the materials none, 16x16, inside 255..255, border 0..0");
    ImageCompareOptions options;
    options.tolerance = 1;
    const ImageCompareResult reference = CompareImageFiles(gl.FramePath(), gl.ReferencePath(), options);
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    EXPECT_EQ(AlphaLine(gl), kTextUIFrameAlpha) << gl.Report();
    EXPECT_EQ(GfxSceneLogLine(gl.log, "text-ui-frame: the render texture's colours differ from the back buffer's at "), "0 pixels");
    ComparedImage glFrame;
    ASSERT_TRUE(gl.ReadFrame(glFrame));
    // Past the window's right edge the label's row keeps the cleared background.
    const size_t clipped = (size_t(190) * size_t(glFrame.width) + 420) * 4;
    ASSERT_LT(clipped + 2, glFrame.rgba.size());
    EXPECT_EQ(glFrame.rgba[clipped], 25);
    EXPECT_EQ(glFrame.rgba[clipped + 1], 25);
    EXPECT_EQ(glFrame.rgba[clipped + 2], 25);
    RemoveGfxSceneRun(gl);

    const GfxSceneRun threaded = RunGfxScene("text-ui-frame", std::string("--device glcore --threading mt ") + kTextUIFrameSize);
    ASSERT_EQ(threaded.status, 0) << threaded.Report();
    EXPECT_EQ(CaretLine(threaded), caret);
    EXPECT_EQ(GlyphLine(threaded), glyphs);
    EXPECT_EQ(AlphaLine(threaded), kTextUIFrameAlpha);
    ComparedImage threadedFrame;
    ASSERT_TRUE(threaded.ReadFrame(threadedFrame));
    EXPECT_TRUE(threadedFrame.rgba == glFrame.rgba) << "the threaded device's frame differs from the direct one";
    RemoveGfxSceneRun(threaded);

    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan = RunGfxScene("text-ui-frame",
            std::string("--device vulkan --window 640x480 --threading ") + threading + " " + kTextUIFrameSize);
        EXPECT_EQ(CaretLine(vulkan), caret);
        EXPECT_EQ(GlyphLine(vulkan), glyphs);
        EXPECT_EQ(AlphaLine(vulkan), kTextUIFrameAlpha) << vulkan.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
} // namespace
