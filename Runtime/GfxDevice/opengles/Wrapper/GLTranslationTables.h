#pragma once
// The translation of the engine's small enumerations into GL enums: one static table per kind,
// indexed by the engine's value. Values can come from asset data, so every lookup checks its range:
// a value outside its table is refused with one error naming the table and the value, and answers
// kGLInvalidEnum, which callers treat as unsupported (they skip the GL call). Any thread.
#include <cstdint>

/// The answer for a value outside its table (GL's GL_INVALID_ENUM error code is never a valid
/// argument of the calls these tables feed).
constexpr uint32_t kGLInvalidEnum = 0x0500;

/// Enable and disable capabilities; bit i of the wrapper's enabled set.
enum GLCapability : int32_t
{
    kGLBlend = 0,
    kGLCullFace,
    kGLDebugOutput,
    kGLDebugOutputSynchronous,
    kGLDepthTest,
    kGLDither,
    kGLFramebufferSRGB,
    kGLLineSmooth,
    kGLMultisample,
    kGLPolygonOffsetFill,
    kGLPolygonOffsetLine,
    kGLRasterizerDiscard,
    kGLSampleAlphaToCoverage,
    kGLScissorTest,
    kGLStencilTest,
    kGLTextureCubeMapSeamless,
    kGLProgramPointSize,
    kGLDepthClamp,
    kGLCapabilityCount
};

/// Buffer targets: 0..5 have one cached binding each, 6..9 indexed binding points.
enum GLBufferTarget : int32_t
{
    kGLElementArrayBuffer = 0,
    kGLArrayBuffer,
    kGLCopyWriteBuffer,
    kGLCopyReadBuffer,
    kGLDispatchIndirectBuffer,
    kGLDrawIndirectBuffer,
    kGLUniformBuffer,
    kGLTransformFeedbackBuffer,
    kGLShaderStorageBuffer,
    kGLAtomicCounterBuffer,
    kGLBufferTargetCount
};
constexpr int32_t kGLNonIndexedBufferTargetCount = 6;

enum GLShaderStage : int32_t
{
    kGLVertexShader = 0,
    kGLTessControlShader,
    kGLTessEvaluationShader,
    kGLGeometryShader,
    kGLFragmentShader,
    kGLComputeShader,
    kGLShaderStageCount
};

constexpr int32_t kGLPrimitiveTypeCount = 6;
constexpr int32_t kGLBlendFactorCount = 11;
constexpr int32_t kGLBlendOperationCount = 36;
constexpr int32_t kGLStencilOperationCount = 8;
constexpr int32_t kGLCompareFunctionCount = 9;
constexpr int32_t kGLBlitMaskCount = 4;
constexpr int32_t kGLReadBufferCount = 11;

uint32_t TranslateGLCapability(int32_t capability);
uint32_t TranslateGLBufferTarget(int32_t target);
uint32_t TranslateGLShaderStage(int32_t stage);
/// The mesh topology: quads (2) have no GL primitive and answer 0.
uint32_t TranslateGLPrimitiveType(int32_t topology);
uint32_t TranslateGLBlendFactor(int32_t factor);
/// 0..4 equations, 5..20 logical operations, 21..35 advanced equations.
uint32_t TranslateGLBlendOperation(int32_t operation);
uint32_t TranslateGLStencilOperation(int32_t operation);
/// 0 (disabled) and 8 both answer GL_ALWAYS.
uint32_t TranslateGLCompareFunction(int32_t function);
uint32_t TranslateGLBlitMask(int32_t mask);
uint32_t TranslateGLReadBuffer(int32_t buffer);
