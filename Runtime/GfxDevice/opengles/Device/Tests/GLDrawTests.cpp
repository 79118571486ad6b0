// Draws and clears through the wrapper on a real context, read back and compared with the same
// scene drawn by direct GL calls: the image compare program's comparison with tolerance 0.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/RenderStateObjectsGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestPrograms.h"

namespace
{
// Small enough to read back whole. A row is 32 * 4 = 128 bytes, a multiple of glReadPixels'
// default row alignment of 4, so rows arrive without padding.
constexpr int32_t kFrameSize = 32;
// Primitive types as the wrapper numbers them, used as an index into its table. They are not GL
// enums: DrawDirectly takes GL_TRIANGLES and the like instead.
constexpr int32_t kDrawTriangles = 0;
constexpr int32_t kDrawQuads = 2;
// Read back as bytes this is 0, 64, 128, 255, since 0.5 * 255 = 127.5 is expected as 128. Red and
// blue both differ from the shape's 255 and 64, which is how ExpectSameImage tells background from
// shape.
const float kClearColor[4] = {0.0f, 0.25f, 0.5f, 1.0f};

// Holds one wrapper program and one wrapper framebuffer per test. A test calls
// BindWrapperFramebuffer first, draws through m_Api, then compares ReadWrapperFrame with
// DrawDirectly. The two scenes live in separate renderbuffers, so drawing one does not disturb the
// other.
class GLDrawTest : public GLRegistryContextTest
{
protected:
    void SetUp() override
    {
        GLRegistryContextTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before the program is made with m_Api.
        if (HasFatalFailure())
            return;
        m_Program = MakeTestProgram(m_Api);
        ASSERT_NE(m_Program, 0u);
    }

    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, when m_Program is still 0 and the
        // framebuffer members hold their initial values.
        if (m_Program != 0)
            m_Api.DeleteProgram(m_Program);
        m_Api.ReleaseQuadIndexBuffer();
        m_Api.DeleteFramebuffer(m_Framebuffer, GLObjectHandle {0, ~0ull});
        m_Api.DeleteRenderbuffer(m_Renderbuffer);
        // The base goes last because the deletes above still make their calls through m_Api.
        GLRegistryContextTest::TearDown();
    }

    // A renderbuffer framebuffer through the wrapper, bound for drawing, with the viewport on it.
    void BindWrapperFramebuffer()
    {
        m_Renderbuffer = m_Api.CreateRenderbuffer(1, kFormatR8G8B8A8_UNorm, kFrameSize, kFrameSize);
        m_Framebuffer = m_Api.CreateFramebuffer();
        // Bound through the wrapper so that its cache knows the framebuffer. The attachment call
        // below acts on whatever is bound for drawing, so the bind has to come first.
        m_Api.BindFramebuffer(kGLDrawFramebuffer, m_Framebuffer);
        m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffer);
        ASSERT_TRUE(m_Api.CheckFramebufferStatus(m_Framebuffer, true));
        m_Api.glViewport(0, 0, kFrameSize, kFrameSize);
    }

    // The bound read framebuffer, top row first as the image compare program holds images.
    ComparedImage ReadFrame(GLuint framebuffer)
    {
        ComparedImage image;
        image.width = image.height = kFrameSize;
        image.rgba.resize(size_t(kFrameSize) * kFrameSize * 4);
        std::vector<uint8_t> rows(image.rgba.size());
        m_Api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        m_Api.glReadPixels(0, 0, kFrameSize, kFrameSize, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        const size_t rowBytes = size_t(kFrameSize) * 4;
        // glReadPixels delivers the bottom row first, so row y is copied from row 31 - y: y = 0
        // takes the 128 bytes at offset 31 * 128 = 3968, y = 31 those at offset 0.
        for (int32_t y = 0; y < kFrameSize; ++y)
            std::copy_n(rows.data() + size_t(kFrameSize - 1 - y) * rowBytes, rowBytes, image.rgba.data() + size_t(y) * rowBytes);
        return image;
    }

    // ReadFrame binds by a direct GL call that the wrapper does not see. Recording an invalid name
    // afterwards keeps a later bind through the wrapper from being taken for a repeat. The draw
    // framebuffer and the program stay bound, so a test can go on drawing after it.
    ComparedImage ReadWrapperFrame()
    {
        ComparedImage image = ReadFrame(m_Framebuffer.name);
        // The read binding was changed behind the cache: tell the cache again.
        m_Api.m_Framebuffers[kGLReadFramebuffer] = GLObjectHandle {kGLInvalidName, kNoGLContext};
        return image;
    }

    // The scene by direct GL calls of the test: its own renderbuffer, framebuffer, program and
    // vertex array; `mode` and `count` as glDrawArrays takes them. Leaves the wrapper's cache as
    // the next state reset finds it.
    ComparedImage DrawDirectly(GLenum mode, GLsizei count)
    {
        // Only the bindings, viewport and clear colour are set here. Colour mask, scissor,
        // blending and stencil apply as the earlier calls left them, so they must be at their
        // defaults for the image to serve as a reference.
        GLApiWrapper& gl = m_Api;
        GLuint renderbuffer = 0, framebuffer = 0, vertexArray = 0;
        gl.glGenRenderbuffers(1, &renderbuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kFrameSize, kFrameSize);
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        // An EXPECT, because the fatal ASSERT macros return without a value and cannot be used in
        // a function that returns an image.
        EXPECT_EQ(gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        gl.glViewport(0, 0, kFrameSize, kFrameSize);
        gl.glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
        gl.glClear(GL_COLOR_BUFFER_BIT);

        const GLuint vertex = gl.glCreateShader(GL_VERTEX_SHADER);
        const GLuint fragment = gl.glCreateShader(GL_FRAGMENT_SHADER);
        gl.glShaderSource(vertex, 1, &kTestVertexShader, nullptr);
        gl.glShaderSource(fragment, 1, &kTestFragmentShader, nullptr);
        gl.glCompileShader(vertex);
        gl.glCompileShader(fragment);
        const GLuint program = gl.glCreateProgram();
        gl.glAttachShader(program, vertex);
        gl.glAttachShader(program, fragment);
        gl.glLinkProgram(program);
        gl.glUseProgram(program);
        // No attributes are set up: the vertex array is bound only because a draw may require one,
        // and the test shader gets its corners without vertex buffers.
        gl.glGenVertexArrays(1, &vertexArray);
        gl.glBindVertexArray(vertexArray);
        gl.glDrawArrays(mode, 0, count);

        // The pixels have to be copied out before the framebuffer and its renderbuffer are deleted
        // below.
        ComparedImage image = ReadFrame(framebuffer);
        gl.glBindVertexArray(0);
        gl.glUseProgram(0);
        gl.glDeleteVertexArrays(1, &vertexArray);
        gl.glDeleteProgram(program);
        gl.glDeleteShader(vertex);
        gl.glDeleteShader(fragment);
        // GL_FRAMEBUFFER clears both bindings: the draw one set above and the read one that
        // ReadFrame left behind.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.glDeleteRenderbuffers(1, &renderbuffer);
        // The direct calls changed program, vertex array, framebuffers, viewport and clear colour
        // without the cache. After this reset a caller has to bind its framebuffer and program
        // again before it draws through the wrapper.
        m_Api.ResetState();
        return image;
    }

    // Equality alone would also hold for two empty frames, so fixed pixels of the drawn image are
    // checked as well. The inner sample is at 16 - 4 = 12 in both directions, the outer one at 0,
    // 0.
    void ExpectSameImage(const ComparedImage& drawn, const ComparedImage& expected)
    {
        ImageCompareOptions options;
        options.tolerance = 0;
        const ImageCompareResult result = CompareImages(drawn, expected, options);
        EXPECT_EQ(result.status, kImagesMatch) << result.message;
        // Both frames hold the scene, not just a clear: the centre is the shape's colour and the
        // corner the clear colour.
        const uint8_t* centre = drawn.Pixel(kFrameSize / 2 - 4, kFrameSize / 2 - 4);
        const uint8_t* corner = drawn.Pixel(0, 0);
        EXPECT_EQ(centre[0], 255);
        EXPECT_EQ(centre[2], 64);
        EXPECT_EQ(corner[0], 0);
        EXPECT_EQ(corner[2], 128);
    }

    uint32_t m_Program = 0;
    uint32_t m_Renderbuffer = 0;
    GLObjectHandle m_Framebuffer {kGLInvalidName, kNoGLContext};
};
} // namespace

// The basic path: clear, program and a non-indexed draw of one instance, with no GL debug errors
// reported on the way.
TEST_F(GLDrawTest, AClearAndATriangleThroughTheWrapperEqualTheSameSceneDrawnDirectly)
{
    BindWrapperFramebuffer();
    m_Api.Clear(GL_COLOR_BUFFER_BIT, kClearColor, false, 1.0f, 0);
    m_Api.UseProgram(m_Program, false);
    m_Api.DrawArrays(kDrawTriangles, 0, 3, 1);
    const ComparedImage drawn = ReadWrapperFrame();
    ExpectSameImage(drawn, DrawDirectly(GL_TRIANGLES, 3));
    EXPECT_TRUE(m_DebugErrors.empty());
}

// Covers the three ways a quad reaches the wrapper: by vertex range, by indices at an offset, and
// by indices with a base vertex. All are held against one reference image.
TEST_F(GLDrawTest, QuadsAreDrawnAsTwoTrianglesEach)
{
    BindWrapperFramebuffer();
    m_Api.Clear(GL_COLOR_BUFFER_BIT, kClearColor, false, 1.0f, 0);
    m_Api.UseProgram(m_Program, false);
    m_Api.DrawArrays(kDrawQuads, 0, 4, 1);
    // A fan of four vertices covers the triangles 0, 1, 2 and 0, 2, 3, which is the whole quad.
    // DrawDirectly resets the wrapper's state, hence the fresh framebuffer and program binds
    // before the next draw.
    ComparedImage expected = DrawDirectly(GL_TRIANGLE_FAN, 4);
    ExpectSameImage(ReadWrapperFrame(), expected);

    // Indexed quads read their indices back from the caller's element buffer, which stays bound.
    m_Api.BindFramebuffer(kGLDrawFramebuffer, m_Framebuffer);
    m_Api.Clear(GL_COLOR_BUFFER_BIT, kClearColor, false, 1.0f, 0);
    m_Api.UseProgram(m_Program, false);
    // The two leading 7s must be skipped by the byte offset 2 * 2 = 4. If the offset were ignored,
    // the draw would use 7, 7, 0, 1 and the shape would come out wrong.
    const uint16_t indices[] = {7, 7, 0, 1, 2, 3};
    GLuint elements = 0;
    m_Api.glGenBuffers(1, &elements);
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    m_Api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    m_Api.DrawElements(kDrawQuads, 2 * sizeof(uint16_t), 4, 0, 1);
    // The expanded indices come from another buffer than the caller's, so the caller's element
    // binding has to be back in place after the draw.
    EXPECT_EQ(m_Api.GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<int32_t>(elements));
    ExpectSameImage(ReadWrapperFrame(), expected);

    // With a base vertex the expanded indices carry it (the corners repeat every four vertices).
    m_Api.BindFramebuffer(kGLDrawFramebuffer, m_Framebuffer);
    m_Api.Clear(GL_COLOR_BUFFER_BIT, kClearColor, false, 1.0f, 0);
    // Base vertex 8 turns the indices 0 to 3 into 8 to 11. As 8 is a multiple of four these are
    // the same corners, so the same reference image applies.
    m_Api.DrawElements(kDrawQuads, 2 * sizeof(uint16_t), 4, 8, 1);
    ExpectSameImage(ReadWrapperFrame(), expected);
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_Api.glDeleteBuffers(1, &elements);
}

// Six vertices do not divide into quads of four, and a quad starting at 65534 needs vertices up to
// 65537, past the largest 16-bit value 65535. All three draws are dropped, but only the first one
// writes to the log.
TEST_F(GLDrawTest, QuadsThatCannotBeExpandedAreReportedOnceAndSkipped)
{
    BindWrapperFramebuffer();
    m_Api.UseProgram(m_Program, false);
    LogCapture log;
    // Expanded quads are drawn with indices even when the caller uses DrawArrays, so
    // glDrawElements is the call to watch.
    GLCallCounter<&GLApiWrapper::glDrawElements> draws(m_Api);
    m_Api.DrawArrays(kDrawQuads, 0, 6, 1);
    m_Api.DrawArrays(kDrawQuads, 0, 6, 1);
    m_Api.DrawArrays(kDrawQuads, 65534, 4, 1);
    EXPECT_EQ(draws.Count(), 0);
    EXPECT_EQ(log.Entries().size(), 1u);
}

// The index range has to be checked before anything is mapped or drawn, and the check must leave
// GL's error state as the caller had it.
TEST_F(GLDrawTest, IndexedQuadsOutsideTheElementBufferAreSkippedWithoutGLErrors)
{
    BindWrapperFramebuffer();
    m_Api.UseProgram(m_Program, false);
    GLCallCounter<&GLApiWrapper::glDrawElements> draws(m_Api);
    GLCallCounter<&GLApiWrapper::glMapBufferRange> maps(m_Api);
    // Element buffers bound through the wrapper stay on their own target.
    GetGpuCapabilities().gles.keepBufferTargets = true;

    // No indices at all: nothing to draw and nothing to report.
    {
        // Captured in its own block so that this expectation of silence stays apart from the entry
        // each case below must log.
        LogCapture log;
        m_Api.DrawElements(kDrawQuads, 0, 0, 0, 1);
        EXPECT_TRUE(log.Entries().empty());
    }

    struct Case
    {
        const char* what;
        bool bindBuffer;
        uintptr_t byteOffset;
        uint32_t count;
    };
    // The buffer holds six 16-bit indices, 12 bytes. Eight indices from byte 4 would end at byte
    // 20, and offset 64 lies outside before any index is read.
    const Case cases[] = {
        {"no element buffer", false, 0, 4},
        {"past the end", true, 2 * sizeof(uint16_t), 8},
        {"offset beyond the buffer", true, 64, 4},
    };
    const uint16_t indices[] = {0, 1, 2, 3, 0, 1};
    GLuint elements = 0;
    m_Api.glGenBuffers(1, &elements);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The report is made once until this flag is cleared. Without clearing it, only the first
        // case would log its entry.
        m_Api.m_QuadDrawReported = false;
        m_Api.BindBuffer(kGLElementArrayBuffer, c.bindBuffer ? elements : 0);
        if (c.bindBuffer)
            m_Api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        // An error the caller has not read yet stays for the caller.
        ExpectGLErrors(1);
        // An invalid capability leaves GL_INVALID_ENUM pending before the draw. ExpectGLErrors(1)
        // above announces it to the fixture as intended.
        m_Api.glEnable(0xFFFF);
        LogCapture log;
        m_Api.DrawElements(kDrawQuads, c.byteOffset, c.count, 0, 1);
        EXPECT_EQ(log.Entries().size(), 1u);
        // Had the skipped draw read the error, this would return GL_NO_ERROR. Had it raised one of
        // its own, the count on the next line would be 2.
        EXPECT_EQ(m_Api.glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
        EXPECT_EQ(ExpectedGLErrorsSeen(), 1);
        ExpectGLErrors(0);
    }
    EXPECT_EQ(draws.Count(), 0);
    EXPECT_EQ(maps.Count(), 0);
    m_Api.BindBuffer(kGLElementArrayBuffer, 0);
    m_Api.glDeleteBuffers(1, &elements);
}

// A quad draw has to put the caller's element binding back, so it must know what was bound. The
// cached record answers that without a query, and glGetIntegerv is needed only when the record is
// unknown.
TEST_F(GLDrawTest, AQuadDrawAsksGLForTheElementBindingOnlyWhenTheCacheLacksIt)
{
    BindWrapperFramebuffer();
    m_Api.UseProgram(m_Program, false);
    GetGpuCapabilities().gles.keepBufferTargets = true;
    GLuint elements = 0;
    m_Api.glGenBuffers(1, &elements);
    m_Api.BindBuffer(kGLElementArrayBuffer, elements);
    // Created after the bind so that only queries made by the draw count. The GetInteger check
    // comes after the count is read for the same reason.
    GLCallCounter<&GLApiWrapper::glGetIntegerv> queries(m_Api);
    m_Api.DrawArrays(kDrawQuads, 0, 4, 1);
    EXPECT_EQ(queries.Count(), 0);
    EXPECT_EQ(m_Api.GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<int32_t>(elements));

    // Bound behind the cache after a reset: the record is unknown, so GL is asked.
    m_Api.ResetState();
    m_Api.UseProgram(m_Program, false);
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    // Drops what was counted since the first draw, including any query made by the GetInteger
    // check or the reset.
    queries.Reset();
    m_Api.DrawArrays(kDrawQuads, 0, 4, 1);
    EXPECT_EQ(queries.Count(), 1);
    EXPECT_EQ(m_Api.GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<int32_t>(elements));
    m_Api.BindBuffer(kGLElementArrayBuffer, 0);
    m_Api.glDeleteBuffers(1, &elements);
}

// The type is a signed index into a table, so it is tested on both sides: 6 and 99 are too high,
// -1 too low. Each refusal logs its own entry, unlike the quad report that appears once.
TEST_F(GLDrawTest, APrimitiveTypeOutsideTheTableIsRefused)
{
    BindWrapperFramebuffer();
    m_Api.UseProgram(m_Program, false);
    LogCapture log;
    GLCallCounter<&GLApiWrapper::glDrawArrays> draws(m_Api);
    GLCallCounter<&GLApiWrapper::glDrawElements> indexed(m_Api);
    m_Api.DrawArrays(6, 0, 3, 1);
    m_Api.DrawArrays(-1, 0, 3, 1);
    m_Api.DrawElements(99, 0, 3, 0, 1);
    EXPECT_EQ(draws.Count(), 0);
    EXPECT_EQ(indexed.Count(), 0);
    EXPECT_EQ(log.Entries().size(), 3u);
}

// One instance goes to the plain GL call and two to the instanced one. A non-zero base vertex
// selects glDrawElementsBaseVertex as long as the capability is set.
TEST_F(GLDrawTest, TheDrawCallFollowsInstancesAndBaseVertexSupport)
{
    BindWrapperFramebuffer();
    m_Api.UseProgram(m_Program, false);
    GLCallCounter<&GLApiWrapper::glDrawArrays> plain(m_Api);
    GLCallCounter<&GLApiWrapper::glDrawArraysInstanced> instanced(m_Api);
    m_Api.DrawArrays(kDrawTriangles, 0, 3, 1);
    EXPECT_EQ(plain.Count(), 1);
    EXPECT_EQ(instanced.Count(), 0);
    m_Api.DrawArrays(kDrawTriangles, 0, 3, 2);
    EXPECT_EQ(instanced.Count(), 1);

    const uint16_t indices[] = {0, 1, 2};
    GLuint elements = 0;
    m_Api.glGenBuffers(1, &elements);
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    m_Api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    GLCallCounter<&GLApiWrapper::glDrawElements> elementDraws(m_Api);
    GLCallCounter<&GLApiWrapper::glDrawElementsBaseVertex> baseVertexDraws(m_Api);
    m_Api.DrawElements(kDrawTriangles, 0, 3, 5, 1);
    EXPECT_EQ(baseVertexDraws.Count(), 1);
    // The capability is read at each draw, so switching it off here sends the same call to
    // glDrawElements. The base vertex count therefore stays at 1 while the plain count rises to 1.
    GetGpuCapabilities().gles.hasBaseVertex = false;
    m_Api.DrawElements(kDrawTriangles, 0, 3, 5, 1);
    EXPECT_EQ(baseVertexDraws.Count(), 1);
    EXPECT_EQ(elementDraws.Count(), 1) << "without base-vertex draws the base vertex is dropped";
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_Api.glDeleteBuffers(1, &elements);
}

// With the alpha flag set, a colour clear writes the alpha channel alone. That takes a temporary
// colour mask, which must be undone afterwards.
TEST_F(GLDrawTest, ClearsWriteOnlyWhatTheMaskAndAlphaFlagAsk)
{
    BindWrapperFramebuffer();
    GLCallCounter<&GLApiWrapper::glClear> clears(m_Api);
    GLCallCounter<&GLApiWrapper::glColorMask> masks(m_Api);
    // An empty mask must return before any GL call, even with the alpha flag set, so the colour
    // mask is not touched either.
    m_Api.Clear(0, kClearColor, true, 1.0f, 0);
    EXPECT_EQ(clears.Count(), 0);
    EXPECT_EQ(masks.Count(), 0);

    const float opaqueRed[4] = {1, 0, 0, 1};
    m_Api.Clear(GL_COLOR_BUFFER_BIT, opaqueRed, false, 1.0f, 0);
    const float halfAlpha[4] = {0, 1, 0, 0.5f};
    // Over opaque red this may change only alpha: red stays 255, green stays 0 although this
    // colour asks for 1, and alpha becomes 0.5 * 255 = 127.5, read back as 128.
    m_Api.Clear(GL_COLOR_BUFFER_BIT, halfAlpha, true, 1.0f, 0);
    const ComparedImage frame = ReadWrapperFrame();
    const uint8_t* pixel = frame.Pixel(3, 3);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[3], 128);
    GLint writeMask[4] = {};
    // A mask left at alpha only would silently strip the colour from later draws and clears.
    m_Api.glGetIntegerv(GL_COLOR_WRITEMASK, writeMask);
    EXPECT_TRUE(writeMask[0] && writeMask[1] && writeMask[2] && writeMask[3]) << "all channels writable afterwards";
}

// A new reference alone: the object's equal comparison, read mask and write mask stay, so the
// triangle passes only where the masked reference meets the masked stencil value, and only the
// two stencil functions reach GL.
TEST_F(GLDrawTest, AStencilReferenceAloneDecidesTheDrawUnderTheObjectsComparisonAndMasks)
{
    BindWrapperFramebuffer();
    GLuint stencilBuffer = 0;
    m_Api.glGenRenderbuffers(1, &stencilBuffer);
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, stencilBuffer);
    m_Api.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kFrameSize, kFrameSize);
    m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilBuffer);
    // Checked again because attaching the depth-stencil buffer changed the framebuffer after
    // BindWrapperFramebuffer had found it complete.
    ASSERT_EQ(m_Api.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Stencil 0x35 everywhere, written while the reset's full write mask is on.
    m_Api.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, kClearColor, false, 1.0f, 0x35);

    RenderStateGLES states(m_Api);
    GfxStencilState descriptor;
    descriptor.stencilEnable = true;
    descriptor.readMask = 0x0F;
    // Only the upper four bits can be written by a draw, while the comparison reads the lower
    // four. Whatever a row's draw writes, the value compared stays 0x35 & 0x0F = 5 for the next
    // row.
    descriptor.writeMask = 0xF0;
    descriptor.front.compareFunction = 3; // equal
    descriptor.back.compareFunction = 3;
    const DeviceStencilState* equalLowBits = states.CreateStencilState(descriptor);
    // Starts from a reference other than the first row's 0x25, so that the first SetStencilRef is
    // a real change. Each row likewise differs from the one before it, or the count of two calls
    // would not hold.
    states.SetStencilState(equalLowBits, 0x06);
    m_Api.UseProgram(m_Program, false);

    struct Row
    {
        int32_t reference;
        bool drawn;
    };
    const Row rows[] = {
        {0x25, true},  // 5 under the read mask, as the stencil: unmasked the two differ
        {0x06, false}, // the equal comparison stays: the default one would draw
        {0x15, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.reference);
        // Created anew in each row, so the counts cover only that row's two SetStencilRef calls.
        GLCallCounter<&GLApiWrapper::glStencilFuncSeparate> functions(m_Api);
        GLCallCounter<&GLApiWrapper::glStencilOpSeparate> operations(m_Api);
        GLCallCounter<&GLApiWrapper::glStencilMask> masks(m_Api);
        states.SetStencilRef(row.reference);
        states.SetStencilRef(row.reference);
        EXPECT_EQ(functions.Count(), 2) << "front and back once; the repeat makes no call";
        EXPECT_EQ(operations.Count(), 0);
        EXPECT_EQ(masks.Count(), 0);
        EXPECT_EQ(states.GetCurrentStencilState(), equalLowBits);

        // The mask has no stencil bit, so the stencil argument 0 is not used and the stored 0x35
        // survives. The colour is wiped so that a triangle from an earlier row cannot pass for
        // this one's.
        m_Api.Clear(GL_COLOR_BUFFER_BIT, kClearColor, false, 1.0f, 0);
        m_Api.DrawArrays(kDrawTriangles, 0, 3, 1);
        const ComparedImage frame = ReadWrapperFrame();
        const uint8_t* centre = frame.Pixel(kFrameSize / 2 - 4, kFrameSize / 2 - 4);
        // A rejected triangle leaves the clear colour's 0 and 128 at the centre.
        EXPECT_EQ(centre[0], row.drawn ? 255 : 0);
        EXPECT_EQ(centre[2], row.drawn ? 64 : 128);

        GLint value = -1;
        m_Api.glGetIntegerv(GL_STENCIL_REF, &value);
        // GL keeps the reference unmasked; the read mask applies only in the comparison. So 0x25
        // is read back whole, not as 5.
        EXPECT_EQ(value, row.reference);
        m_Api.glGetIntegerv(GL_STENCIL_BACK_FUNC, &value);
        EXPECT_EQ(value, GL_EQUAL);
        m_Api.glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
        EXPECT_EQ(value, 0x0F);
        m_Api.glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
        EXPECT_EQ(value, 0xF0);
    }

    // After a state reset GL holds the default stencil again: the reference alone brings the
    // applied object back with it.
    m_Api.ResetState();
    // Passing on the new reference alone is not enough here: the comparison and the enabled
    // stencil test must return too, so the whole object has to be applied again.
    states.SetStencilRef(0x07);
    GLint function = -1;
    m_Api.glGetIntegerv(GL_STENCIL_FUNC, &function);
    EXPECT_EQ(function, GL_EQUAL);
    EXPECT_EQ(m_Api.glIsEnabled(GL_STENCIL_TEST), GL_TRUE);
    // Leaves the stencil test off again before the buffer behind it is deleted.
    m_Api.ResetState();
    m_Api.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    m_Api.glDeleteRenderbuffers(1, &stencilBuffer);
    EXPECT_TRUE(m_DebugErrors.empty());
}

// The first draw binds the argument buffer and the second finds it recorded as bound, so two draws
// cost one glBindBuffer.
TEST_F(GLDrawTest, IndirectDrawsBindTheirArgumentBufferThroughTheCache)
{
    BindWrapperFramebuffer();
    m_Api.Clear(GL_COLOR_BUFFER_BIT, kClearColor, false, 1.0f, 0);
    m_Api.UseProgram(m_Program, false);
    // Two argument records: an empty draw, then the triangle (count, instances, first, base instance).
    const uint32_t arguments[8] = {0, 1, 0, 0, 3, 1, 0, 0};
    GLuint buffer = 0;
    m_Api.glGenBuffers(1, &buffer);
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
    m_Api.glBufferData(GL_DRAW_INDIRECT_BUFFER, sizeof(arguments), arguments, GL_STATIC_DRAW);
    // Unbound again so that the binding seen later can only come from the wrapper's draw.
    m_Api.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);

    GLCallCounter<&GLApiWrapper::glBindBuffer> binds(m_Api);
    m_Api.DrawArraysIndirect(kDrawTriangles, buffer, 0);
    // A record is four 32-bit values, 16 bytes, so this offset selects the second one: 3 vertices,
    // 1 instance. The first record has count 0 and leaves no trace in the image.
    m_Api.DrawArraysIndirect(kDrawTriangles, buffer, 16);
    EXPECT_EQ(binds.Count(), 1);
    EXPECT_EQ(m_Api.GetInteger(GL_DRAW_INDIRECT_BUFFER_BINDING), static_cast<int32_t>(buffer));

    LogCapture log;
    GLCallCounter<&GLApiWrapper::glDrawArraysIndirect> draws(m_Api);
    // Splitting quads into triangles needs the vertex count, which here sits in the argument
    // buffer. The draw is refused with one log entry.
    m_Api.DrawArraysIndirect(kDrawQuads, buffer, 16);
    EXPECT_EQ(draws.Count(), 0);
    EXPECT_EQ(log.Entries().size(), 1u);

    // The arguments may be evaluated in either order: each reads its own framebuffer, and the
    // wrapper's frame is already finished.
    ExpectSameImage(ReadWrapperFrame(), DrawDirectly(GL_TRIANGLES, 3));
    m_Api.glDeleteBuffers(1, &buffer);
}
