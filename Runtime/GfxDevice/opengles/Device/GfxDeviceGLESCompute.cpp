// The GL device's compute work: compute programs and the resources their kernels read and write,
// the constant buffers of kernels, compute-buffer data and append/consume counters, random-write
// targets, and the dispatches.
//
// [SECTION] Programs and their resources
// [SECTION] Kernel constant buffers and plain uniforms
// [SECTION] Binding buffers, counters and images
// [SECTION] Dispatches
// [SECTION] Compute-buffer data and counters
// [SECTION] Random-write targets
//
// Counters. GL has no hidden counter per buffer: every buffer with one keeps it in its own 4-byte
// counter storage, and a kernel's atomic counters all live in one 1024-byte buffer of 256 slots.
// A binding with a counter puts the buffer's counter into its slot and leaves it there between
// dispatches; only when another buffer needs the slot is the first one's value copied back into
// its own storage. Every copy is made on the GPU.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/ComputeBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramParameters.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// BindRandomWriteTargets tests this shader-capability bit and does nothing where it is missing, so
// targets may be set on a context that cannot bind them.
constexpr uint32_t kGLRandomWriteFeatureBit = 0x8000;
constexpr size_t kCounterBufferSize = 1024;
constexpr int32_t kCounterSlotCount = 256;
// A buffer whose target has this bit can feed indirect commands, so BindComputeBuffer adds a
// command barrier for it on top of the shader-storage one.
constexpr uint32_t kBufferArgumentsFlag = 0x40;
// Binding numbers carry their kind in the two top bits. 0x80000003 is a texture buffer on unit 3,
// 0x40000002 a buffer image on unit 2, and a plain 5 is storage-buffer binding 5.
constexpr uint32_t kBindingTextureBufferBit = 0x80000000u;
constexpr uint32_t kBindingBufferImageBit = 0x40000000u;
// This value has the buffer-image bit set, so it must be compared whole before the kind bits are
// looked at. Taken for a binding, it would mean image unit 0x3FFFFFFF.
constexpr int32_t kBindingNone = 0x7FFFFFFF;
// {x, y, z} group counts.
constexpr size_t kDispatchIndirectBytes = 12;

// Guards the creation of programs and constant buffers. Without compute support both hand out 0,
// and the functions taking those handles skip a 0 or an unknown one.
bool HasComputeGLES()
{
    return (GetGpuCapabilities().shaderCaps & kGLComputeFeatureBit) != 0;
}

// The cell a program handle points to.
uint32_t ComputeProgramNameGLES(ComputeProgramHandle program)
{
    return program != 0 ? *reinterpret_cast<const uint32_t*>(program) : 0;
}

// The result is 0 for float, 1 for int and bool, and 2 for uint. SetComputeUniform multiplies it
// by 4 to pick the GL call, so these numbers and its switch have to change together. Types not
// listed here count as float.
int32_t ComputeValueTypeOf(int32_t shaderType)
{
    switch (shaderType)
    {
    case kShaderParamDataInt:
    case kShaderParamDataBool: return 1;
    case kShaderParamDataUInt: return 2;
    default: return 0;
    }
}

ComputeValueParam ToComputeValueParam(const ValueParameter& value)
{
    ComputeValueParam param;
    param.m_NameID = value.m_NameID;
    param.m_Type = ComputeValueTypeOf(value.m_Type);
    // For a plain uniform this index is the GL uniform location, which SetComputeUniform hands to
    // the glProgramUniform calls.
    param.m_Offset = value.m_Index;
    param.m_ArraySize = value.m_ArraySize;
    param.m_RowCount = value.m_RowCount;
    param.m_ColCount = value.m_ColCount;
    return param;
}

// Returns the first entry with the name, or null. The pointer goes into the list's own storage, so
// it must not be kept across a push_back to that list.
ComputeShaderResource* FindResourceByName(dynamic_array<ComputeShaderResource>& list, int32_t nameID)
{
    for (ComputeShaderResource& entry : list)
        if (entry.m_NameID == nameID)
            return &entry;
    return nullptr;
}

// Callers without a counter pass -1 for both counter values, and m_Counter then keeps its default.
// A counter is recorded when binding and offset are both zero or more.
ComputeShaderResource MakeResource(int32_t nameID, int32_t bindPoint, int32_t counterBinding, int32_t counterOffset)
{
    ComputeShaderResource resource;
    resource.m_NameID = nameID;
    resource.m_BindPoint = bindPoint;
    if (counterBinding >= 0 && counterOffset >= 0)
        resource.m_Counter = ComputeBufferCounter {counterBinding, counterOffset};
    return resource;
}

// A range a script gives for a buffer of `bufferSize` bytes.
bool IsComputeRangeInside(size_t offset, size_t size, size_t bufferSize)
{
    // Subtracting instead of adding keeps a huge size from wrapping round. For a 100-byte buffer,
    // offset 96 with size 8 fails because 8 > 4, and offset 100 with size 0 passes. The first test
    // must come first, or bufferSize - offset would itself wrap.
    return offset <= bufferSize && size <= bufferSize - offset;
}
} // namespace

// [SECTION] Programs and their resources

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    // Each failure below returns 0 after deleting the GL objects made so far, so a caller has
    // nothing to clean up when it gets 0.
    if (!HasComputeGLES() || code == nullptr || codeSize == 0)
        return 0;
    // The text need not end with a terminator.
    const core::string source(reinterpret_cast<const char*>(code), codeSize);
    uint32_t shader = m_GLApi.CreateShader(kGLComputeShader, source.c_str());
    if (shader == 0 || !m_GLApi.CheckShader(shader))
    {
        m_GLApi.DeleteShader(shader);
        return 0;
    }
    uint32_t program = m_GLApi.CreateComputeProgram(shader);
    // The linked program keeps what it needs of the shader.
    m_GLApi.DeleteShader(shader);
    if (!m_GLApi.CheckProgram(program))
    {
        ReportLogEntry("ERROR: Unable to link compute shader!", 0, "", __LINE__, kLogModeError);
        m_GLApi.DeleteProgram(program);
        return 0;
    }
    // The handle is the address of this small cell and not the GL name itself.
    // DestroyComputeProgram must therefore free the cell as well as the program, and with the same
    // memory label.
    uint32_t* cell = static_cast<uint32_t*>(AllocateMemory(sizeof(uint32_t), 16, kMemGfxDevice));
    if (cell == nullptr)
    {
        m_GLApi.DeleteProgram(program);
        return 0;
    }
    *cell = program;
    return reinterpret_cast<ComputeProgramHandle>(cell);
}

// Takes the handle by reference and zeroes it, so a second call with the same variable does
// nothing. A copy of the handle held elsewhere still points to the freed cell and must not be used
// again.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program == 0)
        return;
    uint32_t* cell = reinterpret_cast<uint32_t*>(program);
    m_GLApi.DeleteProgram(*cell);
    FreeMemory(cell, kMemGfxDevice);
    program = 0;
}

// Asks the linked program for its resources and writes them into the kernel's lists. With
// updateOnly false the lists are rebuilt from the program. With it true the existing entries stay
// and get this program's bind points, matched by name, while names the lists do not have are not
// added, apart from constant buffers.
void GfxDeviceGLES::ReflectComputeProgram(ComputeProgramHandle program, ComputeShaderKernel& kernel,
    ComputeShaderConstantBuffers& constantBuffers, ComputeShaderLooseValues* looseValues, bool updateOnly)
{
    const uint32_t name = ComputeProgramNameGLES(program);
    if (name == 0)
        return;
    // The constant-buffer bindings are rebuilt in both modes: appended to, they would repeat.
    kernel.m_ConstantBuffers.clear();
    if (!updateOnly)
    {
        kernel.m_Textures.clear();
        kernel.m_BuiltinSamplers.clear();
        kernel.m_InBuffers.clear();
        kernel.m_OutBuffers.clear();
    }
    // Emptied before reflection, so if reflection fails the caller sees no values instead of those
    // of an earlier program.
    if (looseValues != nullptr)
        looseValues->m_Values.clear();

    m_State.BindProgram(name, false, 0, 0);
    GpuProgramParameters params;
    if (!FillGLSLProgramParameters(m_GLApi, name, params, nullptr))
        return;
    GLint groupSize[3] = {};
    m_GLApi.glGetProgramiv(name, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    // The clamp keeps a negative query result from turning into a huge unsigned group size.
    for (int32_t i = 0; i < 3; ++i)
        kernel.m_ThreadGroupSize[i] = uint32_t(std::max(groupSize[i], 0));

    if (looseValues != nullptr)
        for (const ValueParameter& value : params.m_ValueParams)
            looseValues->m_Values.push_back(ToComputeValueParam(value));

    // The list of constant buffers is passed in apart from the kernel and searched by name, so a
    // block already there, for example from another kernel, is reused and not listed twice. Its
    // size stays the one first recorded.
    for (const ConstantBuffer& block : params.m_ConstantBuffers)
    {
        ComputeShaderCB* buffer = nullptr;
        for (ComputeShaderCB& candidate : constantBuffers.m_Buffers)
            if (candidate.m_NameID == block.m_NameID)
            {
                buffer = &candidate;
                break;
            }
        if (buffer == nullptr)
        {
            ComputeShaderCB added;
            added.m_NameID = block.m_NameID;
            added.m_ByteSize = block.m_Size;
            constantBuffers.m_Buffers.push_back(std::move(added));
            // This pointer is good until the next push_back to the list, so it is looked up afresh
            // for the next block.
            buffer = &constantBuffers.m_Buffers.back();
        }
        // Members are filled in just once. A block that already has them keeps its list, since
        // appending again would repeat each member.
        if (buffer->m_Params.empty())
            for (const ValueParameter& member : block.m_ValueParams)
                buffer->m_Params.push_back(ToComputeValueParam(member));
        kernel.m_ConstantBuffers.push_back(MakeResource(block.m_NameID, block.m_BindIndex, -1, -1));
    }

    for (const BufferParameter& buffer : params.m_BufferParams)
    {
        if (!updateOnly)
        {
            kernel.m_InBuffers.push_back(MakeResource(buffer.m_NameID, buffer.m_Index, buffer.m_CounterIndex, buffer.m_CounterOffset));
            continue;
        }
        // An entry whose buffer has no counter in this program goes back to the default one, so a
        // counter binding from an earlier program does not linger.
        const bool counter = buffer.m_CounterIndex >= 0;
        // Rebuilding files the buffers under m_InBuffers, but a kernel passed in for an update may
        // hold a name in either list or in both, so both are searched.
        for (dynamic_array<ComputeShaderResource>* list : {&kernel.m_InBuffers, &kernel.m_OutBuffers})
            if (ComputeShaderResource* entry = FindResourceByName(*list, buffer.m_NameID))
            {
                entry->m_BindPoint = buffer.m_Index;
                entry->m_Counter = counter ? ComputeBufferCounter {buffer.m_CounterIndex, buffer.m_CounterOffset} : ComputeBufferCounter {};
            }
    }

    if (!updateOnly)
    {
        for (const TextureParameter& texture : params.m_TextureParams)
            kernel.m_Textures.push_back(MakeResource(texture.m_NameID, texture.m_Index, -1, -1));
    }
    else
    {
        // Textures the program no longer has are dropped here, unlike buffers, whose entries stay.
        // With entries A, B, C and a program that has C on unit 0 and A on unit 1, the result is A
        // on 1 and C on 0: the kernel's order is kept and the units come from the program.
        dynamic_array<ComputeShaderResource> kept(kMemTempAlloc);
        for (const ComputeShaderResource& entry : kernel.m_Textures)
            for (const TextureParameter& texture : params.m_TextureParams)
                if (texture.m_NameID == entry.m_NameID)
                {
                    ComputeShaderResource updated = entry;
                    updated.m_BindPoint = texture.m_Index;
                    kept.push_back(updated);
                    // Stops at the first match, so one entry cannot be kept twice.
                    break;
                }
        kernel.m_Textures.clear();
        for (const ComputeShaderResource& entry : kept)
            kernel.m_Textures.push_back(entry);
    }

    // Images a kernel writes share m_OutBuffers with its output buffers. Their bind point is an
    // image unit and they have no counter.
    for (const ImageBinding& image : params.m_ImageBindings)
    {
        if (!updateOnly)
            kernel.m_OutBuffers.push_back(MakeResource(image.m_NameID, image.m_ImageUnit, -1, -1));
        else if (ComputeShaderResource* entry = FindResourceByName(kernel.m_OutBuffers, image.m_NameID))
            entry->m_BindPoint = image.m_ImageUnit;
    }
}

// keepExisting is handed on as updateOnly: true renews the bind points of the entries already
// there, false rebuilds the lists.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
    ComputeShaderConstantBuffers& constantBuffers, ComputeShaderLooseValues* outLooseValues, bool keepExisting)
{
    ReflectComputeProgram(program, kernel, constantBuffers, outLooseValues, keepExisting);
}

// [SECTION] Kernel constant buffers and plain uniforms

void GfxDeviceGLES::CreateComputeConstantBuffers(uint32_t count, const uint32_t* byteSizes, ConstantBufferHandle* outBuffers)
{
    if (outBuffers == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Zeroed before anything can fail, so an entry that gets no buffer reads as 0, which
        // DestroyComputeConstantBuffers skips.
        outBuffers[i] = 0;
        if (!HasComputeGLES() || byteSizes == nullptr)
            continue;
        // The id comes from the same source as compute-buffer ids but is filed in
        // m_ComputeConstantBuffers, so FindComputeBuffer, which searches the other map, does not
        // find it.
        const ComputeBufferID id = CreateComputeBufferID();
        DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(byteSizes[i], kDataBufferUniform, false);
        if (buffer == nullptr)
            continue;
        m_ComputeConstantBuffers[id] = buffer;
        outBuffers[i] = ConstantBufferHandle(id);
    }
}

// Gives the GL buffers back and zeroes the handles it found. Zero and unknown handles are passed
// over, so calling it again with the same array is harmless.
void GfxDeviceGLES::DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers)
{
    if (buffers == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (buffers[i] == 0)
            continue;
        const auto found = m_ComputeConstantBuffers.find(uint32_t(buffers[i]));
        if (found == m_ComputeConstantBuffers.end())
            continue;
        found->second->Release();
        m_ComputeConstantBuffers.erase(found);
        buffers[i] = 0;
    }
}

// Sets a plain uniform directly on the named program, without binding it. Too little data sets
// nothing, since GL would read past the caller's memory. Too much is cut to the declared size with
// a warning.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeValueParam& uniform, uint32_t byteCount, const void* data)
{
    const uint32_t name = ComputeProgramNameGLES(program);
    if (name == 0 || data == nullptr)
        return;
    const int32_t rows = uniform.m_RowCount;
    const int32_t columns = uniform.m_ColCount;
    // A uniform that is no array may have array size 0, yet GL needs a count of at least 1 to set
    // it.
    const int32_t arraySize = std::max(uniform.m_ArraySize, 1);
    // Counted in 4-byte elements, in 64 bits so that the product does not overflow. A 4-column row
    // in an array of 2 expects 8 elements: 48 bytes give 12, so a warning is logged and 8 are set,
    // while 16 bytes give 4 and nothing is set.
    const int64_t expected = int64_t(rows) * columns * arraySize;
    const int64_t given = byteCount / 4;
    if (given > expected)
        ReportLogEntry(FormatString("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.",
                           int32_t(given), int32_t(expected)).c_str(), 0, "", __LINE__, kLogModeWarning);
    else if (given < expected)
    {
        ReportLogEntry(FormatString("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
                           int32_t(given), int32_t(expected)).c_str(), 0, "", __LINE__, kLogModeError);
        return;
    }
    const GLint location = uniform.m_Offset;
    GLApiWrapper& gl = m_GLApi;
    const auto* floats = static_cast<const GLfloat*>(data);
    const auto* ints = static_cast<const GLint*>(data);
    const auto* uints = static_cast<const GLuint*>(data);
    if (rows == 1)
    {
        // Type and column count make one case number. Type 2 (uint) with 3 columns gives 2 * 4 + 3
        // - 1 = 10, the call for three unsigned values.
        switch (uniform.m_Type * 4 + columns - 1)
        {
        case 0: gl.glProgramUniform1fv(name, location, arraySize, floats); break;
        case 1: gl.glProgramUniform2fv(name, location, arraySize, floats); break;
        case 2: gl.glProgramUniform3fv(name, location, arraySize, floats); break;
        case 3: gl.glProgramUniform4fv(name, location, arraySize, floats); break;
        case 4: gl.glProgramUniform1iv(name, location, arraySize, ints); break;
        case 5: gl.glProgramUniform2iv(name, location, arraySize, ints); break;
        case 6: gl.glProgramUniform3iv(name, location, arraySize, ints); break;
        case 7: gl.glProgramUniform4iv(name, location, arraySize, ints); break;
        case 8: gl.glProgramUniform1uiv(name, location, arraySize, uints); break;
        case 9: gl.glProgramUniform2uiv(name, location, arraySize, uints); break;
        case 10: gl.glProgramUniform3uiv(name, location, arraySize, uints); break;
        case 11: gl.glProgramUniform4uiv(name, location, arraySize, uints); break;
        default: break;
        }
        return;
    }
    // GL matrix uniforms of this family take floats, so int and uint values with more than one row
    // are left unset.
    if (uniform.m_Type != 0)
        return;
    // GL names a matrix by columns, then rows.
    switch (columns * 10 + rows)
    {
    // With GL_FALSE for transpose, GL takes the data column by column. A matrix of 3 columns and 4
    // rows gives 3 * 10 + 4 = 34, the Matrix3x4 call.
    case 22: gl.glProgramUniformMatrix2fv(name, location, arraySize, GL_FALSE, floats); break;
    case 33: gl.glProgramUniformMatrix3fv(name, location, arraySize, GL_FALSE, floats); break;
    case 44: gl.glProgramUniformMatrix4fv(name, location, arraySize, GL_FALSE, floats); break;
    case 23: gl.glProgramUniformMatrix2x3fv(name, location, arraySize, GL_FALSE, floats); break;
    case 32: gl.glProgramUniformMatrix3x2fv(name, location, arraySize, GL_FALSE, floats); break;
    case 24: gl.glProgramUniformMatrix2x4fv(name, location, arraySize, GL_FALSE, floats); break;
    case 42: gl.glProgramUniformMatrix4x2fv(name, location, arraySize, GL_FALSE, floats); break;
    case 34: gl.glProgramUniformMatrix3x4fv(name, location, arraySize, GL_FALSE, floats); break;
    case 43: gl.glProgramUniformMatrix4x3fv(name, location, arraySize, GL_FALSE, floats); break;
    default: break;
    }
}

void GfxDeviceGLES::SetComputeValueParam(ComputeProgramHandle program, const ComputeValueParam& param, uint32_t byteSize, const void* data)
{
    SetComputeUniform(program, param, byteSize, data);
}

// Uploads the blocks marked in dirtyMask from one CPU copy that holds them at cpuOffsets, then
// binds the buffers to their bind points. A block that is not dirty is still bound, because
// another kernel may have left a different buffer there.
void GfxDeviceGLES::UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
    size_t cpuCopySize, const uint8_t* cpuCopy, const uint32_t* bufferSizes, const uint32_t* cpuOffsets, const int32_t* bindPoints)
{
    if (buffers == nullptr || bindPoints == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        // A negative bind point skips both the upload and the binding. Cast to unsigned it would
        // become a huge binding index.
        if (bindPoints[i] < 0)
            continue;
        const auto found = m_ComputeConstantBuffers.find(uint32_t(buffers[i]));
        if (found == m_ComputeConstantBuffers.end())
            continue;
        // A reference to the map's own pointer: a replacement buffer stored through it is what
        // later calls find, while the caller's handle stays the same.
        DataBufferGLES*& buffer = found->second;
        // The i < 32 test must precede the shift, because shifting a 32-bit one by 32 or more is
        // undefined.
        if (i < 32 && (dirtyMask & (1u << i)) != 0 && cpuCopy != nullptr && bufferSizes != nullptr && cpuOffsets != nullptr)
        {
            const size_t size = bufferSizes[i];
            if (!IsComputeRangeInside(cpuOffsets[i], size, cpuCopySize))
                ReportError(FormatString("OPENGL: compute constant buffer %u of %zu bytes at offset %u lies outside the %zu-byte values; it is not uploaded",
                    i, size, cpuOffsets[i], cpuCopySize).c_str());
            else
            {
                // Uploading into a buffer the GPU may still read would stall or change the values
                // of an earlier dispatch, so such a buffer is swapped for another one.
                if (buffer->IsInFlight() || buffer->IsStale() || buffer->GetSize() < size)
                {
                    // The larger of the two sizes is asked for, so a swap never shrinks the
                    // buffer. A 256-byte buffer updated with 64 bytes is replaced by one of at
                    // least 256.
                    const size_t bufferSize = std::max(buffer->GetSize(), size);
                    buffer->Release();
                    buffer = GetBufferManagerGLES().AcquireBuffer(bufferSize, kDataBufferUniform, false);
                }
                buffer->Upload(0, size, cpuCopy + cpuOffsets[i]);
            }
        }
        m_GLApi.BindUniformBufferBase(uint32_t(bindPoints[i]), buffer->GetName());
        // Recorded after the upload, so that the next update can tell that this dispatch may still
        // be reading the buffer.
        buffer->RecordUse();
    }
}

// [SECTION] Binding buffers, counters and images

void GfxDeviceGLES::BindRandomWriteTexture(TextureID texture, int32_t unit)
{
    if (texture == 0 || unit < 0)
        return;
    TextureGLES* record = FindTextureGLES(texture);
    if (record == nullptr || !IsValidGLName(record->glName))
        return;
    uint32_t name = record->glName;
    // Images are bound with a sized internal format. The one the texture was made with is
    // preferred, and the table's format for the texture stands in when none was recorded.
    uint32_t format = record->glInternalFormat != 0 ? record->glInternalFormat : m_GLApi.m_FormatTable->GetFormat(record->format).internalFormat;
    // Images have no sRGB formats: an sRGB texture is written through a view with its linear format.
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        const uint32_t linear = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        // The view is made once and kept on the record for later bindings. Where no view can be
        // made, the function returns below without binding anything.
        if (record->linearView == 0 && GetGpuCapabilities().gles.hasTextureView && m_GLApi.glTextureView != nullptr)
        {
            GLuint view = 0;
            m_GLApi.glGenTextures(1, &view);
            const uint32_t layers = record->target == GL_TEXTURE_2D_ARRAY || record->target == GL_TEXTURE_CUBE_MAP_ARRAY ||
                    record->target == GL_TEXTURE_CUBE_MAP ? record->depth : 1;
            // The view shares the texture's storage, so writes through it land in the texture
            // itself. It covers the full mip chain from level 0. Array and cube targets pass their
            // depth as the layer count, others pass 1, and the max keeps a depth of 0 from asking
            // for no layers.
            m_GLApi.glTextureView(view, record->target, record->glName, linear, 0, record->mipCount, 0, std::max(layers, 1u));
            record->linearView = view;
        }
        if (record->linearView == 0)
            return;
        name = record->linearView;
        format = linear;
    }
    // The barrier looks at the previous write, so it has to come before the serial is overwritten
    // on the next line. The new serial is the current one plus 1, as the write is made by the
    // command that follows this binding.
    SetMemoryBarrierPendingIfNeeded(m_State, record->lastWriteSerial, kBarrierShaderImageAccess);
    record->lastWriteSerial = m_State.m_CommandSerial + 1;
    // Binds mip level 0 with GL_TRUE for layered, so a shader reaches the layers of an array, cube
    // or 3D texture and not just the first.
    m_GLApi.glBindImageTexture(GLuint(unit), name, 0, GL_TRUE, 0, GL_READ_WRITE, format);
}

// Binds the buffer for a kernel or draw in the way its binding number says, marks the barriers it
// needs and notes its use. Must run before the dispatch or draw, which is when the pending
// barriers count. Barriers and counters are still handled for kBindingNone, which leaves out just
// the buffer binding itself.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int32_t binding, int32_t counterBinding, int32_t counterOffset,
    bool readUse, bool written)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->m_Owner == nullptr)
        return;
    BufferGLES& owner = *record->m_Owner;
    DataBufferGLES* data = owner.m_Buffer;
    const uint32_t bits = uint32_t(binding);
    if (binding != kBindingNone && data != nullptr)
    {
        if ((bits & (kBindingTextureBufferBit | kBindingBufferImageBit)) == 0)
            m_GLApi.BindStorageBufferBase(bits, data->GetName());
        else if (GetGpuCapabilities().gles.hasTextureBuffer && m_GLApi.glTexBuffer != nullptr)
        {
            // The view texture is created on first need and belongs to the record.
            // ForgetComputeBuffer deletes it.
            if (record->m_BufferView == 0)
                record->m_BufferView = CreateTextureID();
            TextureGLES* view = GetOrCreateTextureGLES(m_GLApi, record->m_BufferView, GL_TEXTURE_BUFFER);
            if (view != nullptr)
            {
                // The buffer's GL buffer may have been replaced since the view was made over it.
                if (record->m_BufferViewSource != data->GetName())
                {
                    // The formats are written to the texture record as well, because
                    // BindRandomWriteTexture reads its image format from there.
                    view->format = kFormatR32_SFloat;
                    view->glInternalFormat = GL_R32F;
                    m_GLApi.SetTextureBuffer(view->glName, kFormatR32_SFloat, data->GetName());
                    record->m_BufferViewSource = data->GetName();
                }
                if ((bits & kBindingTextureBufferBit) != 0)
                {
                    SetMemoryBarrierPendingIfNeeded(m_State, record->m_LastWrite, kBarrierTextureFetch);
                    // Only the low 16 bits are the texture unit here, whereas the image path below
                    // uses the low 30 bits.
                    m_State.BindTexture(view->glName, GL_TEXTURE_BUFFER, int32_t(bits & 0xFFFF), -1);
                }
                else
                    BindRandomWriteTexture(record->m_BufferView, int32_t(bits & 0x3FFFFFFF));
            }
        }
    }
    if (readUse && data != nullptr)
        data->RecordUse();
    SetMemoryBarrierPendingIfNeeded(m_State, record->m_LastWrite, kBarrierShaderStorage);
    // An arguments buffer may next be read as indirect group counts, which the shader-storage
    // barrier does not cover.
    if ((owner.m_Desc.m_Target & kBufferArgumentsFlag) != 0)
        SetMemoryBarrierPendingIfNeeded(m_State, record->m_LastWrite, kBarrierCommand);
    if (written)
    {
        // Set after the barrier calls above, which have to compare with the write before this one.
        // Adding 1 names the coming dispatch or draw as the writer.
        record->m_LastWrite = m_State.m_CommandSerial + 1;
        if (data != nullptr)
            data->RecordUse();
    }
    // Both values must be zero or more, so BindComputeBufferCounter can divide the offset without
    // meeting a negative slot.
    if (counterBinding >= 0 && counterOffset >= 0)
        BindComputeBufferCounter(*record, counterBinding, counterOffset);
}

// Makes the record the holder of its slot in the shared counter buffer. The order matters: save
// the old holder's value, bring in this buffer's value, then change the bookkeeping, since the
// copies find their source through the old bookkeeping.
void GfxDeviceGLES::BindComputeBufferCounter(ComputeBufferGLES& record, int32_t counterBinding, int32_t counterOffset)
{
    // Slots are 4 bytes wide. Offset 20 is slot 5 and offset 1020 is slot 255, the last one.
    // Offset 1024 gives slot 256 and is refused, as is an offset such as 6 that falls inside a
    // slot.
    const int32_t slot = counterOffset / 4;
    if (counterOffset % 4 != 0 || slot >= kCounterSlotCount)
    {
        ReportError(FormatString("OPENGL: a compute buffer counter at byte offset %d lies outside the %zu-byte counter buffer; it is not bound",
            counterOffset, kCounterBufferSize).c_str());
        return;
    }
    // CopyComputeBufferCount reads this later: while the binding is negative, the buffer counts as
    // one without a counter to copy.
    record.m_CounterBinding = counterBinding;
    record.m_CounterOffset = counterOffset;
    // The shared buffer is acquired on the first counter binding, and again after
    // ReleaseComputeResources has dropped it.
    if (m_CounterBuffer == nullptr)
        m_CounterBuffer = GetBufferManagerGLES().AcquireBuffer(kCounterBufferSize, kDataBufferScratch, true);
    if (m_CounterBuffer == nullptr)
        return;
    const size_t slotOffset = size_t(slot) * 4;
    ComputeBufferGLES* holder = m_CounterBindings[slot];
    // The slot already has this buffer's live value. Copying from the buffer's own storage here
    // would put an older count over it, so a barrier is enough.
    if (holder == &record)
        SetMemoryBarrierPendingIfNeeded(m_State, record.m_CounterWrite, kBarrierAtomicCounter);
    else
    {
        // The counters move by buffer copies, which see what kernels' atomics wrote only after a
        // buffer-update barrier; the atomic-counter barrier orders the atomics themselves.
        if (holder != nullptr)
        {
            // If buffer A holds slot 0 with the count 7 and buffer B needs that slot, the 7 goes
            // to A's own storage and A's slot becomes -1. B's count is then copied in, and A's 7
            // comes back when A is next bound.
            IssueMemoryBarriersIfNeeded(m_State, holder->m_CounterWrite, kBarrierAtomicCounter, kBarrierBufferUpdate);
            if (holder->m_Owner != nullptr && holder->m_Owner->m_CounterBuffer != nullptr)
                holder->m_Owner->m_CounterBuffer->CopyFrom(*m_CounterBuffer, slotOffset, 0, 4);
            holder->m_CounterSlot = -1;
            m_CounterBindings[slot] = nullptr;
        }
        IssueMemoryBarriersIfNeeded(m_State, record.m_CounterWrite, kBarrierAtomicCounter, kBarrierBufferUpdate);
        // Kernels may place the same counter at different offsets. When the record still holds
        // another slot, the live value is there and not in its own storage. Moving from slot 2 to
        // slot 0 copies bytes 8 to 11 onto bytes 0 to 3.
        const int32_t previous = record.m_CounterSlot;
        if (previous >= 0 && previous < kCounterSlotCount && m_CounterBindings[previous] == &record)
            m_CounterBuffer->CopyFrom(*m_CounterBuffer, size_t(previous) * 4, slotOffset, 4);
        else if (record.m_Owner != nullptr && record.m_Owner->m_CounterBuffer != nullptr)
            m_CounterBuffer->CopyFrom(*record.m_Owner->m_CounterBuffer, 0, slotOffset, 4);
    }
    // The dispatch after this binding writes the counter: its write is newer than any barrier
    // issued up to that dispatch.
    record.m_CounterWrite = m_State.m_CommandSerial + 1;
    // The old slot is given up after its value has been copied. Left in place, the entry would
    // make a later user of that slot copy an outdated count into this buffer's storage and reset
    // its slot to -1.
    const int32_t previous = record.m_CounterSlot;
    if (previous >= 0 && previous < kCounterSlotCount && previous != slot && m_CounterBindings[previous] == &record)
        m_CounterBindings[previous] = nullptr;
    m_CounterBindings[slot] = &record;
    record.m_CounterSlot = slot;
    m_GLApi.BindAtomicCounterBufferBase(uint32_t(counterBinding), m_CounterBuffer->GetName());
    // The shared counter buffer is used by the coming dispatch too, so its use is recorded like
    // that of the buffers bound directly.
    m_CounterBuffer->RecordUse();
}

// Binds what one dispatch needs: textures, then input buffers, then outputs. It runs before the
// dispatch, whose barrier flush deals with what is marked here. Counts are clamped to kMaxEntries
// so that a bad count cannot read past the fixed arrays.
void GfxDeviceGLES::UpdateComputeResources(const ComputeKernelResources& resources)
{
    const int32_t textureCount = std::clamp(resources.m_TextureCount, 0, ComputeKernelResources::kMaxEntries);
    for (int32_t i = 0; i < textureCount; ++i)
    {
        const TextureID id = resources.m_TextureIDs[i];
        if (id == 0)
            continue;
        TextureGLES* record = FindTextureGLES(id);
        if (record == nullptr)
            continue;
        const int32_t unit = resources.m_TextureBindPoints[i];
        // A built-in sampler names its unit in its low 16 bits and its sampler state above them.
        int32_t samplerState = -1;
        // A slot value of 0x00030002 means sampler state 3 for unit 2. If several entries name the
        // unit the last one wins, and with none the state stays -1.
        for (int32_t s = 0; s < std::clamp(resources.m_BuiltinSamplerCount, 0, ComputeKernelResources::kMaxEntries); ++s)
            if (int32_t(resources.m_BuiltinSamplerSlots[s] & 0xFFFF) == unit)
                samplerState = int32_t(resources.m_BuiltinSamplerSlots[s] >> 16);
        const uint32_t target = GetGLTextureTargetOfDimension(resources.m_TextureDimensions[i]);
        if (target == 0)
            continue;
        // A texture a kernel wrote as an image must be visible to texture fetches before this
        // kernel samples it.
        SetMemoryBarrierPendingIfNeeded(m_State, record->lastWriteSerial, kBarrierTextureFetch);
        m_State.BindTexture(record->glName, target, unit, samplerState);
    }
    const int32_t inCount = std::clamp(resources.m_InBufferCount, 0, ComputeKernelResources::kMaxEntries);
    for (int32_t i = 0; i < inCount; ++i)
        BindComputeBuffer(resources.m_InBufferIDs[i], resources.m_InBufferBindPoints[i], resources.m_InBufferCounters[i].m_BindPoint,
            resources.m_InBufferCounters[i].m_Offset, true, false);
    const int32_t outCount = std::clamp(resources.m_OutCount, 0, ComputeKernelResources::kMaxEntries);
    for (int32_t i = 0; i < outCount; ++i)
    {
        const uint32_t binding = resources.m_OutBindPoints[i];
        // An output is either a texture or a buffer. For a texture the tag bit is masked off to
        // leave the image unit. For a buffer the number goes on whole, because BindComputeBuffer
        // reads its own kind bits from it.
        if ((binding & kComputeOutputTextureBit) != 0)
            BindRandomWriteTexture(resources.m_OutTextureIDs[i], int32_t(binding & 0x7FFFFFFF));
        else
            BindComputeBuffer(resources.m_OutBufferIDs[i], int32_t(binding), resources.m_OutCounters[i].m_BindPoint,
                resources.m_OutCounters[i].m_Offset, false, true);
    }
}

// [SECTION] Dispatches

void GfxDeviceGLES::SetComputeProgram(ComputeProgramHandle program)
{
    if (const uint32_t name = ComputeProgramNameGLES(program))
        m_State.BindProgram(name, false, 0, 0);
}

// Expects the kernel's resources to be bound already, since binding them is what marks the
// barriers flushed here.
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    const uint32_t name = ComputeProgramNameGLES(program);
    if (name == 0)
        return;
    m_State.BindProgram(name, false, 0, 0);
    // The mask must be set before the flush, which uses it to choose the barriers that matter to
    // this kind of command.
    m_State.m_BarrierMask = kDispatchBarrierMask;
    FlushMemoryBarriers(m_State);
    m_GLApi.DispatchCompute(groupsX, groupsY, groupsZ);
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    const uint32_t name = ComputeProgramNameGLES(program);
    ComputeBufferGLES* record = FindComputeBuffer(argumentBuffer);
    if (name == 0 || record == nullptr || record->m_Owner == nullptr || record->m_Owner->m_Buffer == nullptr)
        return;
    DataBufferGLES* arguments = record->m_Owner->m_Buffer;
    const size_t size = record->m_Owner->GetSize();
    // GL wants the offset to be a multiple of 4 and reads three 32-bit group counts, 12 bytes. In
    // a 64-byte buffer the last valid offset is 52.
    if (argumentOffset % 4 != 0 || !IsComputeRangeInside(argumentOffset, kDispatchIndirectBytes, size))
    {
        ReportError(FormatString("OPENGL: indirect dispatch arguments of %zu bytes at offset %u do not lie within the %zu-byte arguments buffer; nothing is dispatched",
            kDispatchIndirectBytes, argumentOffset, size).c_str());
        return;
    }
    m_State.BindProgram(name, false, 0, 0);
    // Group counts a kernel wrote must be read after that write.
    SetMemoryBarrierPendingIfNeeded(m_State, record->m_LastWrite, kBarrierCommand);
    // Differs from a direct dispatch because this command also reads its group counts from a
    // buffer.
    m_State.m_BarrierMask = kIndirectDispatchBarrierMask;
    FlushMemoryBarriers(m_State);
    m_GLApi.DispatchComputeIndirect(arguments->GetName(), argumentOffset);
    // Marks the arguments buffer as used by the GPU, so that a later partial SetComputeBufferData
    // does not overwrite counts that are still to be read.
    arguments->RecordUse();
}

// [SECTION] Compute-buffer data and counters

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->m_Owner == nullptr || data == nullptr)
        return;
    BufferGLES& owner = *record->m_Owner;
    const size_t bufferSize = owner.GetSize();
    // Size 0 means the rest of the buffer. With 100 bytes, offset 40 writes 60, offset 100 leaves
    // 0 and returns quietly below, and offset 120 also gives 0 but fails the range check and is
    // reported.
    if (size == 0)
        size = offset <= bufferSize ? bufferSize - offset : 0;
    if (!IsComputeRangeInside(offset, size, bufferSize))
    {
        ReportError(FormatString("ComputeBuffer.SetData: %zu bytes at offset %zu lie outside the %zu-byte buffer; nothing is written",
            size, offset, bufferSize).c_str());
        return;
    }
    if (size == 0)
        return;
    // Issued at once and not left pending, because the copy or upload below follows directly and
    // has to come after what a kernel wrote.
    IssueMemoryBarrierIfNeeded(m_State, record->m_LastWrite, kBarrierBufferUpdate);
    DataBufferGLES* current = owner.m_Buffer;
    // A write of the whole buffer needs nothing of the old contents, so it skips the copy and lets
    // EnsureBuffer provide the storage.
    const bool wholeBuffer = offset == 0 && size == bufferSize;
    if (!wholeBuffer && current != nullptr && !current->IsStale() && current->GetSize() >= bufferSize && current->IsInFlight())
    {
        // A replacement holds only what is uploaded now: the bytes outside the range are first
        // copied over from the buffer the GPU still reads, on the GPU.
        DataBufferGLES* replacement = GetBufferManagerGLES().AcquireBuffer(bufferSize, owner.m_UsageKind, owner.IsComputeUsable());
        if (replacement == nullptr)
            return;
        // The copy has to be made before the old buffer is released. The upload below then lands
        // in the replacement, over the copied bytes.
        replacement->CopyFrom(*current, 0, 0, bufferSize);
        current->Release();
        owner.m_Buffer = replacement;
    }
    else
        owner.EnsureBuffer(bufferSize);
    if (owner.m_Buffer != nullptr)
        owner.m_Buffer->Upload(offset, size, data);
}

// Copies a range back to the CPU. Unlike SetComputeBufferData, a size of 0 reads nothing. On
// failure outData is left as it was, so the caller cannot tell from the contents alone that
// nothing was read.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* outData, size_t size, size_t offset)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->m_Owner == nullptr || outData == nullptr)
        return;
    BufferGLES& owner = *record->m_Owner;
    const size_t bufferSize = owner.GetSize();
    if (!IsComputeRangeInside(offset, size, bufferSize))
    {
        ReportError(FormatString("ComputeBuffer.GetData: %zu bytes at offset %zu lie outside the %zu-byte buffer; nothing is read",
            size, offset, bufferSize).c_str());
        return;
    }
    if (size == 0 || owner.m_Buffer == nullptr)
        return;
    IssueMemoryBarrierIfNeeded(m_State, record->m_LastWrite, kBarrierBufferUpdate);
    // Mapped for reading without the unsynchronised bit, so GL finishes earlier commands that
    // write the buffer before it returns the pointer. The call can therefore stall until the GPU
    // has caught up.
    const void* mapped = owner.m_Buffer->Map(offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(outData, mapped, size);
    owner.m_Buffer->Unmap();
}

// Writes the value to both places a counter may live. While the buffer holds a slot, kernels count
// there: setting 0 in its own storage alone would let the next dispatch go on from the slot's old
// value, which would later be copied back over the 0.
void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->m_Owner == nullptr)
        return;
    if (record->m_Owner->m_CounterBuffer != nullptr)
        record->m_Owner->m_CounterBuffer->Upload(0, 4, &value);
    const int32_t slot = record->m_CounterSlot;
    // The slot number alone is not enough. The table must also name this record, or another
    // buffer's counter could be overwritten.
    if (slot >= 0 && slot < kCounterSlotCount && m_CounterBindings[slot] == record && m_CounterBuffer != nullptr)
    {
        IssueMemoryBarrierIfNeeded(m_State, record->m_CounterWrite, kBarrierBufferUpdate);
        m_CounterBuffer->Upload(size_t(slot) * 4, 4, &value);
    }
}

// Copies a buffer's 4-byte count into another buffer on the GPU, so the CPU does not wait for it.
// This is how a count can reach the arguments of an indirect dispatch.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset)
{
    ComputeBufferGLES* from = FindComputeBuffer(source);
    ComputeBufferGLES* to = FindComputeBuffer(destination);
    if (from == nullptr || to == nullptr || from->m_Owner == nullptr || to->m_Owner == nullptr || from->m_CounterBinding < 0)
        return;
    const int32_t slot = from->m_CounterSlot;
    const bool inSlot = slot >= 0 && slot < kCounterSlotCount && m_CounterBindings[slot] == from && m_CounterBuffer != nullptr;
    // While the buffer holds a slot the newest count is in the shared buffer, so its own storage
    // serves just when it holds none.
    DataBufferGLES* counter = inSlot ? m_CounterBuffer : from->m_Owner->m_CounterBuffer;
    if (counter == nullptr)
        return;
    if (byteOffset % 4 != 0)
    {
        ReportError(FormatString("ComputeBuffer.CopyCount: byte offset %u is not a multiple of 4; nothing is copied", byteOffset).c_str());
        return;
    }
    if (!IsComputeRangeInside(byteOffset, 4, to->m_Owner->GetSize()))
    {
        ReportError(FormatString("ComputeBuffer.CopyCount: a count at byte offset %u lies outside the %zu-byte destination; nothing is copied",
            byteOffset, to->m_Owner->GetSize()).c_str());
        return;
    }
    // A counter a kernel's atomics wrote is read here by a buffer copy: it needs the buffer-update
    // barrier as much as the buffer's own writes do, also when the kernel only read the buffer.
    IssueMemoryBarriersIfNeeded(m_State, std::max(from->m_LastWrite, from->m_CounterWrite), kBarrierBufferUpdate, kBarrierAtomicCounter);
    IssueMemoryBarrierIfNeeded(m_State, to->m_LastWrite, kBarrierBufferUpdate);
    // Existing storage is used as it is, because a replacement would lose the bytes around the 4
    // written here. EnsureBuffer is for a destination that has no GL buffer yet.
    DataBufferGLES* target = to->m_Owner->m_Buffer != nullptr ? to->m_Owner->m_Buffer : to->m_Owner->EnsureBuffer(to->m_Owner->GetSize());
    if (target == nullptr)
        return;
    // A counter in slot 5 is read from byte 20 of the shared buffer. In a buffer's own storage it
    // is at byte 0.
    target->CopyFrom(*counter, inSlot ? size_t(slot) * 4 : 0, byteOffset, 4);
}

void* GfxDeviceGLES::GetNativeComputeBufferPointer(ComputeBufferID id)
{
    const ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->m_Owner == nullptr)
        return nullptr;
    // The pointer carries the GL buffer name as a number and must not be dereferenced. The name
    // can change when an update replaces the GL buffer, so ask for it again after writing.
    return reinterpret_cast<void*>(uintptr_t(record->m_Owner->GetGLName()));
}

// [SECTION] Random-write targets

void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    if (index < 0 || index >= int32_t(std::size(m_State.m_RandomWriteTextures)))
    {
        ReportLogEntry("Random write target index out of bounds", 0, "", __LINE__, kLogModeWarning);
        return;
    }
    // The highest index set so far bounds the loops that bind and clear. Setting a target to 0
    // does not lower it, which just makes those loops pass over an empty entry.
    m_State.m_RandomWriteMaxIndex = std::max(m_State.m_RandomWriteMaxIndex, index);
    m_State.m_RandomWriteTextures[index] = int32_t(texture);
    // An index holds a texture or a buffer but not both. Each setter zeroes the other kind, and
    // the bind and clear loops rely on that.
    m_State.m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer)
{
    if (index < 0 || index >= int32_t(std::size(m_State.m_RandomWriteBuffers)))
    {
        ReportLogEntry("Random write target index out of bounds", 0, "", __LINE__, kLogModeWarning);
        return;
    }
    m_State.m_RandomWriteMaxIndex = std::max(m_State.m_RandomWriteMaxIndex, index);
    m_State.m_RandomWriteBuffers[index] = int32_t(buffer);
    m_State.m_RandomWriteTextures[index] = 0;
    if (ComputeBufferGLES* record = FindComputeBuffer(buffer))
        record->m_RandomWriteSlot = index;
}

// Clears the entries up to the highest index used. One of the two values per index is enough,
// because the setters leave at most one of them non-zero.
void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t i = 0; i <= m_State.m_RandomWriteMaxIndex && i < int32_t(std::size(m_State.m_RandomWriteTextures)); ++i)
    {
        if (m_State.m_RandomWriteTextures[i] != 0)
            m_State.m_RandomWriteTextures[i] = 0;
        else
            m_State.m_RandomWriteBuffers[i] = 0;
    }
    // With -1 the loops over the targets do not run at all until a target is set again.
    m_State.m_RandomWriteMaxIndex = -1;
}

// Binds the random-write targets for the current graphics program. A texture uses its index as the
// image unit, while a buffer is bound just when the program declares a buffer at that index.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    if ((GetGpuCapabilities().shaderCaps & kGLRandomWriteFeatureBit) == 0)
        return;
    const GpuProgramParameters* params = m_State.m_ProgramState.m_ProgramParameters;
    for (int32_t i = 0; i <= m_State.m_RandomWriteMaxIndex && i < int32_t(std::size(m_State.m_RandomWriteTextures)); ++i)
    {
        if (m_State.m_RandomWriteTextures[i] != 0)
        {
            BindRandomWriteTexture(TextureID(m_State.m_RandomWriteTextures[i]), i);
            continue;
        }
        if (m_State.m_RandomWriteBuffers[i] == 0 || params == nullptr)
            continue;
        for (const BufferParameter& buffer : params->m_BufferParams)
            if (buffer.m_Index == i)
            {
                // The counter's place comes from the program's parameters, as the target list
                // knows nothing of counters. The buffer is passed as written, so later reads get
                // their barriers.
                BindComputeBuffer(ComputeBufferID(m_State.m_RandomWriteBuffers[i]), i, buffer.m_CounterIndex, buffer.m_CounterOffset, false, true);
                break;
            }
    }
}

// Advanced blend equations read the render target. Without the coherent variant, GL leaves
// overlapping draws undefined unless this barrier stands between them. With coherent support, or
// without advanced blending, nothing is needed.
void GfxDeviceGLES::RenderTargetBarrier()
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_GLApi.glBlendBarrierKHR != nullptr)
        m_GLApi.glBlendBarrierKHR();
}

void GfxDeviceGLES::ReleaseComputeResources()
{
    for (auto& entry : m_ComputeConstantBuffers)
        entry.second->Release();
    m_ComputeConstantBuffers.clear();
    // The records outlive the shared buffer, so their slots are reset to -1. Otherwise a later
    // copy would look for a count in a slot that is gone. Counts still in slots are dropped and
    // not copied back.
    for (ComputeBufferGLES*& holder : m_CounterBindings)
    {
        if (holder != nullptr)
            holder->m_CounterSlot = -1;
        holder = nullptr;
    }
    if (m_CounterBuffer != nullptr)
        m_CounterBuffer->Release();
    // Null makes the next counter binding acquire a new shared buffer.
    m_CounterBuffer = nullptr;
}

// Cuts a record's ties to the device before DeleteBuffer destroys its buffer. The slot table holds
// plain pointers, so an entry left behind would be followed, once the buffer is gone, when the
// slot is next needed.
void GfxDeviceGLES::ForgetComputeBuffer(ComputeBufferGLES& record)
{
    const int32_t slot = record.m_CounterSlot;
    if (slot >= 0 && slot < kCounterSlotCount && m_CounterBindings[slot] == &record)
        m_CounterBindings[slot] = nullptr;
    record.m_CounterSlot = -1;
    if (record.m_BufferView != 0)
    {
        // The texture view over the buffer belongs to the record and goes with it. Zeroing the id
        // afterwards makes a second call harmless.
        DeleteTextureGLES(m_GLApi, &m_State, record.m_BufferView);
        record.m_BufferView = 0;
    }
}
