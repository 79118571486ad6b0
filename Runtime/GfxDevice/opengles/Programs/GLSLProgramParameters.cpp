/*
 * Builds an engine parameter table for a linked GLSL program in one pass of GL queries, and sets
 * block bindings and sampler units along the way. The steps run in a fixed order because later
 * ones use earlier results: atomic-counter bindings are listed first, the uniform walk looks them
 * up and parks its counters in a pending list, and the storage-block step then claims those by
 * name ID. One character buffer holds each name in turn and is edited in place as prefixes and
 * suffixes are stripped. A binding outside the device tables ends the pass with false.
 */
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramParameters.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramSourceSplit.h" // IsArrayParameterName
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Size in bytes including the terminator, so a name of up to 1023 characters fits.
constexpr GLsizei kGLSLReflectNameSize = 1024;
// The GetSamplerDimension result that marks a buffer sampler; such a uniform becomes a buffer
// parameter instead of a texture.
constexpr int32_t kGLSLBufferSamplerDimension = 7;

// An atomic counter met in the uniform walk, held until the storage blocks are known. nameID is
// the name without its "_counter" ending, so it can equal a storage block's ID.
struct GLSLPendingCounter
{
    int32_t nameID;
    int32_t binding;
    int32_t offset;
};

// One storage block, kept in an array indexed by binding point. The counter fields stay -1 when no
// pending counter has the block's name.
struct GLSLStorageSlot
{
    int32_t nameID = -1;
    int32_t binding = 0;
    int32_t counterBinding = -1;
    int32_t counterOffset = -1;
};

// The format must take a string, then two integers, in that order. Callers with no name to show
// still place a %s and pass an empty string.
void ReportGLSLBindingError(const char* format, const char* name, int32_t binding, int32_t limit)
{
    char message[1200];
    snprintf(message, sizeof(message), format, name, binding, limit);
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError);
}

bool GLSLNameStartsWith(const char* name, const char* prefix)
{
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Turns a name into its property ID, so that counters and storage blocks can be matched by
// comparing integers.
int32_t InternGLSLName(const char* name)
{
    int32_t id = kNonInitializedPropertyId;
    InternPropertyName(id, name);
    return id;
}

// The GL matrix type with `columns` columns and `rows` rows (2 to 4 each).
GLenum GLSLMatrixTypeOf(int32_t rows, int32_t columns)
{
    // The first index is columns and the second rows, as in GL's own names: 4 rows and 3 columns
    // read kTypes[1][2], GL_FLOAT_MAT3x4. Arguments outside 2 to 4 would index past the table, so
    // ReadGLSLMatrixPrefix must have accepted them first.
    static const GLenum kTypes[3][3] = {
        // rows 2, 3, 4 for 2 columns, then 3, then 4
        {GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
        {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4},
        {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4},
    };
    return kTypes[columns - 2][rows - 2];
}

// How a GL value type is described to the parameter table. Vectors and scalars have one row and
// their component count in columns; GL_FLOAT_MAT2x3 has 3 rows and 2 columns.
struct GLSLValueShape
{
    bool matrix;
    int32_t valueType;
    int32_t rows;
    int32_t columns;
};

// False means the type is no plain value (a sampler, image or counter, for example) and shape is
// left unwritten, so it may be read only after true.
bool GLSLValueShapeOf(GLenum type, GLSLValueShape& shape)
{
    switch (type)
    {
    case GL_FLOAT: shape = {false, kShaderParamDataFloat, 1, 1}; return true;
    case GL_FLOAT_VEC2: shape = {false, kShaderParamDataFloat, 1, 2}; return true;
    case GL_FLOAT_VEC3: shape = {false, kShaderParamDataFloat, 1, 3}; return true;
    case GL_FLOAT_VEC4: shape = {false, kShaderParamDataFloat, 1, 4}; return true;
    case GL_INT: shape = {false, kShaderParamDataInt, 1, 1}; return true;
    case GL_INT_VEC2: shape = {false, kShaderParamDataInt, 1, 2}; return true;
    case GL_INT_VEC3: shape = {false, kShaderParamDataInt, 1, 3}; return true;
    case GL_INT_VEC4: shape = {false, kShaderParamDataInt, 1, 4}; return true;
    case GL_BOOL: shape = {false, kShaderParamDataBool, 1, 1}; return true;
    case GL_BOOL_VEC2: shape = {false, kShaderParamDataBool, 1, 2}; return true;
    case GL_BOOL_VEC3: shape = {false, kShaderParamDataBool, 1, 3}; return true;
    case GL_BOOL_VEC4: shape = {false, kShaderParamDataBool, 1, 4}; return true;
    case GL_UNSIGNED_INT: shape = {false, kShaderParamDataUInt, 1, 1}; return true;
    case GL_UNSIGNED_INT_VEC2: shape = {false, kShaderParamDataUInt, 1, 2}; return true;
    case GL_UNSIGNED_INT_VEC3: shape = {false, kShaderParamDataUInt, 1, 3}; return true;
    case GL_UNSIGNED_INT_VEC4: shape = {false, kShaderParamDataUInt, 1, 4}; return true;
    case GL_FLOAT_MAT2: shape = {true, kShaderParamDataFloat, 2, 2}; return true;
    case GL_FLOAT_MAT3: shape = {true, kShaderParamDataFloat, 3, 3}; return true;
    case GL_FLOAT_MAT4: shape = {true, kShaderParamDataFloat, 4, 4}; return true;
    case GL_FLOAT_MAT2x3: shape = {true, kShaderParamDataFloat, 3, 2}; return true;
    case GL_FLOAT_MAT2x4: shape = {true, kShaderParamDataFloat, 4, 2}; return true;
    case GL_FLOAT_MAT3x2: shape = {true, kShaderParamDataFloat, 2, 3}; return true;
    case GL_FLOAT_MAT3x4: shape = {true, kShaderParamDataFloat, 4, 3}; return true;
    case GL_FLOAT_MAT4x2: shape = {true, kShaderParamDataFloat, 2, 4}; return true;
    case GL_FLOAT_MAT4x3: shape = {true, kShaderParamDataFloat, 3, 4}; return true;
    default: return false;
    }
}

// 0 not an image, 1 an image, 2 a buffer image.
int32_t GLSLImageKindOf(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D: case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
        return 1;
    case GL_IMAGE_BUFFER: case GL_INT_IMAGE_BUFFER: case GL_UNSIGNED_INT_IMAGE_BUFFER:
        return 2;
    default:
        return 0;
    }
}

// Reads "hlslcc_mtx" R "x" C: true with the digits when both are 2 to 4.
bool ReadGLSLMatrixPrefix(const char* name, int32_t length, int32_t& rows, int32_t& columns)
{
    constexpr int32_t kPrefixLength = 13; // "hlslcc_mtx4x4"
    // The length test comes first so that the reads at 10, 11 and 12 stay inside the name.
    if (length < kPrefixLength || name[11] != 'x')
        return false;
    // A character that is no digit gives a number outside 2 to 4 and fails the test below. The
    // outputs are written even then, so they count only when the result is true.
    rows = name[10] - '0';
    columns = name[12] - '0';
    return rows >= 2 && rows <= 4 && columns >= 2 && columns <= 4;
}

// Drops a trailing "[0]" (names longer than 3 characters).
void CutGLSLIndexSuffix(char* name, int32_t& length)
{
    // Only the bracket's position is tested, which fits a one-digit index: "Bar[0]" has length 6,
    // name[3] is '[', and "Bar" with length 3 remains. The length is updated with the text because
    // callers go on using both.
    if (length > 3 && name[length - 3] == '[')
    {
        length -= 3;
        name[length] = '\0';
    }
}
} // namespace

// On false, params keeps whatever the earlier steps added and MakeReady has not run, so the caller
// must not use it as a finished table.
bool FillGLSLProgramParameters(GLApiWrapper& gl, uint32_t program, GpuProgramParameters& params, PropertyNameSet* names)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const bool hasUniformBuffers = caps.gles.hasUniformBuffers;
    const bool hasCompute = (caps.shaderCaps & kGLComputeFeatureBit) != 0;
    char name[kGLSLReflectNameSize];

    // Step 1: uniform blocks, block i on binding point i.
    if (hasUniformBuffers)
    {
        GLint blockCount = 0;
        gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        // Checked before the first glUniformBlockBinding, since block i takes point i and the
        // highest index decides whether all of them fit.
        if (blockCount > kGLUniformBindingCount)
        {
            ReportGLSLBindingError("GLSL: the program has %s%d uniform blocks; the device has %d uniform buffer binding "
                                   "points, the program is refused", "", blockCount, kGLUniformBindingCount);
            return false;
        }
        params.m_ConstantBuffers.clear();
        if (blockCount > 0)
            params.m_ConstantBuffers.reserve(size_t(blockCount));
        for (GLint i = 0; i < blockCount; ++i)
        {
            GLsizei length = 0;
            name[0] = '\0';
            gl.glGetActiveUniformBlockName(program, GLuint(i), kGLSLReflectNameSize, &length, name);
            name[kGLSLReflectNameSize - 1] = '\0';
            GLint size = 0;
            gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            ConstantBuffer buffer;
            buffer.m_NameID = InternGLSLName(name);
            buffer.m_Size = size;
            buffer.m_BindIndex = i;
            // The kind is chosen by name prefix alone, so renaming such a block in shader text
            // changes how it is classed.
            buffer.m_Kind = GLSLNameStartsWith(name, "QueltInstancing") ? kConstantBufferInstancing : kConstantBufferOrdinary;
            gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
            // Entries are added in GL's index order, so entry i is block i, the same number the
            // uniform walk reads as a member's block index.
            params.m_ConstantBuffers.push_back(std::move(buffer));
        }
    }

    // Step 2: the binding point of each atomic-counter buffer.
    if (hasCompute)
    {
        GLint counterBuffers = 0;
        gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &counterBuffers);
        if (counterBuffers > 0)
        {
            params.m_AtomicCounterBindings.clear();
            params.m_AtomicCounterBindings.reserve(size_t(counterBuffers));
            for (GLint j = 0; j < counterBuffers; ++j)
            {
                const GLenum property = GL_BUFFER_BINDING;
                GLint binding = 0;
                gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(j), 1, &property, 1, nullptr, &binding);
                // Rejects the program before the binding is stored, so each value in
                // m_AtomicCounterBindings is a valid index into the device's counter points.
                if (binding < 0 || binding >= kGLAtomicCounterBindingCount)
                {
                    ReportGLSLBindingError("GLSL: an atomic counter buffer%s at binding %d; the device has %d atomic counter "
                                       "binding points, the program is refused", "", binding, kGLAtomicCounterBindingCount);
                    return false;
                }
                // Position j is GL's counter buffer index; the uniform walk uses that index to
                // find the binding.
                params.m_AtomicCounterBindings.push_back(binding);
            }
        }
    }

    // Step 3: uniforms.
    dynamic_array<GLSLPendingCounter> pendingCounters(kMemTempAlloc);
    GLint uniformCount = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    // Advances only when a sampler is found, so units have no gaps: sampler, float, sampler gives
    // units 0 and 1.
    int32_t nextUnit = 0;
    for (GLint k = 0; k < uniformCount; ++k)
    {
        GLsizei returnedLength = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        gl.glGetActiveUniform(program, GLuint(k), kGLSLReflectNameSize, &returnedLength, &size, &type, name);
        name[kGLSLReflectNameSize - 1] = '\0';
        // Measured from the buffer after the forced terminator, so the length always matches the
        // text that the edits below work on.
        int32_t length = int32_t(std::strlen(name));
        // GLSL reserves the "gl_" prefix for built-ins, which the engine does not set.
        if (GLSLNameStartsWith(name, "gl_"))
            continue;
        int32_t location = gl.glGetUniformLocation(program, name);
        int32_t block = -1;
        // GL gives no location to block members and atomic counters. For them, location is reused
        // for the byte offset in their buffer and block says which buffer: a vec4 at byte 16 of
        // block 0 ends with location 16, block 0. Default-block uniforms keep block -1.
        if (location == -1 && hasUniformBuffers)
        {
            const GLuint index = GLuint(k);
            GLint offset = -1;
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            location = offset;
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            // No uniform block owns it, so it may be an atomic counter. From here block can hold a
            // counter buffer index instead, and only the type tells the two apart.
            if (block < 0 && hasCompute)
            {
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                gl.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &block);
            }
        }

        // Used only if the uniform ends up as a matrix; one declared with a real GL matrix type
        // keeps this value.
        uint8_t flags = kValueParamMatrix;
        if (GLSLNameStartsWith(name, "hlslcc_mtx"))
        {
            int32_t rows = 0, columns = 0;
            if (ReadGLSLMatrixPrefix(name, length, rows, columns))
            {
                // The uniform is declared as vectors but described as a matrix, so the extra flag
                // records the difference and the type is replaced to make the shape lookup below
                // take the matrix path.
                flags = kValueParamMatrix | kValueParamMatrixAsVectors;
                type = GLSLMatrixTypeOf(rows, columns);
                // GL counts vectors here, one per matrix column, while the table counts matrices:
                // a 4x4 name with size 8 becomes 2 matrices.
                size /= columns;
                // Source and target overlap, hence memmove; the extra byte carries the terminator.
                // The prefix check guarantees at least 13 characters.
                std::memmove(name, name + 13, size_t(length - 13) + 1);
                length -= 13;
                // A single matrix still has the "[0]" of its vector array. It is cut before the
                // array test so that the name reads as a plain one; with two or more matrices the
                // suffix stays for that test.
                if (size == 1)
                    CutGLSLIndexSuffix(name, length);
            }
            else
            {
                // The digits come from the shader text: outside 2 to 4 they give no matrix shape
                // (0 would divide by zero), so the vectors stay what GL declares them as.
                char message[kGLSLReflectNameSize + 96];
                snprintf(message, sizeof(message), "GLSL: matrix parameter '%s' has no 2 to 4 rows and columns; it is "
                         "set as a plain uniform", name);
                ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError);
            }
        }

        bool endsWithIndex = false;
        if (!IsArrayParameterName(name, size_t(length), size, &endsWithIndex))
        {
            // Size 0 marks a non-array parameter, as opposed to an array with one element.
            size = 0;
            if (GLSLNameStartsWith(name, "hlslcc_zcmp"))
            {
                // The shadow sampler prefix is 11 characters long; removing it leaves the
                // texture's own name for the table.
                std::memmove(name, name + 11, size_t(length - 11) + 1);
                length -= 11;
            }
        }
        else if (!endsWithIndex)
        {
            char message[kGLSLReflectNameSize + 64];
            snprintf(message, sizeof(message), "GLSL: unsupported array parameter '%s'", name);
            ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError);
            // Skipped before any unit is assigned, so a rejected array does not shift the samplers
            // after it.
            continue;
        }
        else
            CutGLSLIndexSuffix(name, length);

        GLSLValueShape shape;
        if (GLSLValueShapeOf(type, shape))
        {
            // Only the matrix call takes the flags and a row count; vectors pass just their
            // columns.
            if (shape.matrix)
                params.AddMatrixParamWithFlags(name, location, size, shape.valueType, shape.rows, shape.columns, block, flags, names);
            else
                params.AddVectorParam(name, location, size, shape.valueType, shape.columns, block, names);
            continue;
        }
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            constexpr int32_t kSuffixLength = 8; // "_counter"
            // The strict comparison leaves at least one character before the suffix. A counter
            // with any other name is passed over without a report.
            if (hasCompute && length > kSuffixLength && std::strcmp(name + length - kSuffixLength, "_counter") == 0)
            {
                // "Foo_counter" becomes "Foo", so its interned ID can equal that of storage block
                // "Foo".
                name[length - kSuffixLength] = '\0';
                // The counter's buffer index comes from GL; a buffer it does not list has no binding.
                if (block >= 0 && size_t(block) < params.m_AtomicCounterBindings.size())
                    pendingCounters.push_back(GLSLPendingCounter {InternGLSLName(name), params.m_AtomicCounterBindings[size_t(block)], location});
            }
            continue;
        }
        // Without a format table, or for a type the table does not know as a sampler, the result
        // is negative and the image test is tried next.
        const int32_t dimension = gl.m_FormatTable != nullptr ? gl.m_FormatTable->GetSamplerDimension(type) : -1;
        if (dimension >= 0)
        {
            // Writes to the current program, and the same unit number goes into the table, so the
            // texture bound there is the one the shader samples.
            gl.glUniform1i(location, nextUnit);
            if (dimension == kGLSLBufferSamplerDimension)
                params.AddBufferParam(name, int32_t(uint32_t(nextUnit) | kBufferParamTextureBufferBit), names, -1, -1);
            else
                params.AddTextureParam(name, nextUnit, -1, dimension, names);
            ++nextUnit;
            continue;
        }
        if (const int32_t imageKind = GLSLImageKindOf(type))
        {
            GLint unit = 0;
            // The unit is read, not assigned: OpenGL ES fixes an image's unit in the shader's
            // layout and refuses glUniform1i on it.
            gl.glGetUniformiv(program, location, &unit);
            // The buffer mark shares the integer with the unit, so a reader of the binding must
            // mask it off to get the unit.
            if (imageKind == 2)
                unit |= kImageBindingBufferBit;
            params.m_ImageBindings.push_back(ImageBinding {InternGLSLName(name), unit});
        }
    }

    // Step 4: storage blocks, each with the counter named after it.
    if (hasCompute)
    {
        GLint blockCount = 0;
        gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blockCount);
        dynamic_array<GLSLStorageSlot> slots(kMemTempAlloc);
        for (GLint b = 0; b < blockCount; ++b)
        {
            GLsizei length = 0;
            name[0] = '\0';
            gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(b), kGLSLReflectNameSize, &length, name);
            name[kGLSLReflectNameSize - 1] = '\0';
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(b), 1, &property, 1, nullptr, &binding);
            // Also bounds the slot array below, which is sized by the binding.
            if (binding < 0 || binding >= kGLStorageBindingCount)
            {
                ReportGLSLBindingError("GLSL: storage block '%s' at binding %d; the device has %d storage buffer binding "
                                   "points, the program is refused", name, binding, kGLStorageBindingCount);
                return false;
            }
            GLSLStorageSlot slot;
            slot.nameID = InternGLSLName(name);
            slot.binding = binding;
            // A matched counter leaves the list, so what remains after all blocks are read is the
            // set of counters without a block.
            for (size_t c = 0; c < pendingCounters.size(); ++c)
                if (pendingCounters[c].nameID == slot.nameID)
                {
                    slot.counterBinding = pendingCounters[c].binding;
                    slot.counterOffset = pendingCounters[c].offset;
                    // Later entries move up, so the list keeps its order.
                    for (size_t later = c + 1; later < pendingCounters.size(); ++later)
                        pendingCounters[later - 1] = pendingCounters[later];
                    pendingCounters.pop_back();
                    break;
                }
            // Grows only when needed, because GL may list blocks in any binding order: binding 3
            // first gives four slots, and a later binding 1 fills one already there.
            if (slots.size() < size_t(binding) + 1)
                slots.resize_initialized(size_t(binding) + 1, GLSLStorageSlot {});
            slots[size_t(binding)] = slot;
        }
        // Parameters are added in ascending binding order, not in the order GL listed the blocks.
        for (const GLSLStorageSlot& slot : slots)
            params.AddBufferParam(GetPropertyName(slot.nameID), slot.binding, names, slot.counterBinding, slot.counterOffset);
        // These counters matched no storage block, so their buffer binding is -1 while the
        // counter's own binding and offset are kept.
        for (const GLSLPendingCounter& counter : pendingCounters)
            params.AddBufferParam(GetPropertyName(counter.nameID), -1, names, counter.binding, counter.offset);
    }

    // Comes last, after each list has its final entries, and is reached only when no binding was
    // refused.
    params.MakeReady();
    return true;
}
