// The "text-ui-frame" scene: a GUI window declared from a script's OnGUI on the managed runtime, in
// the built-in skin, with a button, a label the window's clip cuts off and a text field the scene
// clicked and typed "abc" into, drawn through the GUI module's clip stack, styles, device target,
// the text module and the built-in clip materials. Its own frame equals the raw GL reference within
// 1; Vulkan (validation layer on) and the threaded GL device give the same bytes. Drawn again into
// an RGBA render texture cleared with alpha 0, the window leaves alpha 0 outside its clip and is
// opaque inside, text included. With a table of a game's frame (--table), quads and lines of text
// join it, and the reference matches outside the band at the glyphs' edges; bad tables stop it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// The script's text field, after the click and the keys the scene hands the GUI.
std::string FieldLine(const GfxSceneRun& run)
{
    return GfxSceneLogLine(run.log, "text-ui-frame: field ");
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
    // The managed runtime's start finds the classes the harness registered already.
    EXPECT_EQ(gl.log.find("conflicts with that of another class"), std::string::npos) << gl.Report();
    // "Window", "Press", "Clipped label text" and "abc" without their spaces.
    const std::string glyphs = GlyphLine(gl);
    EXPECT_EQ(glyphs, "30") << gl.Report();
    EXPECT_EQ(FieldLine(gl), "abc caret 3") << gl.Report();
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

// A frame as the text and UI game shows it: quads and lines outside the window, the window with a
// button, a label past its right edge and the focused text field with its caret. The label's text
// and ring run past the window's edge, where both must be cut.
constexpr const char* kTextUIGameFrameTable = "# a game's frame\n"
                                              "quad 20 400 60 60 128 128 128\n"
                                              "quad 180 400 60 60 0 255 255\n"
                                              "line 300 360 Score: 42\n"
                                              "window 130 100 300 200 Text and UI\n"
                                              "button 20 40 120 30 Press\n"
                                              "label 220 40 220 30 Clipped label text\n"
                                              "textfield 20 100 200 26 3 abc\n";

std::string WriteTextUIFrameTable(const std::string& name, const std::string& text)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + ".txt";
    std::ofstream(path) << text;
    return path;
}

TEST(GfxSceneTextUIFrame, AGamesFrameTableDrawsTheSkinsWindowAndEqualsTheReferenceOutsideTheGlyphEdges)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::string table = WriteTextUIFrameTable("text-ui-game-frame", kTextUIGameFrameTable);
    const std::string arguments = std::string(kTextUIFrameSize) + " --table " + table;

    ComparedImage glFrame;
    RunGfxSceneInEachThreading("text-ui-frame", "--device glcore " + arguments, [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 GL errors"), std::string::npos) << run.Report();
        // "Score: 42", "Text and UI", "Press", "Clipped label text" and "abc" without their spaces.
        EXPECT_EQ(GlyphLine(run), "41") << run.Report();
        EXPECT_EQ(CaretLine(run).find("height 0"), std::string::npos) << run.Report();
        // The script's text field took the click and the three keys.
        EXPECT_EQ(FieldLine(run), "abc caret 3") << run.Report();
        // The script's window drawn again into a render texture with alpha.
        EXPECT_EQ(AlphaLine(run), kTextUIFrameAlpha) << run.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());
    const auto pixel = [&glFrame](uint32_t x, uint32_t y) {
        const uint8_t* p = glFrame.Pixel(x, y);
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    };
    // The window's focused ring and fill, the button's fill, the field's focused ring, a quad, and
    // black past the window's right edge on the label's row.
    EXPECT_EQ(pixel(131, 200), "60 80 140");
    EXPECT_EQ(pixel(140, 280), "65 65 76");
    EXPECT_EQ(pixel(155, 165), "85 85 95");
    EXPECT_EQ(pixel(151, 225), "90 120 200");
    EXPECT_EQ(pixel(200, 430), "0 255 255");
    EXPECT_EQ(pixel(435, 150), "0 0 0");

    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan =
            RunGfxScene("text-ui-frame", std::string("--device vulkan --window 640x480 --threading ") + threading + " " + arguments);
        EXPECT_EQ(FieldLine(vulkan), "abc caret 3") << vulkan.Report();
        EXPECT_EQ(AlphaLine(vulkan), kTextUIFrameAlpha) << vulkan.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }

    // A part the table does not know, a second window, a caret past the text and no window at all
    // each stop the scene with the line named.
    const struct
    {
        const char* name;
        const char* text;
        const char* message;
    } bad[] = {
        {"unknown", "window 0 0 10 10 W\ncircle 1 2 3\n", ":2: not a part of the frame"},
        {"two-windows", "window 0 0 10 10 W\nwindow 0 0 10 10 V\n", ":2: not a part of the frame"},
        {"caret", "window 0 0 10 10 W\ntextfield 0 0 10 10 4 abc\n", ":2: not a part of the frame"},
        {"colour", "window 0 0 10 10 W\nquad 0 0 1 1 0 256 0\n", ":2: not a part of the frame"},
        {"no-window", "label 0 0 10 10 L\n", "names no window"},
    };
    for (const auto& row : bad)
    {
        SCOPED_TRACE(row.name);
        const std::string path = WriteTextUIFrameTable(std::string("text-ui-bad-") + row.name, row.text);
        const GfxSceneRun run = RunGfxScene("text-ui-frame", std::string("--device glcore ") + kTextUIFrameSize + " --table " + path);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.log.find(row.message), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
        std::remove(path.c_str());
    }
    std::remove(table.c_str());
}
} // namespace
