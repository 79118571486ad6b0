// Draws, dispatches and clears through the wrapper. Quads have no GL primitive: they are drawn as
// two triangles each from an index list the wrapper builds, when the caller's indices can be read;
// otherwise the draw is reported once and skipped. A primitive type outside the table is refused.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Buffers/QuadExpansion.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
constexpr int32_t kPrimitiveQuads = 2;

bool HasInstancing()
{
    return (GetGpuCapabilities().shaderCaps & kGLInstancingFeatureBit) != 0;
}

void ReportSkippedQuads(bool& reported, const char* why)
{
    if (reported)
        return;
    reported = true;
    char message[192];
    snprintf(message, sizeof(message), "OPENGL: quad draw skipped: %s", why);
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError);
}
// The element buffer bound now: the cache's record when it holds one, else GL's answer.
uint32_t ElementBufferBinding(GLApiWrapper& gl, bool cacheValid, uint32_t recorded)
{
    if (cacheValid && recorded != kGLInvalidName)
        return recorded;
    GLint bound = 0;
    gl.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    return static_cast<uint32_t>(bound);
}
} // namespace

bool GLApiWrapper::TranslatePrimitive(int32_t primitive, GLenum& mode, bool forTessellation) const
{
    // The table refuses a value outside it with its own message; the draw is then skipped.
    const uint32_t translated = TranslateGLPrimitiveType(primitive);
    if (translated == kGLInvalidEnum)
        return false;
    mode = forTessellation && m_ProgramHasTessellation != 0 ? GL_PATCHES : translated;
    return true;
}

void GLApiWrapper::DrawQuadTriangles(const uint16_t* quadIndices, uint32_t indexCount, uint32_t instances)
{
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    if (!ExpandQuadsToTriangles(quadIndices, indexCount, triangles))
    {
        ReportSkippedQuads(m_QuadDrawReported, "the index count is not a multiple of 4");
        return;
    }
    if (triangles.empty())
        return;
    const uint32_t previousElements = ElementBufferBinding(*this, m_CacheValid, m_BufferBindings[kGLElementArrayBuffer]);
    if (m_QuadIndexBuffer == 0)
        glGenBuffers(1, &m_QuadIndexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(uint16_t)), triangles.data(), GL_STREAM_DRAW);
    const GLenum mode = m_ProgramHasTessellation != 0 ? GL_PATCHES : GL_TRIANGLES;
    const GLsizei count = static_cast<GLsizei>(triangles.size());
    if (instances > 1 && HasInstancing())
        glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(instances));
    else
        glDrawElements(mode, count, GL_UNSIGNED_SHORT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, previousElements);
}

void GLApiWrapper::ReleaseQuadIndexBuffer()
{
    if (m_QuadIndexBuffer != 0)
        glDeleteBuffers(1, &m_QuadIndexBuffer);
    m_QuadIndexBuffer = 0;
}

void GLApiWrapper::DrawArrays(int32_t primitive, uint32_t first, uint32_t count, uint32_t instances)
{
    GLenum mode = 0;
    if (!TranslatePrimitive(primitive, mode, true))
        return;
    if (primitive == kPrimitiveQuads)
    {
        if (static_cast<uint64_t>(first) + count > 65536)
        {
            ReportSkippedQuads(m_QuadDrawReported, "the vertices lie beyond 16-bit indices");
            return;
        }
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
            indices[i] = static_cast<uint16_t>(first + i);
        DrawQuadTriangles(indices.data(), count, instances);
        return;
    }
    if (instances > 1 && HasInstancing())
        glDrawArraysInstanced(mode, static_cast<GLint>(first), static_cast<GLsizei>(count), static_cast<GLsizei>(instances));
    else
        glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
}

__attribute__((noinline)) void GLApiWrapper::DrawQuadElements(uintptr_t byteOffset, uint32_t count, int32_t baseVertex, uint32_t instances)
{
    if (count == 0)
        return;
    // The caller's indices sit in its element buffer; read them back where mapping allows.
    if (!GetGpuCapabilities().gles.hasMapBufferRange)
    {
        ReportSkippedQuads(m_QuadDrawReported, "the indices cannot be read back on this context");
        return;
    }
    // Checked first so that the map cannot fail and leave an error behind for the caller.
    const uint64_t bytes = uint64_t(count) * 2;
    GLint bufferSize = 0;
    if (ElementBufferBinding(*this, m_CacheValid, m_BufferBindings[kGLElementArrayBuffer]) != 0)
        glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &bufferSize);
    if (bufferSize <= 0 || byteOffset > uint64_t(bufferSize) || bytes > uint64_t(bufferSize) - byteOffset)
    {
        ReportSkippedQuads(m_QuadDrawReported, "the indices lie outside the element buffer");
        return;
    }
    const void* mapped = glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(byteOffset), static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
    if (mapped == nullptr)
    {
        ReportSkippedQuads(m_QuadDrawReported, "the element buffer could not be read");
        return;
    }
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(count);
    memcpy(indices.data(), mapped, static_cast<size_t>(bytes));
    glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    // The expanded list carries the base vertex in its indices, which must stay 16-bit.
    for (uint16_t& index : indices)
    {
        const int64_t shifted = int64_t(index) + baseVertex;
        if (shifted < 0 || shifted > 0xFFFF)
        {
            ReportSkippedQuads(m_QuadDrawReported, "the base vertex moves indices beyond 16 bits");
            return;
        }
        index = static_cast<uint16_t>(shifted);
    }
    DrawQuadTriangles(indices.data(), count, instances);
}

void GLApiWrapper::DrawElements(int32_t primitive, uintptr_t byteOffset, uint32_t count, int32_t baseVertex, uint32_t instances)
{
    GLenum mode = 0;
    if (!TranslatePrimitive(primitive, mode, true))
        return;
    // Out of line: its read-back and index copy would otherwise weigh on every other draw's frame.
    if (primitive == kPrimitiveQuads)
    {
        DrawQuadElements(byteOffset, count, baseVertex, instances);
        return;
    }
    const void* offset = reinterpret_cast<const void*>(byteOffset);
    const bool instanced = instances > 1 && HasInstancing();
    if (baseVertex != 0 && GetGpuCapabilities().gles.hasBaseVertex)
    {
        if (instanced)
            glDrawElementsInstancedBaseVertex(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, offset, static_cast<GLsizei>(instances), baseVertex);
        else
            glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, offset, baseVertex);
        return;
    }
    if (instanced)
        glDrawElementsInstanced(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, offset, static_cast<GLsizei>(instances));
    else
        glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, offset);
}

void GLApiWrapper::DrawCaptured(int32_t primitive, uint32_t count)
{
    GLenum captureMode = 0;
    GLenum drawMode = 0;
    if (!TranslatePrimitive(primitive, captureMode, false) || !TranslatePrimitive(primitive, drawMode, true))
        return;
    if (primitive == kPrimitiveQuads)
    {
        ReportSkippedQuads(m_QuadDrawReported, "transform feedback captures no quads");
        return;
    }
    glBeginTransformFeedback(captureMode);
    glDrawArrays(drawMode, 0, static_cast<GLsizei>(count));
    glEndTransformFeedback();
}

void GLApiWrapper::BindIndirectBuffer(uint32_t entry, GLenum target, uint32_t buffer)
{
    if (m_CacheValid && m_BufferBindings[entry] == buffer)
        return;
    m_BufferBindings[entry] = buffer;
    glBindBuffer(target, buffer);
}

void GLApiWrapper::DrawArraysIndirect(int32_t primitive, uint32_t buffer, uint32_t offset)
{
    GLenum mode = 0;
    if (!TranslatePrimitive(primitive, mode, false))
        return;
    if (primitive == kPrimitiveQuads)
    {
        ReportSkippedQuads(m_QuadDrawReported, "indirect arguments cannot be expanded");
        return;
    }
    BindIndirectBuffer(5, GL_DRAW_INDIRECT_BUFFER, buffer);
    glDrawArraysIndirect(mode, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void GLApiWrapper::DrawElementsIndirect(int32_t primitive, uint32_t buffer, uint32_t offset)
{
    GLenum mode = 0;
    if (!TranslatePrimitive(primitive, mode, false))
        return;
    if (primitive == kPrimitiveQuads)
    {
        ReportSkippedQuads(m_QuadDrawReported, "indirect arguments cannot be expanded");
        return;
    }
    BindIndirectBuffer(5, GL_DRAW_INDIRECT_BUFFER, buffer);
    glDrawElementsIndirect(mode, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void GLApiWrapper::DispatchCompute(uint32_t x, uint32_t y, uint32_t z)
{
    glDispatchCompute(x, y, z);
}

void GLApiWrapper::DispatchComputeIndirect(uint32_t buffer, uint32_t offset)
{
    BindIndirectBuffer(4, GL_DISPATCH_INDIRECT_BUFFER, buffer);
    glDispatchComputeIndirect(static_cast<GLintptr>(offset));
}

void GLApiWrapper::Clear(uint32_t mask, const float color[4], bool alphaOnly, float depth, int32_t stencil)
{
    if (mask == 0)
        return;
    if (alphaOnly)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        glClearColor(color[0], color[1], color[2], color[3]);
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
    {
        if (GetGpuCapabilities().gles.hasClearDepthf)
            glClearDepthf(depth);
        else
            glClearDepth(static_cast<double>(depth));
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0)
        glClearStencil(stencil);
    glClear(mask);
    if (alphaOnly)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
