// Buffer objects through the wrapper's binding cache: the non-indexed and indexed binds, storage,
// uploads, mappings, copies and deletion, plus the attribute pointers and the patch size that the
// per-draw vertex setup sends for every draw. A buffer is never left recorded as bound after GL
// deleted it, and an indexed bind never writes outside the cache's binding points.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h" // DeviceStateGLES::m_MatricesDirty
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Ties an indexed GL target to its slice of m_BufferBindings: binding point i is recorded at first
// + i, for i below count. The name is used in error text.
struct GLIndexedBindingRange
{
    const char* name;
    GLenum target;
    int32_t first;
    int32_t count;
};

constexpr GLIndexedBindingRange kGLUniformBindings = {"uniform buffer", GL_UNIFORM_BUFFER, kGLUniformBindingFirst, kGLUniformBindingCount};
constexpr GLIndexedBindingRange kGLTransformFeedbackBindings = {"transform feedback buffer", GL_TRANSFORM_FEEDBACK_BUFFER,
    kGLTransformFeedbackBindingFirst, kGLTransformFeedbackBindingCount};
constexpr GLIndexedBindingRange kGLStorageBindings = {"shader storage buffer", GL_SHADER_STORAGE_BUFFER, kGLStorageBindingFirst, kGLStorageBindingCount};
constexpr GLIndexedBindingRange kGLAtomicCounterBindings = {"atomic counter buffer", GL_ATOMIC_COUNTER_BUFFER,
    kGLAtomicCounterBindingFirst, kGLAtomicCounterBindingCount};
static_assert(kGLAtomicCounterBindingFirst + kGLAtomicCounterBindingCount == kGLBufferBindingCount, "the binding points fill the cache");

// Does nothing when no device state exists for this wrapper.
void MarkMatricesDirty(const GLApiWrapper& gl)
{
    if (DeviceStateGLES* state = GetDeviceStateGLES(gl))
        state->m_MatricesDirty = true;
}
} // namespace

// [SECTION] Non-indexed binds

void GLApiWrapper::BindElementArrayBuffer(uint32_t buffer)
{
    // The skip is taken only while the cache is valid; after an invalidation the bind is sent even
    // for an equal name. A skipped bind does not mark the matrices dirty either. The binds below
    // follow the same pattern without that mark.
    if (m_CacheValid && m_BufferBindings[kGLElementArrayBuffer] == buffer)
        return;
    m_BufferBindings[kGLElementArrayBuffer] = buffer;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    MarkMatricesDirty(*this);
}

void GLApiWrapper::BindArrayBuffer(uint32_t buffer)
{
    if (m_CacheValid && m_BufferBindings[kGLArrayBuffer] == buffer)
        return;
    m_BufferBindings[kGLArrayBuffer] = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GLApiWrapper::BindCopyReadBuffer(uint32_t buffer)
{
    if (m_CacheValid && m_BufferBindings[kGLCopyReadBuffer] == buffer)
        return;
    m_BufferBindings[kGLCopyReadBuffer] = buffer;
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
}

void GLApiWrapper::BindDrawIndirectBuffer(uint32_t buffer)
{
    if (m_CacheValid && m_BufferBindings[kGLDrawIndirectBuffer] == buffer)
        return;
    m_BufferBindings[kGLDrawIndirectBuffer] = buffer;
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
}

void GLApiWrapper::BindDispatchIndirectBuffer(uint32_t buffer)
{
    if (m_CacheValid && m_BufferBindings[kGLDispatchIndirectBuffer] == buffer)
        return;
    m_BufferBindings[kGLDispatchIndirectBuffer] = buffer;
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, buffer);
}

// [SECTION] Indexed binds

namespace
{
// Shared by the four indexed binds. Returns true when the buffer is on the binding point, whether
// it was sent now or was already recorded, and false only for an index out of range.
bool BindIndexedBufferBase(GLApiWrapper& gl, const GLIndexedBindingRange& range, uint32_t index, uint32_t buffer)
{
    // The last usable index is count - 1. A larger one would land in the record of the next
    // target's range, or past the end of the cache for atomic counters.
    if (index >= static_cast<uint32_t>(range.count))
    {
        ReportError(FormatString("OPENGL: %s binding %u is beyond the %d binding points the device keeps; nothing is bound",
            range.name, index, range.count).c_str());
        return false;
    }
    // A reference, so the assignment below updates the cache itself.
    uint32_t& entry = gl.m_BufferBindings[range.first + static_cast<int32_t>(index)];
    if (gl.m_CacheValid && entry == buffer)
        return true;
    entry = buffer;
    gl.glBindBufferBase(range.target, index, buffer);
    return true;
}
} // namespace

bool GLApiWrapper::BindUniformBufferBase(uint32_t index, uint32_t buffer)
{
    return BindIndexedBufferBase(*this, kGLUniformBindings, index, buffer);
}

bool GLApiWrapper::BindTransformFeedbackBufferBase(uint32_t index, uint32_t buffer)
{
    return BindIndexedBufferBase(*this, kGLTransformFeedbackBindings, index, buffer);
}

bool GLApiWrapper::BindStorageBufferBase(uint32_t index, uint32_t buffer)
{
    return BindIndexedBufferBase(*this, kGLStorageBindings, index, buffer);
}

bool GLApiWrapper::BindAtomicCounterBufferBase(uint32_t index, uint32_t buffer)
{
    return BindIndexedBufferBase(*this, kGLAtomicCounterBindings, index, buffer);
}

// [SECTION] Storage, uploads, mappings and copies

uint32_t GLApiWrapper::CreateBuffer(int32_t target, size_t size, const void* data, uint32_t usage)
{
    // The name is returned even when the target is not recognised; the buffer then has no storage.
    // With null data GL allocates the size but leaves the contents undefined.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    const uint32_t glTarget = BindBuffer(target, buffer);
    if (glTarget != kGLInvalidEnum)
        glBufferData(glTarget, static_cast<GLsizeiptr>(size), data, usage);
    return buffer;
}

// Replaces the buffer's whole storage, so earlier contents are lost and the size may change. The
// name stays the same and is handed back.
uint32_t GLApiWrapper::BufferData(uint32_t buffer, int32_t target, size_t size, const void* data, uint32_t usage)
{
    const uint32_t glTarget = BindBuffer(target, buffer);
    if (glTarget != kGLInvalidEnum)
        glBufferData(glTarget, static_cast<GLsizeiptr>(size), data, usage);
    return buffer;
}

// Writes into existing storage: offset + size must fit within what CreateBuffer or BufferData
// allocated, or GL raises an error and writes nothing.
void GLApiWrapper::BufferSubData(uint32_t buffer, int32_t target, size_t offset, size_t size, const void* data)
{
    const uint32_t glTarget = BindBuffer(target, buffer);
    if (glTarget != kGLInvalidEnum)
        glBufferSubData(glTarget, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

// Null means that the target is not recognised, the driver lacks the function or GL refused the
// mapping, so callers must test the result. The buffer stays bound to the target afterwards.
void* GLApiWrapper::MapBufferRange(uint32_t buffer, int32_t target, size_t offset, size_t length, uint32_t access)
{
    const uint32_t glTarget = BindBuffer(target, buffer);
    if (glTarget == kGLInvalidEnum || glMapBufferRange == nullptr)
        return nullptr;
    return glMapBufferRange(glTarget, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), access);
}

// Binds the buffer again first, because GL unmaps whatever the target holds and another buffer may
// have been bound since the mapping.
void GLApiWrapper::UnmapBuffer(uint32_t buffer, int32_t target)
{
    const uint32_t glTarget = BindBuffer(target, buffer);
    if (glTarget != kGLInvalidEnum && glUnmapBuffer != nullptr)
        glUnmapBuffer(glTarget);
}

// The offset counts from the start of the mapped range, not of the buffer: with a mapping at byte
// 256, offset 16 flushes from byte 272. GL accepts this only for mappings made with
// GL_MAP_FLUSH_EXPLICIT_BIT.
void GLApiWrapper::FlushMappedBufferRange(uint32_t buffer, int32_t target, size_t offset, size_t length)
{
    const uint32_t glTarget = BindBuffer(target, buffer);
    if (glTarget != kGLInvalidEnum && glFlushMappedBufferRange != nullptr)
        glFlushMappedBufferRange(glTarget, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
}

void GLApiWrapper::CopyBufferSubData(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset,
    size_t size)
{
    // The copy targets exist for transfers, so the vertex, index and uniform bindings stay as they
    // are. Both binds happen before the test below, so they remain in place even when no copy is
    // made. GL allows source and destination to be the same buffer if the ranges do not overlap.
    const uint32_t writeTarget = BindBuffer(kGLCopyWriteBuffer, destination);
    BindCopyReadBuffer(source);
    if (writeTarget == kGLInvalidEnum || glCopyBufferSubData == nullptr)
        return;
    glCopyBufferSubData(GL_COPY_READ_BUFFER, writeTarget, static_cast<GLintptr>(sourceOffset),
        static_cast<GLintptr>(destinationOffset), static_cast<GLsizeiptr>(size));
}

bool GLApiWrapper::ClearBufferRange(uint32_t buffer, int32_t target, size_t offset, size_t length)
{
    // Every byte of the range is overwritten, so GL may drop the old contents instead of waiting
    // for or preserving them. GL refuses to map a length of 0, which therefore ends in the error
    // below.
    void* mapped = MapBufferRange(buffer, target, offset, length, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (mapped == nullptr)
    {
        ReportError(FormatString("OPENGL: buffer %u could not be mapped to clear %zu bytes at offset %zu; it is left as it was",
            buffer, length, offset).c_str());
        return false;
    }
    std::memset(mapped, 0, length);
    // GL must not read the buffer while it is mapped this way, so it is unmapped before returning.
    UnmapBuffer(buffer, target);
    return true;
}

// [SECTION] Deletion

void GLApiWrapper::DeleteBuffer(uint32_t& buffer)
{
    if (!IsValidGLName(buffer))
        return;
    const auto& gles = m_Caps->gles;
    // Bindings are cleared through the cache before the delete. GL resets the current context's
    // bindings by itself, but the records would keep the old name, and a later buffer given that
    // name would have its bind skipped. The record still differs from 0 here, so the calls are not
    // skipped.
    if (m_BufferBindings[kGLArrayBuffer] == buffer)
        BindArrayBuffer(0);
    if (m_BufferBindings[kGLElementArrayBuffer] == buffer)
        BindElementArrayBuffer(0);
    // The copy, dispatch and draw-indirect targets are touched only on devices that have them,
    // since binding an unknown target is a GL error.
    if (gles.hasCopyBuffer)
    {
        if (m_BufferBindings[kGLCopyReadBuffer] == buffer)
            BindCopyReadBuffer(0);
        if (m_BufferBindings[kGLCopyWriteBuffer] == buffer)
        {
            m_BufferBindings[kGLCopyWriteBuffer] = 0;
            glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        }
    }
    if ((m_Caps->shaderCaps & kGLComputeFeatureBit) != 0 && m_BufferBindings[kGLDispatchIndirectBuffer] == buffer)
        BindDispatchIndirectBuffer(0);
    if (gles.hasDrawIndirect && m_BufferBindings[kGLDrawIndirectBuffer] == buffer)
        BindDrawIndirectBuffer(0);
    // A buffer can sit on several binding points, so the scan goes on after a match: buffer 12 on
    // uniform points 0 and 3 is cleared from both.
    for (const GLIndexedBindingRange* range : {&kGLUniformBindings, &kGLTransformFeedbackBindings, &kGLStorageBindings, &kGLAtomicCounterBindings})
    {
        for (int32_t i = 0; i < range->count; ++i)
        {
            uint32_t& entry = m_BufferBindings[range->first + i];
            if (entry != buffer)
                continue;
            entry = 0;
            glBindBufferBase(range->target, static_cast<GLuint>(i), 0);
        }
    }
    // GL detaches the buffer from the attributes that read it and may give its name to a later
    // buffer: an attribute still recorded with the name would be skipped for that buffer.
    for (GLVertexAttribState& attribute : m_VertexAttribs)
        if (attribute.buffer == buffer)
            attribute = GLVertexAttribState();
    // GL takes the name from a copy, then the caller's variable is overwritten so that it no
    // longer holds the deleted name.
    const GLuint name = buffer;
    glDeleteBuffers(1, &name);
    buffer = kGLInvalidName;
}

// [SECTION] Attribute pointers and patch size

void GLApiWrapper::SetVertexAttribPointer(uint32_t index, uint32_t buffer, int32_t format, uint8_t componentCount,
    uint32_t stride, uint64_t offset)
{
    if (index >= static_cast<uint32_t>(kGLVertexAttribCount))
    {
        ReportGLOutOfTable("vertex attribute", static_cast<int32_t>(index));
        return;
    }
    const uint32_t bit = 1u << index;
    // Enabling is tracked apart from the pointer state. An attribute that was disabled and returns
    // with the same layout sends just the enable and then stops at the comparison below.
    if (!m_CacheValid || (m_EnabledVertexAttribs & bit) == 0)
    {
        glEnableVertexAttribArray(index);
        m_EnabledVertexAttribs |= bit;
    }
    // Everything GL stores for the pointer takes part in the comparison, so a change of offset
    // alone sends it again.
    const GLVertexAttribState state = {buffer, static_cast<uint16_t>(format), componentCount, stride, offset};
    if (m_CacheValid && m_VertexAttribs[index] == state)
        return;
    m_VertexAttribs[index] = state;
    // Must come before the pointer call: GL attaches the buffer bound to GL_ARRAY_BUFFER at that
    // moment to the attribute.
    BindArrayBuffer(buffer);
    const GLVertexFormatDesc& desc = m_FormatTable->GetVertexFormat(format);
    // With a buffer bound, GL reads the pointer argument as a byte offset into it, not as an
    // address.
    const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
    if ((desc.flags & kGLVertexFormatInteger) != 0)
        glVertexAttribIPointer(index, componentCount, desc.type, static_cast<GLsizei>(stride), pointer);
    else
        glVertexAttribPointer(index, componentCount, desc.type, (desc.flags & kGLVertexFormatNormalized) != 0 ? GL_TRUE : GL_FALSE,
            static_cast<GLsizei>(stride), pointer);
}

// The recorded pointer state is kept, since GL keeps it too while an attribute is disabled. An
// index out of range is ignored without a report.
void GLApiWrapper::DisableVertexAttrib(uint32_t index)
{
    if (index >= static_cast<uint32_t>(kGLVertexAttribCount))
        return;
    const uint32_t bit = 1u << index;
    if (m_CacheValid && (m_EnabledVertexAttribs & bit) == 0)
        return;
    m_EnabledVertexAttribs &= ~bit;
    glDisableVertexAttribArray(index);
}

void GLApiWrapper::DisableVertexAttribsExcept(uint32_t keep, int32_t count)
{
    const int32_t end = std::clamp(count, 0, kGLVertexAttribCount);
    // Selects attributes 1 to end - 1 that are not in keep; attribute 0 is never disabled here.
    // With count 4 and keep 0b0100 the mask is 0b1111 & ~0b0001 & ~0b0100 = 0b1010, so attributes
    // 1 and 3 go.
    uint32_t disable = ((1u << end) - 1u) & ~1u & ~keep;
    // A valid cache narrows the mask to attributes that are on. With an invalid one the whole mask
    // is sent, because GL's real state is unknown.
    if (m_CacheValid)
        disable &= m_EnabledVertexAttribs;
    // Updated before the loop, which uses up the mask.
    m_EnabledVertexAttribs &= ~disable;
    // Each pass disables the lowest set bit and then clears it: 0b1010 gives attribute 1, then
    // 0b1000 gives attribute 3, then the loop ends.
    for (; disable != 0; disable &= disable - 1u)
        glDisableVertexAttribArray(static_cast<GLuint>(__builtin_ctz(disable)));
}

void GLApiWrapper::SetPatchVertices(int32_t count)
{
    if (m_CacheValid && m_PatchVertices == count)
        return;
    // The count is recorded even when the driver has no patch function, so later equal requests
    // return early there as well.
    m_PatchVertices = count;
    if (glPatchParameteri != nullptr)
        glPatchParameteri(GL_PATCH_VERTICES, count);
}
