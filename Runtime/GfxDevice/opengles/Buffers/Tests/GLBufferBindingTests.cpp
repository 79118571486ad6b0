// Buffer objects through the wrapper on a real context: the update-target rule, deletion that
// leaves no binding behind (in GL's order), indexed binds checked against the cache's binding
// points, attribute pointers sent once, and a clear whose mapping GL refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// Records the binds and deletions that reach GL, in order, as text.
struct GLBufferCallLog
{
    // GL entry points are plain functions with no object behind them, so the hooks keep the log
    // and the saved pointers in statics. Only one log may live at a time: a second would save the
    // first one's hooks as the originals, and each hook would then call itself without end.
    static inline std::vector<std::string> s_Calls;
    static inline PFNGLBINDBUFFERPROC s_BindBuffer = nullptr;
    static inline PFNGLBINDBUFFERBASEPROC s_BindBufferBase = nullptr;
    static inline PFNGLDELETEBUFFERSPROC s_DeleteBuffers = nullptr;

    explicit GLBufferCallLog(GLApiWrapper& api) : m_Api(api)
    {
        s_Calls.clear();
        // The real entry points must be saved before the hooks replace them, since the hooks
        // forward to them and the destructor puts them back.
        s_BindBuffer = api.glBindBuffer;
        s_BindBufferBase = api.glBindBufferBase;
        s_DeleteBuffers = api.glDeleteBuffers;
        api.glBindBuffer = &BindBuffer;
        api.glBindBufferBase = &BindBufferBase;
        api.glDeleteBuffers = &DeleteBuffers;
    }
    ~GLBufferCallLog()
    {
        m_Api.glBindBuffer = s_BindBuffer;
        m_Api.glBindBufferBase = s_BindBufferBase;
        m_Api.glDeleteBuffers = s_DeleteBuffers;
    }
    static void APIENTRY BindBuffer(GLenum target, GLuint buffer)
    {
        s_Calls.push_back("bind " + std::to_string(target) + " " + std::to_string(buffer));
        s_BindBuffer(target, buffer);
    }
    static void APIENTRY BindBufferBase(GLenum target, GLuint index, GLuint buffer)
    {
        s_Calls.push_back("base " + std::to_string(target) + " " + std::to_string(index) + " " + std::to_string(buffer));
        s_BindBufferBase(target, index, buffer);
    }
    static void APIENTRY DeleteBuffers(GLsizei count, const GLuint* buffers)
    {
        // Only the first name is written down, which is enough for deletions of one buffer; a
        // count of 0 logs name 0 without reading the array.
        s_Calls.push_back("delete " + std::to_string(count > 0 ? buffers[0] : 0));
        s_DeleteBuffers(count, buffers);
    }
    GLApiWrapper& m_Api;
};

// Must build the same text as the BindBuffer hook, as the expected calls are compared as strings.
std::string BindText(GLenum target, GLuint buffer)
{
    return "bind " + std::to_string(target) + " " + std::to_string(buffer);
}

// Asks GL rather than the wrapper's cache, so a test can tell when the two disagree.
GLint GetBinding(GLApiWrapper& api, GLenum query)
{
    GLint bound = 0;
    api.glGetIntegerv(query, &bound);
    return bound;
}

class GLBufferBindingTest : public GLRegistryContextTest
{
};

struct UpdateTargetCase
{
    const char* name;
    bool keepBufferTargets;
    /// The GL binding the index buffer's upload lands on.
    GLenum expectedBinding;
    // The binding that must still be 0 after the upload, which shows the upload took one path and
    // not both.
    GLenum untouchedBinding;
};

TEST_F(GLBufferBindingTest, AnIndexBufferUploadGoesThroughTheCommonUpdateTargetUnlessTargetsAreKept)
{
    const UpdateTargetCase cases[] = {
        {"common update target", false, GL_COPY_WRITE_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING},
        {"own targets kept", true, GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_COPY_WRITE_BUFFER_BINDING},
    };
    auto& gles = GetGpuCapabilities().gles;
    // The common update target in these cases is the copy-write binding, so the test has no
    // meaning without copy buffers.
    ASSERT_TRUE(gles.hasCopyBuffer);
    for (const UpdateTargetCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The capability fields are set before the reset and the creation, so the whole life of
        // the buffer runs under this case's rule.
        gles.keepBufferTargets = c.keepBufferTargets;
        gles.bufferUpdateTarget = kGLCopyWriteBuffer;
        m_Api.ResetState();
        const uint16_t indices[3] = {0, 1, 2};
        uint32_t buffer = m_Api.CreateBuffer(kGLElementArrayBuffer, sizeof(indices), nullptr, GL_STATIC_DRAW);
        m_Api.BufferSubData(buffer, kGLElementArrayBuffer, 0, sizeof(indices), indices);
        EXPECT_EQ(GetBinding(m_Api, c.expectedBinding), GLint(buffer));
        // This matters most for the first case: the element array binding is part of the vertex
        // array object, so an upload through it would change the index buffer of whichever vertex
        // array is bound.
        EXPECT_EQ(GetBinding(m_Api, c.untouchedBinding), 0);
        m_Api.DeleteBuffer(buffer);
        // DeleteBuffer writes the invalid name back into the caller's variable, so a stale name
        // cannot be used by mistake.
        EXPECT_EQ(buffer, kGLInvalidName);
    }
}

TEST_F(GLBufferBindingTest, DeletingABufferUnbindsItEverywhereInGLsOrderThenDeletesIt)
{
    uint32_t buffer = m_Api.CreateBuffer(kGLArrayBuffer, 256, nullptr, GL_DYNAMIC_DRAW);
    uint32_t other = m_Api.CreateBuffer(kGLArrayBuffer, 256, nullptr, GL_DYNAMIC_DRAW);
    m_Api.BindArrayBuffer(buffer);
    ASSERT_TRUE(m_Api.BindUniformBufferBase(5, buffer));
    // A second buffer at the neighbouring point shows that the deletion clears only the points
    // that hold the deleted one.
    ASSERT_TRUE(m_Api.BindUniformBufferBase(6, other));
    // A copy is needed for the expected text, since DeleteBuffer overwrites `buffer`.
    const GLuint name = buffer;
    {
        // The inner scope ends the log, and so restores the real entry points, before the later
        // calls.
        GLBufferCallLog log(m_Api);
        m_Api.DeleteBuffer(buffer);
        const std::vector<std::string> expected = {BindText(GL_ARRAY_BUFFER, 0),
            "base " + std::to_string(GL_UNIFORM_BUFFER) + " 5 0", "delete " + std::to_string(name)};
        // The common update target held it too (it was created through it).
        std::vector<std::string> calls = GLBufferCallLog::s_Calls;
        // The unbind of the common update target is taken out of the list, so the comparison
        // covers just the array binding, the uniform point and the deletion that must come last.
        calls.erase(std::remove(calls.begin(), calls.end(), BindText(GL_COPY_WRITE_BUFFER, 0)), calls.end());
        EXPECT_EQ(calls, expected);
    }
    EXPECT_EQ(buffer, kGLInvalidName);
    // The cache holds the indexed points in one flat array, so uniform point 5 is five entries
    // after the first uniform entry.
    EXPECT_EQ(m_Api.m_BufferBindings[kGLUniformBindingFirst + 5], 0u);
    EXPECT_EQ(m_Api.m_BufferBindings[kGLUniformBindingFirst + 6], other);
    GLint uniform6 = 0;
    m_Api.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 6, &uniform6);
    EXPECT_EQ(uniform6, GLint(other));
    m_Api.DeleteBuffer(other);
}

TEST_F(GLBufferBindingTest, NamesThatAreNoBufferAreNeverDeleted)
{
    // GL itself ignores name 0 without an error, so only a count of calls can show that the
    // wrapper stops these names before they reach GL.
    GLCallCounter<&GLApiWrapper::glDeleteBuffers> deletes(m_Api);
    uint32_t none = kGLInvalidName;
    uint32_t zero = 0;
    m_Api.DeleteBuffer(none);
    m_Api.DeleteBuffer(zero);
    EXPECT_EQ(deletes.Count(), 0);
    EXPECT_EQ(none, kGLInvalidName);
    EXPECT_EQ(zero, 0u);
}

struct IndexedBindCase
{
    const char* name;
    // A member pointer lets one loop run the same checks on the four bind functions.
    bool (GLApiWrapper::*bind)(uint32_t, uint32_t);
    GLenum maxQuery;
    // The number of points the cache keeps for this kind, which may differ from the limit GL
    // reports for maxQuery.
    uint32_t pointCount;
};

TEST_F(GLBufferBindingTest, AnIndexedBindBeyondTheCachesBindingPointsIsRefusedAndTouchesNoOtherEntry)
{
    const IndexedBindCase cases[] = {
        {"uniform", &GLApiWrapper::BindUniformBufferBase, GL_MAX_UNIFORM_BUFFER_BINDINGS, 64},
        {"transform feedback", &GLApiWrapper::BindTransformFeedbackBufferBase, GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, 4},
        {"storage", &GLApiWrapper::BindStorageBufferBase, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 24},
        {"atomic counter", &GLApiWrapper::BindAtomicCounterBufferBase, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 8},
    };
    uint32_t buffer = m_Api.CreateBuffer(kGLArrayBuffer, 64, nullptr, GL_DYNAMIC_DRAW);
    for (const IndexedBindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The last point the cache keeps binds when GL has it too.
        const uint32_t last = c.pointCount - 1;
        // GL may offer fewer points than the cache keeps. For uniform buffers the last point is
        // 63, so the bind is tried only when GL reports at least 64.
        if (uint32_t(GetBinding(m_Api, c.maxQuery)) > last)
        {
            EXPECT_TRUE((m_Api.*c.bind)(last, buffer));
        }
        uint32_t before[kGLBufferBindingCount];
        // The snapshot is taken after the permitted bind, so any difference later comes from the
        // refused ones.
        std::memcpy(before, m_Api.m_BufferBindings, sizeof(before));
        GLCallCounter<&GLApiWrapper::glBindBufferBase> binds(m_Api);
        LogCapture log;
        // The first index just past the end, one further on that could land in another kind's
        // entries of the flat array, and the largest value, which would wrap to the entry before
        // the kind's first when added to its start.
        for (uint32_t index : {c.pointCount, c.pointCount + 8, 0xFFFFFFFFu})
            EXPECT_FALSE((m_Api.*c.bind)(index, buffer));
        EXPECT_EQ(binds.Count(), 0);
        EXPECT_EQ(std::memcmp(before, m_Api.m_BufferBindings, sizeof(before)), 0);
        // One message for each of the three refused indices.
        EXPECT_EQ(log.CountContaining("binding points the device keeps"), 3u);
    }
    m_Api.DeleteBuffer(buffer);
}

TEST_F(GLBufferBindingTest, ARepeatedAttributePointerReachesGLOnceAndDisablingTwiceOnce)
{
    uint32_t buffer = m_Api.CreateBuffer(kGLArrayBuffer, 64, nullptr, GL_STATIC_DRAW);
    GLCallCounter<&GLApiWrapper::glVertexAttribPointer> pointers(m_Api);
    GLCallCounter<&GLApiWrapper::glEnableVertexAttribArray> enables(m_Api);
    GLCallCounter<&GLApiWrapper::glDisableVertexAttribArray> disables(m_Api);
    constexpr int32_t kFloat32 = 0;
    // Three 4-byte floats make the stride of 12. The second, identical call must be answered from
    // the cache.
    m_Api.SetVertexAttribPointer(2, buffer, kFloat32, 3, 12, 0);
    m_Api.SetVertexAttribPointer(2, buffer, kFloat32, 3, 12, 0);
    EXPECT_EQ(pointers.Count(), 1);
    EXPECT_EQ(enables.Count(), 1);
    // Only the offset differs, and that alone must send the pointer again.
    m_Api.SetVertexAttribPointer(2, buffer, kFloat32, 3, 12, 24);
    EXPECT_EQ(pointers.Count(), 2);
    GLint enabled = 0;
    m_Api.glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);
    m_Api.DisableVertexAttrib(2);
    // The attribute is already recorded as disabled, so this call sends nothing.
    m_Api.DisableVertexAttrib(2);
    EXPECT_EQ(disables.Count(), 1);
    LogCapture log;
    // The count is the first location past the cache's table; the call must log a message and
    // leave GL alone.
    m_Api.SetVertexAttribPointer(kGLVertexAttribCount, buffer, kFloat32, 3, 12, 0);
    EXPECT_EQ(pointers.Count(), 2);
    EXPECT_TRUE(log.Contains("vertex attribute"));
    m_Api.DeleteBuffer(buffer);
}

// The per-draw attribute set-up disables what the draw does not read in one call: only attributes
// the cache records as enabled reach GL, location 0 never, nothing from `count` on; without the
// cache in force every one asked for is disabled.
TEST_F(GLBufferBindingTest, DisablingAllButTheDrawsAttributesReachesGLOnlyForEnabledOnes)
{
    uint32_t buffer = m_Api.CreateBuffer(kGLArrayBuffer, 64, nullptr, GL_STATIC_DRAW);
    constexpr int32_t kFloat32 = 0;
    // Reads the enabled state from GL, so the checks below do not depend on the cache they test.
    const auto enabledInGL = [this](uint32_t index) {
        GLint enabled = 0;
        m_Api.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        return enabled == GL_TRUE;
    };
    // Locations 2, 4, 7 and 8 stay off, which leaves gaps for the calls below to pass over without
    // touching GL.
    for (uint32_t index : {0u, 1u, 3u, 5u, 6u, 9u})
        m_Api.SetVertexAttribPointer(index, buffer, kFloat32, 2, 8, 0);
    GLCallCounter<&GLApiWrapper::glDisableVertexAttribArray> disables(m_Api);
    // The mask keeps location 1 and the count covers 0 to 6. Location 0 is left on by rule, 2 and
    // 4 are already off, and 9 lies past the count, so 3, 5 and 6 remain.
    m_Api.DisableVertexAttribsExcept(0b10, 7);
    EXPECT_EQ(disables.Count(), 3) << "3, 5 and 6";
    for (uint32_t index : {0u, 1u, 9u})
        EXPECT_TRUE(enabledInGL(index)) << index;
    for (uint32_t index : {2u, 3u, 5u, 6u})
        EXPECT_FALSE(enabledInGL(index)) << index;
    m_Api.DisableVertexAttribsExcept(0b10, 7);
    EXPECT_EQ(disables.Count(), 3) << "nothing left to disable";
    // With nothing kept and the count past the table, 1 and 9 go as well, which takes the total
    // from 3 to 5. Location 0 stays on, so bit 0 is all that is left in the cache's mask.
    m_Api.DisableVertexAttribsExcept(0, kGLVertexAttribCount + 5);
    EXPECT_EQ(disables.Count(), 5) << "1 and 9; a count past the table stops at its end";
    EXPECT_TRUE(enabledInGL(0));
    EXPECT_EQ(m_Api.m_EnabledVertexAttribs, 0b1u);

    // Without a valid cache its enabled bits cannot be relied on, so locations that are already
    // off are sent again: 1 and 3 take the total from 5 to 7.
    m_Api.m_CacheValid = false;
    m_Api.DisableVertexAttribsExcept(0b100, 4);
    m_Api.m_CacheValid = true;
    EXPECT_EQ(disables.Count(), 7) << "1 and 3 again, 2 kept, without the cache";
    EXPECT_TRUE(enabledInGL(0));
    m_Api.DeleteBuffer(buffer);
}

TEST_F(GLBufferBindingTest, DeletingABufferForgetsTheAttributesThatReadIt)
{
    // GL detaches a deleted buffer from the attributes and may hand its name to a new buffer; an
    // attribute the cache still records with that name would then never be set for the new one.
    constexpr int32_t kFloat32 = 0;
    uint32_t first = m_Api.CreateBuffer(kGLArrayBuffer, 64, nullptr, GL_STATIC_DRAW);
    uint32_t other = m_Api.CreateBuffer(kGLArrayBuffer, 64, nullptr, GL_STATIC_DRAW);
    // Kept because DeleteBuffer overwrites `first`, and the old name is compared below.
    const uint32_t name = first;
    m_Api.SetVertexAttribPointer(1, first, kFloat32, 2, 8, 0);
    m_Api.SetVertexAttribPointer(2, first, kFloat32, 2, 8, 16);
    m_Api.SetVertexAttribPointer(3, other, kFloat32, 2, 8, 0);
    m_Api.DeleteBuffer(first);
    for (uint32_t index : {1u, 2u, 3u})
    {
        // Starts at -1, so a query that writes nothing cannot pass for a detached attribute, which
        // reads 0.
        GLint attached = -1;
        m_Api.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attached);
        EXPECT_EQ(uint32_t(attached), m_Api.m_VertexAttribs[index].buffer) << "attribute " << index << ": the cache says what GL has";
    }
    EXPECT_NE(m_Api.m_VertexAttribs[1].buffer, name);
    EXPECT_EQ(m_Api.m_VertexAttribs[3].buffer, other) << "another buffer's attribute stays known";
    GLCallCounter<&GLApiWrapper::glVertexAttribPointer> pointers(m_Api);
    m_Api.SetVertexAttribPointer(3, other, kFloat32, 2, 8, 0);
    // The entry for attribute 3 must still be in the cache, so setting the same pointer again
    // reaches GL no more.
    EXPECT_EQ(pointers.Count(), 0);
    for (uint32_t index : {1u, 2u, 3u})
        m_Api.DisableVertexAttrib(index);
    m_Api.DeleteBuffer(other);
}

TEST_F(GLBufferBindingTest, AClearWhoseMappingGLRefusesIsReportedAndWritesNothing)
{
    const uint8_t pattern[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint32_t buffer = m_Api.CreateBuffer(kGLArrayBuffer, sizeof(pattern), pattern, GL_DYNAMIC_DRAW);
    // Zeroes bytes 4 to 11 while the buffer is not mapped, so the refused clear later has a known
    // state to leave alone.
    EXPECT_TRUE(m_Api.ClearBufferRange(buffer, kGLArrayBuffer, 4, 8));
    // A buffer mapped already cannot be mapped again: GL answers null with one error.
    void* held = m_Api.MapBufferRange(buffer, kGLArrayBuffer, 0, 4, GL_MAP_READ_BIT);
    ASSERT_NE(held, nullptr);
    // Must be announced before the failing clear, so that the fixture takes this one error as
    // expected.
    ExpectGLErrors(1);
    LogCapture log;
    EXPECT_FALSE(m_Api.ClearBufferRange(buffer, kGLArrayBuffer, 0, 16));
    EXPECT_EQ(ExpectedGLErrorsSeen(), 1);
    EXPECT_TRUE(log.Contains("could not be mapped"));
    // The mapping held on purpose has to end first, or the read-back below would be refused in the
    // same way.
    m_Api.UnmapBuffer(buffer, kGLArrayBuffer);
    const uint8_t* contents = static_cast<const uint8_t*>(m_Api.MapBufferRange(buffer, kGLArrayBuffer, 0, 16, GL_MAP_READ_BIT));
    ASSERT_NE(contents, nullptr);
    // The zeros come from the first clear. The values 1 to 4 and 13 to 16 show that the refused
    // clear of all 16 bytes wrote nothing.
    const uint8_t expected[16] = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 13, 14, 15, 16};
    EXPECT_EQ(std::memcmp(contents, expected, sizeof(expected)), 0);
    m_Api.UnmapBuffer(buffer, kGLArrayBuffer);
    m_Api.DeleteBuffer(buffer);
}

TEST_F(GLBufferBindingTest, ACopyReadsTheSourceOnTheCopyReadBindingAndWritesTheDestination)
{
    const uint32_t words[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    uint32_t source = m_Api.CreateBuffer(kGLArrayBuffer, sizeof(words), words, GL_STATIC_DRAW);
    uint32_t destination = m_Api.CreateBuffer(kGLArrayBuffer, sizeof(words), nullptr, GL_STATIC_DRAW);
    // Copies 8 bytes from offset 4 of the source to offset 8 of the destination, so words 1 and 2
    // land in places 2 and 3. The two offsets differ so that swapping them would show.
    m_Api.CopyBufferSubData(source, destination, 4, 8, 8);
    EXPECT_EQ(GetBinding(m_Api, GL_COPY_READ_BUFFER_BINDING), GLint(source));
    const uint32_t* copied = static_cast<const uint32_t*>(m_Api.MapBufferRange(destination, kGLArrayBuffer, 8, 8, GL_MAP_READ_BIT));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied[0], words[1]);
    EXPECT_EQ(copied[1], words[2]);
    m_Api.UnmapBuffer(destination, kGLArrayBuffer);
    m_Api.DeleteBuffer(source);
    m_Api.DeleteBuffer(destination);
    // Deleting the source must also clear the copy-read binding that the copy left behind.
    EXPECT_EQ(GetBinding(m_Api, GL_COPY_READ_BUFFER_BINDING), 0);
}
} // namespace
