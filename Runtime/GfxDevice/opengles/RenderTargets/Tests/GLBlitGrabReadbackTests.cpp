// The GL blitter, grabs and read-back on a real context: the blit program's texts per context
// level, region blits checked texel by texel, which road a grab takes for which source, and the
// read-back's refusal of rectangles that do not fit the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureBlitterGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/Tests/GLRenderTargetTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTextureTestSupport.h"
#include "Runtime/Math/Color.h"

namespace
{
// Looked up in the format table because ReadbackImage and ImageView take a texture format, which
// is numbered apart from the graphics formats.
int32_t TextureFormatRGBA32()
{
    return GetGraphicsFormatDesc(kFormatR8G8B8A8_UNorm).textureFormat;
}

// One context level with the text its two shaders must start with. A row may give only the version
// line when the defines after it are covered by another row.
struct BlitSourceCase
{
    int32_t level;
    const char* vertexStart;
    const char* fragmentStart;
};

TEST(TextureBlitterSourcesTest, EachContextLevelGetsItsVersionLineAndDefines)
{
    // The ES 2.0 texts start with an empty line where the others have a #version line.
    // kGLContextLevelNone is expected to give the desktop text, the same version as the core
    // levels.
    const BlitSourceCase cases[] = {
        {kGLContextLevelES20, "\n#define ATTRIBUTE_IN attribute\n", "\n#define ATTRIBUTE_IN attribute\n"},
        {kGLContextLevelES30, "#version 300 es\n#define ATTRIBUTE_IN in\n", "#version 300 es\n#define ATTRIBUTE_IN in\n"},
        {kGLContextLevelES31AEP, "#version 300 es\n", "#version 300 es\n"},
        {kGLContextLevelNone, "#version 150\n#define ATTRIBUTE_IN in\n", "#version 150\n"},
        {kGLContextLevelCore32, "#version 150\n", "#version 150\n"},
        {kGLContextLevelCore45, "#version 150\n", "#version 150\n"},
    };
    for (const BlitSourceCase& c : cases)
    {
        SCOPED_TRACE(c.level);
        const TextureBlitterSourcesGLES sources = FormatTextureBlitterSourcesGLES(c.level, 1, 0);
        const std::string vertex = sources.vertex.c_str();
        const std::string fragment = sources.fragment.c_str();
        // A find result of 0 means the text starts with the expected string; merely containing it
        // would not do, since GLSL wants #version ahead of everything but blanks and comments.
        EXPECT_EQ(0u, vertex.find(c.vertexStart));
        EXPECT_EQ(0u, fragment.find(c.fragmentStart));
        const bool es2 = c.level == kGLContextLevelES20;
        // The flag is the expected value, so each line checks presence on one side and absence on
        // the other: at ES 3.0 gl_FragColor must be missing and the declared output must be there.
        EXPECT_EQ(es2, fragment.find("#define FRAG_COLOR gl_FragColor\n") != std::string::npos);
        EXPECT_EQ(es2, fragment.find("#define SAMPLE_TEXTURE_2D texture2D\n") != std::string::npos);
        EXPECT_EQ(!es2, fragment.find("#define DECLARE_FRAG_COLOR out vec4 fragColor\n") != std::string::npos);
        // Offset in xy, scale in zw: with an offset of 0.0625 and a scale of 0.25, a vertex
        // coordinate of 1 samples at 0.3125.
        EXPECT_NE(std::string::npos, vertex.find("texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;"));
    }
}

// The level stays fixed while the two colour arguments vary. Alpha mode 0 writes alpha 1 and mode
// 1 keeps the sampled alpha, with or without the sRGB conversion.
TEST(TextureBlitterSourcesTest, TheColourVariantsPickTheirExpressionAndTheConversion)
{
    struct VariantCase
    {
        int32_t alphaMode;
        int32_t convert;
        const char* expression;
        bool conversion;
    };
    const VariantCase cases[] = {
        {0, 0, "FRAG_COLOR = vec4(c.rgb, 1.0);", false},
        {1, 0, "FRAG_COLOR = c;", false},
        {0, 1, "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);", true},
        {1, 1, "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);", true},
        {1, 2, "FRAG_COLOR = c;", false}, // only 1 converts
    };
    for (const VariantCase& c : cases)
    {
        SCOPED_TRACE(c.expression);
        // The sources object is a temporary that dies at the end of this statement, so its text is
        // copied into a std::string and no pointer into it is kept.
        const std::string fragment = FormatTextureBlitterSourcesGLES(kGLContextLevelCore45, c.alphaMode, c.convert).fragment.c_str();
        EXPECT_NE(std::string::npos, fragment.find(c.expression));
        // The function's definition is searched for, not its call, so a variant that does not
        // convert must not carry the helper at all.
        EXPECT_EQ(c.conversion, fragment.find("vec3 LinearToSRGB(vec3 c)\n{\n") != std::string::npos);
        EXPECT_NE(std::string::npos, fragment.find("uniform sampler2D tex;\n"));
    }
}

// Adds textures made directly on the device to the render target fixture. Tests push each id into
// m_Textures, and TearDown deletes them.
class GLBlitGrabReadbackTest : public GLRenderTargetTest
{
protected:
    // A 256 x 128 texture whose texel (x, y) is (x, y * 2, 7, 255).
    TextureID PatternTexture()
    {
        const TextureID id = m_Device->CreateTextureID();
        std::vector<uint8_t> texels(256 * 128 * 4);
        for (int32_t y = 0; y < 128; ++y)
        {
            for (int32_t x = 0; x < 256; ++x)
            {
                uint8_t* texel = &texels[size_t(y * 256 + x) * 4];
                texel[0] = uint8_t(x);
                // Doubling y keeps rows apart and still fits a byte, as 127 * 2 is 254. Red and
                // green together name each texel: (16, 8) holds (16, 16, 7, 255).
                texel[1] = uint8_t(y * 2);
                texel[2] = 7;
                texel[3] = 255;
            }
        }
        m_Device->UploadTexture2D(id, 2, texels.data(), texels.size(), 256, 128, kFormatR8G8B8A8_UNorm, 1, 0, 0);
        m_Textures.push_back(id);
        return id;
    }
    void TearDown() override
    {
        // The textures go before the base TearDown, while the device is still there to delete
        // them; a null device has nothing to delete from.
        if (m_Device != nullptr)
        {
            for (TextureID id : m_Textures)
                m_Device->DeleteTexture(id);
        }
        GLRenderTargetTest::TearDown();
    }
    std::vector<TextureID> m_Textures;
};

// Checks three things about one region blit: the texels that arrive, the viewport and scissor left
// behind, and that an unknown texture id causes no draw.
TEST_F(GLBlitGrabReadbackTest, ARegionBlitCopiesItsTexelsAndPutsViewportAndScissorBack)
{
    const TextureID pattern = PatternTexture();
    RenderSurface* target = Color(64, 32);
    m_Device->SetRenderTargets(Targets(target, nullptr));
    // Cleared to zero so that a pixel the blit misses shows up: its blue would be 0 and not the
    // pattern's 7.
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // Both rectangles are smaller than the 64 x 32 blit. Left in force they would cut it, so the
    // pixel comparison below also shows that the blit sets them aside while it draws.
    m_Device->SetViewport(RectInt {1, 2, 30, 20});
    m_Device->SetScissorRect(RectInt {3, 4, 5, 6});
    TextureBlitterGLES& blitter = Frame().GetBlitter();
    ASSERT_TRUE(blitter.InitWithAlpha(1, 0));
    const uint32_t program = blitter.GetProgram();
    EXPECT_TRUE(blitter.Init(1)); // built once: a later variant keeps the first program
    EXPECT_EQ(program, blitter.GetProgram());

    GLCallCounter<&GLApiWrapper::glDrawElements> draws(GL());
    // Source and destination rectangles are both 64 x 32, so nothing is scaled and texels can be
    // compared exactly. The source starts at (16, 8) in the 256 x 128 pattern.
    blitter.BlitRegion(*m_Device, 256, 128, pattern, 16, 8, 64, 32, 0, 0, 64, 32);
    EXPECT_EQ(1, draws.Count());
    EXPECT_EQ(1, m_Device->GetViewport().x);
    EXPECT_EQ(30, m_Device->GetViewport().width);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(5, m_Device->GetScissorRect().width);
    // The device's record was checked above; this asks GL itself, so a viewport restored only in
    // the record would be caught.
    GLint viewport[4] = {};
    GL().glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(1, viewport[0]);
    EXPECT_EQ(20, viewport[3]);

    // The rows keep their order: destination (i, j) holds source texel (16 + i, 8 + j).
    std::vector<uint8_t> pixels(64 * 32 * 4);
    GL().glBindFramebuffer(GL_READ_FRAMEBUFFER, GL().NameInThisContext(Frame().GetBoundFramebuffer()));
    GL().glReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The read framebuffer was bound by a direct GL call, so the wrapper's record of that binding
    // is marked invalid; trusting the old one could make it skip a bind that is needed.
    GL().m_Framebuffers[kGLReadFramebuffer] = {kGLInvalidName, kNoGLContext};
    // Mismatches are counted and reported once rather than for each of the 2048 pixels. Pixel (0,
    // 0) must hold (16, 16, 7, 255) and pixel (63, 31) must hold (79, 78, 7, 255).
    int32_t wrong = 0;
    for (int32_t j = 0; j < 32; ++j)
    {
        for (int32_t i = 0; i < 64; ++i)
        {
            const uint8_t* pixel = &pixels[size_t(j * 64 + i) * 4];
            wrong += pixel[0] != 16 + i || pixel[1] != (8 + j) * 2 || pixel[2] != 7 || pixel[3] != 255;
        }
    }
    EXPECT_EQ(0, wrong);

    // A scissor that was off stays off.
    m_Device->DisableScissor();
    blitter.BlitRegion(*m_Device, 256, 128, pattern, 0, 0, 8, 8, 0, 0, 8, 8);
    EXPECT_FALSE(m_Device->IsScissorEnabled());

    // An id without a texture record draws nothing.
    draws.Reset();
    blitter.DrawFull(*m_Device, 987654);
    EXPECT_EQ(0, draws.Count());
    EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
}

// Setting the stored mode again is free of effect, while another mode releases the program and
// buffers. They stay 0 until the next Init, as SetColorMode does not build anything itself.
TEST_F(GLBlitGrabReadbackTest, AColourModeChangeRebuildsAndTheSameModeKeepsTheProgram)
{
    TextureBlitterGLES blitter;
    blitter.SetColorMode(1);
    ASSERT_TRUE(blitter.Init(blitter.m_ColorMode));
    const uint32_t program = blitter.GetProgram();
    blitter.SetColorMode(1);
    EXPECT_EQ(program, blitter.GetProgram());
    blitter.SetColorMode(0);
    EXPECT_EQ(0u, blitter.GetProgram());
    EXPECT_EQ(0u, blitter.GetVertexBuffer());
    EXPECT_EQ(0, blitter.m_ColorMode);
    blitter.Release();
    EXPECT_EQ(0u, blitter.GetIndexBuffer());
}

// The stored colour mode's blits on the calling thread's device: mode 1 encodes linear colour as
// sRGB in the shader with alpha 1, any other mode copies the colour with alpha 1.
TEST_F(GLBlitGrabReadbackTest, TheStoredColourModeDrawsWithItsOwnColourExpression)
{
    const TextureID texel = m_Device->CreateTextureID();
    // Encoded as sRGB, 64, 128 and 191 become about 137, 188 and 224: 64 / 255 is 0.251, which
    // encodes to 0.538, and 0.538 * 255 is 137. Alpha 100 tells a copied alpha from the 255 both
    // modes must write.
    const uint8_t rgba[4] = {64, 128, 191, 100};
    // With a single texel, sampling gives the same colour everywhere, so filtering and coordinates
    // cannot blur the comparison of the colour expressions.
    m_Device->UploadTexture2D(texel, 2, rgba, sizeof(rgba), 1, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    m_Textures.push_back(texel);
    RenderSurface* target = Color(8, 8);
    struct ModeCase
    {
        int32_t mode;
        bool region;
        std::vector<uint8_t> expected;
    };
    const ModeCase cases[] = {
        {1, false, {137, 188, 224, 255}},
        {0, false, {64, 128, 191, 255}},
        {1, true, {137, 188, 224, 255}},
    };
    TextureBlitterGLES blitter;
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.region ? ", region" : ", full"));
        m_Device->SetRenderTargets(Targets(target, nullptr));
        // Cleared for each case, so the pixels of the case before cannot make this one pass.
        m_Device->Clear(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        m_Device->SetViewport(RectInt {0, 0, 8, 8});
        blitter.SetColorMode(c.mode);
        // The region covers destination pixels 2 to 5 in both directions, so (3, 3) lies inside
        // and (1, 1), read further down, outside.
        if (c.region)
            blitter.InitAndBlitRegion(1, 1, texel, 0, 0, 1, 1, 2, 2, 4, 4);
        else
            blitter.InitAndDraw(texel);
        ASSERT_NE(0u, blitter.GetProgram());
        const std::vector<uint8_t> pixel = ReadPixel(3, 3);
        // One step of tolerance leaves room for rounding in the shader's power function and in the
        // 8-bit store.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(int(c.expected[i]), int(pixel[i]), 1) << i;
        // A region covers only its destination rectangle.
        if (c.region)
        {
            EXPECT_EQ((std::vector<uint8_t> {0, 0, 0, 0}), ReadPixel(1, 1));
        }
    }
    blitter.Release();
    EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
}

// The counts of draws, copies and framebuffer blits tell which way a grab went, and the pixel read
// at the end shows that each way delivers the same colour.
TEST_F(GLBlitGrabReadbackTest, AGrabTakesTheRoadItsSourceAllows)
{
    // Times 255 these are 63.75, 127.5 and 191.25, expected in 8 bits as 64, 128 and 191.
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    RenderSurface* destination = Color(16, 16);
    GLCallCounter<&GLApiWrapper::glDrawElements> draws(GL());
    GLCallCounter<&GLApiWrapper::glCopyTexSubImage2D> copies(GL());
    GLCallCounter<&GLApiWrapper::glBlitFramebuffer> blits(GL());
    struct Road
    {
        const char* name;
        int32_t samples;
        int32_t format;
        bool window;
        int64_t draws, copies, blits;
    };
    const Road roads[] = {
        // A normalized render texture has a texture to draw from.
        {"render texture", 1, 0, false, 1, 0, 0},
        // A whole multisampled source of the same format resolves straight into the destination.
        {"multisampled", 4, 0, false, 0, 0, 1},
        // A float source into an 8-bit texture: a framebuffer blit converts it into a temporary of
        // the destination's format, which is then drawn from.
        {"float", 1, 11, false, 1, 0, 1},
    };
    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        RenderSurface* source = road.window ? m_Device->GetBackBufferColorSurface() : nullptr;
        if (!road.window)
        {
            // The multisampled row passes texture id 0, so its surface lives in a renderbuffer and
            // there is no texture to draw from.
            source = m_Device->CreateRenderColorSurface(road.samples > 1 ? 0 : m_Device->CreateTextureID(), 16, 16,
                road.samples, 1, 2, road.format, 0);
            m_Surfaces.push_back(source);
        }
        m_Device->SetRenderTargets(Targets(source, nullptr));
        m_Device->Clear(1, color, 1.0f, 0);
        // Reset after the clear and right before the grab, so that only the grab's own calls are
        // counted.
        draws.Reset();
        copies.Reset();
        blits.Reset();
        m_Device->GrabIntoRenderTexture(destination, nullptr, 0, 0, 16, 16);
        EXPECT_EQ(road.draws, draws.Count());
        EXPECT_EQ(road.copies, copies.Count());
        EXPECT_EQ(road.blits, blits.Count());
        m_Device->SetRenderTargets(Targets(destination, nullptr));
        // A newly set target is bound only when the targets are prepared, so this comes between
        // SetRenderTargets and the read.
        m_Device->BeforeDrawCall();
        EXPECT_EQ((std::vector<uint8_t> {64, 128, 191, 255}), ReadPixel(3, 3));
        EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
    }
}

// A sub-rectangle grab takes exactly its rectangle, whichever road its source allows: every texel
// of the source differs from its neighbours in both directions, so a rectangle off by one texel
// either way shows.
TEST_F(GLBlitGrabReadbackTest, ASubRectangleGrabTakesItsOwnTexelsOnEveryRoad)
{
    constexpr int32_t kSize = 32;
    // Texel (x, y) is (8x, 8y, 7, 255): distinct per column and per row, and exact in half floats.
    std::vector<uint8_t> pattern(size_t(kSize) * kSize * 4);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            uint8_t* texel = &pattern[size_t(y * kSize + x) * 4];
            // The largest value is 31 * 8 = 248, so no column or row wraps round to the value of
            // another.
            texel[0] = uint8_t(x * 8);
            texel[1] = uint8_t(y * 8);
            texel[2] = 7;
            texel[3] = 255;
        }
    struct Road
    {
        const char* name;
        int32_t samples;
        int32_t format;
        bool texture;
    };
    const Road roads[] = {
        {"render texture, drawn from", 1, 0, true},
        {"multisampled, resolved into a temporary first", 4, 0, false},
        {"float, blitted into a temporary first", 1, 11, true},
        {"renderbuffer, copied", 1, 0, false},
    };
    // The start differs in x and y and so do width and height, so swapped axes show. Destination
    // (0, 0) must hold source texel (3, 5), which is (24, 40, 7, 255), and (5, 3) must hold texel
    // (8, 8), which is (64, 64, 7, 255).
    constexpr int32_t kX = 3, kY = 5, kWidth = 6, kHeight = 4;
    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        RenderSurface* source = m_Device->CreateRenderColorSurface(road.texture ? m_Device->CreateTextureID() : 0, kSize, kSize,
            road.samples, 1, 2, road.format, 0);
        m_Surfaces.push_back(source);
        RenderSurface* destination = Color(16, 16);
        m_Device->SetRenderTargets(Targets(destination, nullptr));
        // A texel the grab leaves alone stays at zero and fails on blue and alpha.
        m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

        // The pattern reaches the source through GL's own blit from a texture of it.
        const GLObjectHandle sourceFramebuffer = Frame().GetFramebuffer(Targets(source, nullptr));
        GLuint texture = 0, framebuffer = 0;
        GL().glGenTextures(1, &texture);
        GL().glBindTexture(GL_TEXTURE_2D, texture);
        // Immutable storage with one level makes the texture complete without setting its filters
        // or level range.
        GL().glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSize, kSize);
        GL().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
        GL().glGenFramebuffers(1, &framebuffer);
        GL().glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        GL().glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // A renderbuffer takes no texel upload, so drawing into the source's framebuffer is the
        // one way that serves all four rows alike.
        GL().glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sourceFramebuffer.name);
        // The scissor test also clips glBlitFramebuffer, so one left on would let only part of the
        // pattern through.
        GL().glDisable(GL_SCISSOR_TEST);
        GL().glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        GL().glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GL().glDeleteFramebuffers(1, &framebuffer);
        GL().glDeleteTextures(1, &texture);
        // The calls above changed bindings and the scissor switch without the device knowing, so
        // it is told to drop what it has recorded before it is used again.
        m_Device->InvalidateState();

        // The source becomes the active target because a grab reads from the targets in use; it is
        // given only the destination and a rectangle.
        m_Device->SetRenderTargets(Targets(source, nullptr));
        m_Device->BeforeDrawCall();
        m_Device->GrabIntoRenderTexture(destination, nullptr, kX, kY, kWidth, kHeight);
        // The texels are read from the destination's GL texture and not through the device's
        // read-back, so a fault there cannot hide one in the grab.
        const std::vector<uint8_t> grabbed = GLTextureTestSupport::ReadTexels(GL(), GLTexture(destination), GL_TEXTURE_2D, 0, 0, 16, 16);
        m_Device->InvalidateState();
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                // Rows are 16 texels apart, the width of the destination and not of the grabbed
                // rectangle: texel (2, 1) starts at byte (16 + 2) * 4 = 72.
                const uint8_t* texel = &grabbed[size_t(y * 16 + x) * 4];
                EXPECT_EQ((std::vector<uint8_t> {uint8_t((kX + x) * 8), uint8_t((kY + y) * 8), 7, 255}),
                    std::vector<uint8_t>(texel, texel + 4))
                    << "destination texel (" << x << ", " << y << ")";
            }
        // Ends the round on the window, so the next one does not begin with this round's source as
        // its active target.
        m_Device->SetRenderTargets(WindowTargets());
    }
}

// A grab copies what the target holds: an sRGB render texture grabbed into an sRGB texture keeps
// its stored values whether or not sRGB writes are on, and a linear one into a linear one too.
TEST_F(GLBlitGrabReadbackTest, AGrabBetweenTargetsOfOneColourSpaceKeepsTheStoredValues)
{
    for (const bool sRGBWrite : {false, true})
    {
        // With the outer loop this gives four combinations. Source and destination get the same
        // flags each time, since only targets of one colour space promise unchanged values.
        for (const uint32_t flags : {0u, uint32_t(kSurfaceSRGB)})
        {
            SCOPED_TRACE(testing::Message() << "sRGB write " << sRGBWrite << ", flags " << flags);
            RenderSurface* source = Color(16, 16, 0, flags);
            RenderSurface* destination = Color(16, 16, 0, flags);
            m_Device->SetSRGBWrite(sRGBWrite);
            m_Device->SetRenderTargets(Targets(source, nullptr));
            m_Device->Clear(1, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
            m_Device->BeforeDrawCall();
            // The reference is read from the source and not written as a constant, because the
            // stored bytes may depend on the sRGB write state: 0.25 is 64 as it stands and 137
            // encoded. Encoding again during the grab would turn 137 into about 194.
            const std::vector<uint8_t> stored = ReadPixel(5, 5);
            m_Device->GrabIntoRenderTexture(destination, nullptr, 0, 0, 16, 16);
            m_Device->SetRenderTargets(Targets(destination, nullptr));
            m_Device->BeforeDrawCall();
            EXPECT_EQ(stored, ReadPixel(5, 5));
            // Switched off again so the setting does not reach the surfaces and clears of the next
            // round.
            m_Device->SetSRGBWrite(false);
            EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
        }
    }
}

TEST_F(GLBlitGrabReadbackTest, ReadBackChecksItsRectangleAndConvertsThroughItsReadFormat)
{
    RenderSurface* target = Color(8, 4);
    m_Device->SetRenderTargets(Targets(target, nullptr));
    m_Device->Clear(1, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    uint8_t pixels[8 * 4 * 4];
    // 0xEE is 238, which is none of the bytes expected below, so a written pixel can be told from
    // an untouched one.
    std::memset(pixels, 0xEE, sizeof(pixels));
    ImageView image;
    image.format = TextureFormatRGBA32();
    image.width = 8;
    image.height = 4;
    // Tightly packed rows: 8 pixels of 4 bytes are 32.
    image.rowBytes = 32;
    image.data = pixels;
    struct Rectangle
    {
        const char* name;
        int32_t x, y, width, height, destinationX, destinationY;
    };
    // Each row breaks one rule. In an 8 x 4 image, 5 + 4 passes the width and 3 + 2 the height; in
    // the last row the destination fits, but source columns 6 to 9 leave the 8 wide target.
    const Rectangle refused[] = {
        {"past the image's right edge", 0, 0, 4, 2, 5, 0},
        {"past its top", 0, 0, 4, 2, 0, 3},
        {"a negative destination", 0, 0, 4, 2, -1, 0},
        {"an empty rectangle", 0, 0, 0, 2, 0, 0},
        {"a negative source", -1, 0, 4, 2, 0, 0},
        {"past the target", 6, 0, 4, 2, 0, 0},
    };
    for (const Rectangle& r : refused)
    {
        SCOPED_TRACE(r.name);
        // Made anew for each rectangle, so the count of 1 below belongs to this refusal alone.
        LogCapture log;
        EXPECT_FALSE(Frame().ReadbackImage(image, r.x, r.y, r.width, r.height, r.destinationX, r.destinationY));
        EXPECT_EQ(1u, log.CountContaining("ReadbackImage: "));
        // A refusal must come before anything is written. ASSERT stops at the first changed byte,
        // which would otherwise be reported up to 128 times.
        for (uint8_t byte : pixels)
            ASSERT_EQ(0xEE, byte);
    }
    // The rectangle itself is valid here, so the null pixel pointer is the only reason to refuse.
    ImageView noPixels = image;
    noPixels.data = nullptr;
    EXPECT_FALSE(Frame().ReadbackImage(noPixels, 0, 0, 1, 1, 0, 0));

    // A 2 x 2 rectangle at (5, 1): only those pixels are written.
    ASSERT_TRUE(Frame().ReadbackImage(image, 0, 0, 2, 2, 5, 1));
    for (int32_t y = 0; y < 4; ++y)
    {
        for (int32_t x = 0; x < 8; ++x)
        {
            const uint8_t* pixel = &pixels[(y * 8 + x) * 4];
            // Destination columns 5 and 6 and rows 1 and 2 are inside, four pixels in all; the
            // other 28 must still start with the fill byte.
            const bool inside = x >= 5 && x < 7 && y >= 1 && y < 3;
            if (inside)
                EXPECT_EQ((std::vector<uint8_t> {64, 128, 191, 255}), std::vector<uint8_t>(pixel, pixel + 4)) << x << "," << y;
            else
                EXPECT_EQ(0xEE, pixel[0]) << x << "," << y;
        }
    }

    // A float target is read as float RGBA and converted into the image's format.
    RenderSurface* floatTarget = Color(4, 4, 11);
    m_Device->SetRenderTargets(Targets(floatTarget, nullptr));
    m_Device->Clear(1, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    // Counted from after the clear, so the single read expected below is the one made by the
    // read-back.
    GLCallCounter<&GLApiWrapper::glReadPixels> reads(GL());
    uint8_t rgba[4 * 4 * 4] = {};
    EXPECT_TRUE(m_Device->ReadbackImage(0, 0, 4, 4, rgba, TextureFormatRGBA32()));
    EXPECT_EQ(1, reads.Count());
    // Byte 20 is the start of pixel (1, 1) in a 4 pixel wide image: (1 * 4 + 1) * 4.
    EXPECT_EQ((std::vector<uint8_t> {64, 128, 191, 255}), std::vector<uint8_t>(rgba + 20, rgba + 24));
    // Five columns do not fit the 4 x 4 target, and the buffer has no room for them either.
    EXPECT_FALSE(m_Device->ReadbackImage(0, 0, 5, 4, rgba, TextureFormatRGBA32()));
}

TEST_F(GLBlitGrabReadbackTest, WhereGLResolvesOnItsOwnNoSourceNeedsAResolveBlit)
{
    // The surfaces are made before the capability is changed, so their storage does not depend on
    // it and both halves of the test use the same ones.
    RenderSurface* multisampled = m_Device->CreateRenderColorSurface(0, 8, 8, 4, 1, 2, 0, 0);
    m_Surfaces.push_back(multisampled);
    RenderSurface* floatTarget = Color(8, 8, 11);
    RenderSurface* plain = Color(8, 8);
    EXPECT_TRUE(Frame().RequiresResolveBlit(multisampled, nullptr));
    EXPECT_TRUE(Frame().RequiresResolveBlit(floatTarget, plain)); // exactly one of the two is float
    EXPECT_FALSE(Frame().RequiresResolveBlit(plain, plain));
    GpuCapabilities& caps = GetGpuCapabilities();
    // This changes the shared capabilities through a reference, so it has to be put back. The
    // checks in between are EXPECTs, which carry on after a failure and so reach the line that
    // restores it.
    caps.hasMultisampledRenderToTexture = true;
    EXPECT_FALSE(Frame().RequiresResolveBlit(multisampled, nullptr));
    EXPECT_FALSE(Frame().RequiresResolveBlit(floatTarget, plain));
    m_Device->SetRenderTargets(Targets(multisampled, nullptr));
    m_Device->BeforeDrawCall();
    GLCallCounter<&GLApiWrapper::glBlitFramebuffer> blits(GL());
    Frame().ResolveColor(plain, multisampled);
    EXPECT_EQ(0, blits.Count());
    caps.hasMultisampledRenderToTexture = false;
    // The same call with the capability off must blit once, which shows that the 0 above came from
    // the capability and not from surfaces that could not be resolved.
    Frame().ResolveColor(plain, multisampled);
    EXPECT_EQ(1, blits.Count());
}

TEST_F(GLBlitGrabReadbackTest, ADepthResolveCopiesTheBoundDepthIntoTheDestination)
{
    RenderSurface* color = m_Device->CreateRenderColorSurface(0, 8, 8, 4, 1, 2, 0, 0);
    m_Surfaces.push_back(color);
    RenderSurface* depth = m_Device->CreateRenderDepthSurface(0, 8, 8, 4, 2, 2, 0);
    m_Surfaces.push_back(depth);
    RenderSurface* resolved = Depth(8, 8, true);
    m_Device->SetRenderTargets(Targets(color, depth));
    // Flag 2 clears depth only. A depth of 0.25 differs from both 0 and the usual clear value of
    // 1, so a destination that was merely cleared would not pass.
    m_Device->Clear(2, ColorRGBAf(0, 0, 0, 1), 0.25f, 0);
    GLCallCounter<&GLApiWrapper::glBlitFramebuffer> blits(GL());
    m_Device->ResolveDepthSurface(depth, resolved);
    EXPECT_EQ(1, blits.Count());
    // The bound targets are bound again afterwards.
    GLint draw = 0;
    // GL is asked for its draw binding, since the frame state's record alone would not show a
    // resolve that left its own framebuffer bound.
    GL().glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(GLuint(draw), GL().NameInThisContext(Frame().GetBoundFramebuffer()));

    GLuint framebuffer = 0;
    GL().glGenFramebuffers(1, &framebuffer);
    GL().glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // Attached as depth and stencil together, which GL accepts for a texture with a packed
    // depth-stencil format.
    GL().glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, GLTexture(resolved), 0);
    float value = 0.0f;
    GL().glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
    // The tolerance covers the rounding of 0.25 to the steps of a fixed-point depth format.
    EXPECT_NEAR(0.25f, value, 1e-3f);
    GL().glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    GL().glDeleteFramebuffers(1, &framebuffer);
    // The direct binds went past the wrapper, so its record of the read framebuffer is marked
    // invalid, as after the pixel read in the region blit test.
    GL().m_Framebuffers[kGLReadFramebuffer] = {kGLInvalidName, kNoGLContext};
}

// GL refuses glReadPixels on a multisampled framebuffer, so a capture without the resolve would
// leave a GL error and the zeroes of the buffer.
TEST_F(GLBlitGrabReadbackTest, TheScreenshotOfAMultisampledTargetIsResolvedFirst)
{
    RenderSurface* multisampled = m_Device->CreateRenderColorSurface(0, 8, 8, 4, 1, 2, 0, 0);
    m_Surfaces.push_back(multisampled);
    m_Device->SetRenderTargets(Targets(multisampled, nullptr));
    m_Device->Clear(1, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    uint8_t rgba[8 * 8 * 4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 8, 8, rgba));
    // Pixel 36 is (4, 4) in an 8 pixel wide image, as 4 * 8 + 4 is 36; its four bytes start at
    // 144.
    EXPECT_EQ((std::vector<uint8_t> {64, 128, 191, 255}), std::vector<uint8_t>(rgba + 36 * 4, rgba + 37 * 4));
    EXPECT_EQ(GLenum(GL_NO_ERROR), GL().glGetError());
}
} // namespace
