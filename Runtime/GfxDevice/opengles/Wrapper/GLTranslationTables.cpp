/*
 * Translates the engine's small integer enumerations into GL enums by plain array lookup. Each
 * public function passes its own table and a readable kind name to one shared template, which does
 * the range check, the read and the error report. An engine value is itself the index, so the
 * order of entries must follow the engine's numbering. The tables are constant and no call leaves
 * state behind, so calls need no order.
 */
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"

#include "Runtime/GfxDevice/opengles/Wrapper/GLTypes.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

// The advanced blend equations' enums (KHR_blend_equation_advanced) as the core header names them.
static_assert(GL_MULTIPLY_KHR == 0x9294 && GL_HSL_LUMINOSITY_KHR == 0x92B0);

namespace
{
// The declared size makes one entry too many a compile error, but one too few would leave a
// trailing 0 that passes the range check. Add an entry and its enumerator at the same position:
// kGLDepthTest is 4 and entry 4 is GL_DEPTH_TEST.
constexpr uint32_t kGLCapabilityTable[kGLCapabilityCount] = {
    GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
    GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
    GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
    GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE, GL_DEPTH_CLAMP,
};
// The first six entries must stay the targets with a single binding, because
// kGLNonIndexedBufferTargetCount splits the table at 6.
constexpr uint32_t kGLBufferTargetTable[kGLBufferTargetCount] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
    GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER,
};
constexpr uint32_t kGLShaderStageTable[kGLShaderStageCount] = {
    GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
    GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER,
};
// Quads have no GL primitive: their entry is 0 and their draws are the draw translation's concern.
constexpr uint32_t kGLPrimitiveTypeTable[kGLPrimitiveTypeCount] = {
    GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS,
};
constexpr uint32_t kGLBlendFactorTable[kGLBlendFactorCount] = {
    GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
    GL_ONE_MINUS_SRC_ALPHA,
};
// Three families share one index range, and GL takes logical operations through a different call
// than blend equations. Index 5 is GL_CLEAR, 20 is GL_OR_INVERTED and 21 is GL_MULTIPLY_KHR, so
// inserting an entry moves these borders.
constexpr uint32_t kGLBlendOperationTable[kGLBlendOperationCount] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    GL_CLEAR, GL_SET, GL_COPY, GL_COPY_INVERTED, GL_NOOP, GL_INVERT, GL_AND, GL_NAND, GL_OR, GL_NOR,
    GL_XOR, GL_EQUIV, GL_AND_REVERSE, GL_AND_INVERTED, GL_OR_REVERSE, GL_OR_INVERTED,
    GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR,
    GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR,
    GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR,
};
constexpr uint32_t kGLStencilOperationTable[kGLStencilOperationCount] = {
    GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
};
constexpr uint32_t kGLCompareFunctionTable[kGLCompareFunctionCount] = {
    GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS,
};
// The value is an index and not a set of bits: 1 is depth alone, while 3 is colour and depth
// together.
constexpr uint32_t kGLBlitMaskTable[kGLBlitMaskCount] = {
    GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
};
// Colour attachment n sits at index n + 3, so 3 gives attachment 0 and 10 gives attachment 7.
constexpr uint32_t kGLReadBufferTable[kGLReadBufferCount] = {
    GL_NONE, GL_NONE, GL_BACK, GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
    GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5, GL_COLOR_ATTACHMENT6,
    GL_COLOR_ATTACHMENT7,
};

// Count is deduced from the array, so the bound follows the table passed in.
template <size_t Count>
uint32_t GLTranslationLookup(const uint32_t (&table)[Count], int32_t value, const char* tableName)
{
    if (value >= 0 && static_cast<size_t>(value) < Count)
        return table[value];
    // Capability 18, for example, reports "GLES: capability 18 is outside its table (0 to 17) and
    // is not supported".
    ReportError(FormatString("GLES: %s %d is outside its table (0 to %d) and is not supported", tableName, value,
        static_cast<int32_t>(Count) - 1).c_str());
    // 0 could not signal a refusal, since GL_ZERO, GL_NONE and the quads entry are 0 themselves.
    return kGLInvalidEnum;
}
} // namespace

uint32_t TranslateGLCapability(int32_t capability)
{
    return GLTranslationLookup(kGLCapabilityTable, capability, "capability");
}

uint32_t TranslateGLBufferTarget(int32_t target)
{
    return GLTranslationLookup(kGLBufferTargetTable, target, "buffer target");
}

uint32_t TranslateGLShaderStage(int32_t stage)
{
    return GLTranslationLookup(kGLShaderStageTable, stage, "shader stage");
}

// GL_POINTS is 0 as well, so topologies 2 and 5 give the same answer without an error; quads have
// to be recognised by the topology before the result is used.
uint32_t TranslateGLPrimitiveType(int32_t topology)
{
    return GLTranslationLookup(kGLPrimitiveTypeTable, topology, "primitive type");
}

uint32_t TranslateGLBlendFactor(int32_t factor)
{
    return GLTranslationLookup(kGLBlendFactorTable, factor, "blend factor");
}

uint32_t TranslateGLBlendOperation(int32_t operation)
{
    return GLTranslationLookup(kGLBlendOperationTable, operation, "blend operation");
}

uint32_t TranslateGLStencilOperation(int32_t operation)
{
    return GLTranslationLookup(kGLStencilOperationTable, operation, "stencil operation");
}

uint32_t TranslateGLCompareFunction(int32_t function)
{
    return GLTranslationLookup(kGLCompareFunctionTable, function, "compare function");
}

uint32_t TranslateGLBlitMask(int32_t mask)
{
    return GLTranslationLookup(kGLBlitMaskTable, mask, "blit mask");
}

uint32_t TranslateGLReadBuffer(int32_t buffer)
{
    return GLTranslationLookup(kGLReadBufferTable, buffer, "read buffer");
}
