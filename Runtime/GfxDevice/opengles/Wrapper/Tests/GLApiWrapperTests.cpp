/*
 * Runs the GL wrapper on a live context and checks both what reaches GL and what the wrapper
 * records. Tests count the calls through one entry of the function table, then read the binding
 * back from GL, so a call that was rightly skipped can be told from one that was lost. Capability
 * flags are shared settings that a test changes before the call it examines. The fixture resets
 * the wrapper's state before each test and afterwards deletes the programs and buffers its helpers
 * made.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// Programs and buffers from the helpers belong to the fixture until TearDown. Vertex arrays do
// not, so a test that creates them deletes them itself.
class GLApiWrapperTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        // The tests count on the cache being in force after this; otherwise two equal requests
        // would both reach GL.
        m_Api.ResetState();
    }
    void TearDown() override
    {
        // GL puts off deleting a program while it is current, so program 0 is made current first.
        m_Api.UseProgram(0, false);
        for (uint32_t program : m_Programs)
            m_Api.glDeleteProgram(program);
        for (uint32_t buffer : m_Buffers)
            m_Api.glDeleteBuffers(1, &buffer);
        // The deletions above need the context, so the base class is torn down last.
        GLContextTest::TearDown();
    }

    // A linked program of two trivial stages.
    uint32_t MakeProgram()
    {
        const char* vertex = "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        const char* fragment = "#version 450 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
        const uint32_t program = m_Api.glCreateProgram();
        for (auto [stage, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}})
        {
            const uint32_t shader = m_Api.glCreateShader(stage);
            m_Api.glShaderSource(shader, 1, &source, nullptr);
            m_Api.glCompileShader(shader);
            m_Api.glAttachShader(program, shader);
            // Deleting an attached shader only flags it; GL frees it once the program that holds
            // it is deleted.
            m_Api.glDeleteShader(shader);
        }
        m_Api.glLinkProgram(program);
        GLint linked = 0;
        m_Api.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // A failed link is recorded as a test failure but does not return early, so the program is
        // still collected for deletion.
        EXPECT_EQ(linked, GL_TRUE);
        m_Programs.push_back(program);
        return program;
    }
    uint32_t MakeBuffer()
    {
        uint32_t buffer = 0;
        m_Api.glGenBuffers(1, &buffer);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    int32_t Binding(GLenum binding) { return m_Api.GetInteger(binding); }

    std::vector<uint32_t> m_Programs;
    std::vector<uint32_t> m_Buffers;
};

TEST_F(GLApiWrapperTest, ARepeatedProgramReachesGLOnceWhileTheCacheIsInForce)
{
    const uint32_t program = MakeProgram();
    GLCallCounter<&GLApiWrapper::glUseProgram> calls(m_Api);
    m_Api.UseProgram(program, true);
    // The flag differs but the program does not, so the call is skipped as a whole and the
    // recorded tessellation flag stays 1.
    m_Api.UseProgram(program, false);
    EXPECT_EQ(calls.Count(), 1);
    EXPECT_EQ(Binding(GL_CURRENT_PROGRAM), static_cast<int32_t>(program));
    EXPECT_EQ(m_Api.m_ProgramHasTessellation, 1u) << "a skipped call keeps the recorded tessellation flag";

    // With the cache out of force the same request goes through, which takes the count from 1 to 2
    // and records the new flag, 0.
    m_Api.m_CacheValid = false;
    m_Api.UseProgram(program, false);
    EXPECT_EQ(calls.Count(), 2) << "without the cache every request reaches GL";
    EXPECT_EQ(m_Api.m_ProgramHasTessellation, 0u);
}

TEST_F(GLApiWrapperTest, BuffersBindThroughTheUpdateTargetOnceEach)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    // With targets not kept, both requests below are redirected to the copy-write target. The
    // second is then a repeat of the first although its own target differs, hence one call and an
    // untouched array buffer binding.
    caps.gles.keepBufferTargets = false;
    caps.gles.bufferUpdateTarget = kGLCopyWriteBuffer;
    const uint32_t buffer = MakeBuffer();
    GLCallCounter<&GLApiWrapper::glBindBuffer> calls(m_Api);
    EXPECT_EQ(m_Api.BindBuffer(kGLElementArrayBuffer, buffer), static_cast<uint32_t>(GL_COPY_WRITE_BUFFER));
    EXPECT_EQ(m_Api.BindBuffer(kGLArrayBuffer, buffer), static_cast<uint32_t>(GL_COPY_WRITE_BUFFER));
    EXPECT_EQ(calls.Count(), 1);
    EXPECT_EQ(Binding(GL_COPY_WRITE_BUFFER_BINDING), static_cast<int32_t>(buffer));
    EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING), 0);

    // The array buffer target is now used as it stands. Its first bind reaches GL and the repeat
    // does not, so the total goes from 1 to 2.
    caps.gles.keepBufferTargets = true;
    EXPECT_EQ(m_Api.BindBuffer(kGLArrayBuffer, buffer), static_cast<uint32_t>(GL_ARRAY_BUFFER));
    EXPECT_EQ(m_Api.BindBuffer(kGLArrayBuffer, buffer), static_cast<uint32_t>(GL_ARRAY_BUFFER));
    EXPECT_EQ(calls.Count(), 2);
    EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING), static_cast<int32_t>(buffer));

    m_Api.UnbindBuffer(kGLArrayBuffer);
    m_Api.UnbindBuffer(kGLArrayBuffer);
    EXPECT_EQ(calls.Count(), 4) << "unbinding does not consult the cache";
    EXPECT_EQ(Binding(GL_ARRAY_BUFFER_BINDING), 0);
}

TEST_F(GLApiWrapperTest, ABufferTargetWithoutASingleBindingIsRefused)
{
    const uint32_t buffer = MakeBuffer();
    GLCallCounter<&GLApiWrapper::glBindBuffer> calls(m_Api);
    // The values cover both edges: 6 is the first target with indexed binding points, 10 is one
    // past the last target and -3 is negative.
    for (int32_t target : {int32_t(kGLUniformBuffer), int32_t(kGLBufferTargetCount), -3})
    {
        // A fresh capture for each target keeps an earlier message from satisfying the check.
        LogCapture capture;
        // Keeping the targets stops the request from being redirected to the update target, so the
        // target under test is the one examined.
        GetGpuCapabilities().gles.keepBufferTargets = true;
        EXPECT_EQ(m_Api.BindBuffer(target, buffer), kGLInvalidEnum);
        m_Api.UnbindBuffer(target);
        EXPECT_TRUE(capture.Contains("GLES: buffer target " + std::to_string(target) +
            " has no single binding and is not supported")) << target;
    }
    EXPECT_EQ(calls.Count(), 0);
}

TEST_F(GLApiWrapperTest, VertexArraysBindOnceAndAnotherContextsNameNeverReachesGL)
{
    GLObjectHandle vertexArray = m_Api.CreateVertexArray();
    EXPECT_EQ(vertexArray.context, m_Api.m_Context);
    EXPECT_TRUE(m_Api.IsVertexArray(vertexArray));
    GLCallCounter<&GLApiWrapper::glBindVertexArray> binds(m_Api);
    m_Api.BindVertexArray(vertexArray);
    m_Api.BindVertexArray(vertexArray);
    EXPECT_EQ(binds.Count(), 1);
    EXPECT_EQ(Binding(GL_VERTEX_ARRAY_BINDING), static_cast<int32_t>(vertexArray.name));

    // Flipping one bit gives a context that is certain to differ, while the name stays one that is
    // valid here.
    const GLObjectHandle foreign = {vertexArray.name, m_Api.m_Context ^ 0x10};
    EXPECT_FALSE(m_Api.IsVertexArray(foreign));
    // The error has to be announced before the call that raises it.
    ExpectGLErrors(1);
    m_Api.BindVertexArray(foreign);
    EXPECT_EQ(ExpectedGLErrorsSeen(), 1) << "the invalid name makes GL report an error";
    EXPECT_EQ(Binding(GL_VERTEX_ARRAY_BINDING), static_cast<int32_t>(vertexArray.name)) << "nothing else was bound";

    // Deleting resets the handle it is given, so a copy is passed and the reset is checked on that
    // copy.
    GLObjectHandle foreignCopy = foreign;
    m_Api.DeleteVertexArray(foreignCopy);
    EXPECT_EQ(foreignCopy, (GLObjectHandle{0, ~0ull}));
    EXPECT_TRUE(m_Api.IsVertexArray(vertexArray)) << "another context's handle deletes nothing here";

    m_Api.BindVertexArray(vertexArray);
    // GL's binding and the wrapper's record are both checked below. A stale record could make the
    // wrapper skip a later bind if GL hands out the same name again.
    m_Api.DeleteVertexArray(vertexArray);
    EXPECT_EQ(vertexArray, (GLObjectHandle{0, ~0ull}));
    EXPECT_EQ(Binding(GL_VERTEX_ARRAY_BINDING), 0) << "a bound vertex array is unbound before it goes";
    EXPECT_EQ(m_Api.m_VertexArray.name, 0u);
}

// In GL the element buffer binding is part of the vertex array, so a binding recorded under one
// array says nothing about the next.
TEST_F(GLApiWrapperTest, AnElementBufferIsBoundAgainAfterTheVertexArrayChanges)
{
    GetGpuCapabilities().gles.keepBufferTargets = true;
    GLObjectHandle first = m_Api.CreateVertexArray();
    GLObjectHandle second = m_Api.CreateVertexArray();
    const uint32_t buffer = MakeBuffer();
    m_Api.BindVertexArray(first);
    m_Api.BindBuffer(kGLElementArrayBuffer, buffer);
    m_Api.BindVertexArray(second);
    // The counter starts after the first bind, so the one call it sees belongs to the second
    // vertex array.
    GLCallCounter<&GLApiWrapper::glBindBuffer> calls(m_Api);
    m_Api.BindBuffer(kGLElementArrayBuffer, buffer);
    EXPECT_EQ(calls.Count(), 1) << "the second vertex array has no element buffer of its own yet";
    EXPECT_EQ(Binding(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<int32_t>(buffer));
    m_Api.DeleteVertexArray(first);
    m_Api.DeleteVertexArray(second);
}

TEST_F(GLApiWrapperTest, ConstructionLeavesTheDocumentedEmptyState)
{
    // This separate wrapper has no driver loaded, so its function table is still null.
    GLApiWrapper fresh;
    EXPECT_EQ(fresh.glDrawArrays, nullptr);
    EXPECT_EQ(fresh.m_Context, kNoGLContext);
    EXPECT_FALSE(fresh.m_CacheValid);
    EXPECT_EQ(fresh.m_Framebuffers[0], (GLObjectHandle{0, ~0ull}));
    // Two empty contexts are in use: all ones for recorded bindings, and kNoGLContext for the
    // probe framebuffer, whose name is the invalid one instead of 0. Equality compares both name
    // and context.
    EXPECT_EQ(fresh.m_ProbeFramebuffer, (GLObjectHandle{kGLInvalidName, kNoGLContext}));
    EXPECT_EQ(fresh.m_VertexArray, (GLObjectHandle{0, ~0ull}));
    EXPECT_NE(fresh.m_FormatTable, nullptr);
    EXPECT_EQ(fresh.m_FormatTable, fresh.m_FormatTableOwner);
    EXPECT_NE(fresh.m_DebugOutput, nullptr);
    EXPECT_EQ(fresh.m_TextureTargets[0], 0u);
    // Before any driver is loaded the queries answer neutrally instead of calling a null member.
    fresh.Submit(1);
    EXPECT_EQ(fresh.GetInteger(GL_MAX_VERTEX_ATTRIBS), 0);
    EXPECT_EQ(fresh.GetString(0), nullptr);
}
} // namespace

TEST_F(GLApiWrapperTest, InitFillsTheLegacyFormatFlagsFromTheFormatsOwnUsageBits)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    // The range is tested before the array is indexed, so format 0 and formats past the end count
    // as unsupported.
    auto has = [&](GraphicsFormat format, FormatUsage usage) {
        return format > 0 && format < kGraphicsFormatCount && (caps.formatCaps[format] & GetFormatUsageBit(usage)) != 0;
    };
    // Counted because the comparison alone would also pass if both sides were false for every
    // format.
    int sampleable = 0;
    for (int32_t i = 0; i < kTextureFormatCount; ++i)
    {
        const bool expected = has(GetGraphicsFormatForTextureFormat(i, 0), kFormatUsageSample);
        EXPECT_EQ(caps.supportsTextureFormat[i], expected) << "texture format " << i;
        sampleable += expected ? 1 : 0;
    }
    int renderable = 0;
    for (int32_t i = 0; i < kRenderTextureFormatCount; ++i)
    {
        const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(i, false);
        EXPECT_EQ(caps.supportsRenderTextureFormat[i], has(format, kFormatUsageRender)) << "render texture format " << i;
        // The secondary flag follows the load-store usage of the same format, not its render
        // usage.
        EXPECT_EQ(caps.supportsRenderTextureFormatSecondary[i], has(format, kFormatUsageLoadStore)) << "render texture format " << i;
        renderable += caps.supportsRenderTextureFormat[i] ? 1 : 0;
    }
    // A 4.5 context samples and renders the common formats.
    EXPECT_GT(sampleable, 10);
    EXPECT_GT(renderable, 5);
}

TEST_F(GLApiWrapperTest, AnOutOfRangeTextureDimensionOrUnitIsReportedAndGoesNoFurther)
{
    for (int32_t dimension : {1, 8, -1})
    {
        LogCapture capture;
        // The refusal answer here is 0, unlike the kGLInvalidEnum of the translation tables.
        EXPECT_EQ(m_Api.ResolveTextureTarget(dimension, 0), 0u) << dimension;
        EXPECT_TRUE(capture.Contains("GL format table: texture dimension " + std::to_string(dimension) +
            " is not in the table; it is treated as unsupported")) << dimension;
    }
    GLCallCounter<&GLApiWrapper::glBindTexture> binds(m_Api);
    LogCapture capture;
    m_Api.SetActiveTextureUnit(32);
    // The call answers the active unit, 32, even though it binds nothing, so the refusal shows
    // only in the call count and the log.
    EXPECT_EQ(m_Api.BindTexture(0, GL_TEXTURE_2D), 32u);
    m_Api.SetActiveTextureUnit(0);
    EXPECT_EQ(binds.Count(), 0);
    EXPECT_TRUE(capture.Contains("GL format table: texture unit 32 is not in the table; it is treated as unsupported"));
    m_Api.glGetError(); // glActiveTexture of unit 32 may exceed the driver's units
}
