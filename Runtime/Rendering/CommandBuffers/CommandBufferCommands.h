#pragma once
// The byte layout of a command buffer's stream, shared by the recorder and the executor. Each
// command is an int32 kind at a 4-byte boundary, then its payload at the payload's alignment (4, or
// 8 when it holds a pointer) with its size rounded up to that alignment; kinds 6 and 27 to 29 are
// followed by a variable tail. Objects are stored as indices into the buffer's reference tables,
// never as pointers, except the plug-in callbacks and data.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // GfxPluginCallback, GfxPluginEventCallback
#include "Runtime/Memory/Containers/DynamicArray.h"

class RenderTexture;

enum RenderCommandKind : int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeValueParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTargetSingle = 11,
    kRenderCommandSetRenderTargetMultiple = 12,
    kRenderCommandSetRandomWriteTargetTexture = 13,
    kRenderCommandSetRandomWriteTargetBuffer = 14,
    kRenderCommandClearRandomWriteTargets = 15,
    kRenderCommandSetViewport = 16,
    kRenderCommandCopyTexture = 17,
    kRenderCommandBlit = 18,
    kRenderCommandClearRenderTarget = 19,
    kRenderCommandGetTemporaryRT = 20,
    kRenderCommandReleaseTemporaryRT = 21,
    kRenderCommandSetGlobalFloat = 22,
    kRenderCommandSetGlobalVector = 23,
    kRenderCommandSetGlobalMatrix = 24,
    kRenderCommandSetGlobalTexture = 25,
    kRenderCommandSetGlobalBuffer = 26,
    kRenderCommandSetGlobalFloatArray = 27,
    kRenderCommandSetGlobalVectorArray = 28,
    kRenderCommandSetGlobalMatrixArray = 29,
    kRenderCommandSetShaderKeyword = 30,
    kRenderCommandSetViewProjectionMatrices = 31,
    kRenderCommandSetGlobalDepthBias = 32,
    kRenderCommandSetShadowSamplingMode = 33,
    kRenderCommandIssuePluginEvent = 34,
    kRenderCommandReserved35 = 35,
    kRenderCommandReserved36 = 36,
    kRenderCommandIssuePluginEventAndData = 37,
    kRenderCommandIssuePluginCustomBlit = 38,
    kRenderCommandIssuePluginCustomTextureUpdate = 39,
    kRenderCommandKindCount = 40,
};

/// A render target as scripts name it: a built-in type (1 to 19 name built-in targets), a
/// temporary's property name (-1: none), or a texture object (0: none).
struct RenderTargetIdentifier
{
    int32_t type = 0;
    int32_t nameID = -1;
    int32_t instanceID = 0;
};

/// A render-target identifier as scripts store it: 40 bytes, the first 12 of which are the
/// RenderTargetIdentifier the engine reads; the rest travel with it unread.
struct ScriptRenderTargetBytes
{
    uint64_t words[5] = {};
};
static_assert(sizeof(ScriptRenderTargetBytes) == 40);
static_assert(sizeof(RenderTargetIdentifier) == 12);

/// The temporary render texture descriptor as the stream holds it: eleven int32 in this order.
/// Depth format: 0 none, 1 up to 16 bits, 2 deeper with stencil.
struct RenderTextureDescriptorRecord
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0;
    int32_t depthFormat = 0;
    int32_t dimension = 2;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    int32_t flags = 0;
    int32_t memorylessMode = 0;
};
static_assert(sizeof(RenderTextureDescriptorRecord) == 44);

/// The creation flag bits the temporaries of scripts combine: 0x82 always, 0x04 unless the
/// texture is linear, 0x10 with random write.
constexpr int32_t kRenderCommandTempRTBaseFlags = 0x82;
constexpr int32_t kRenderCommandTempRTSRGBFlag = 0x04;
constexpr int32_t kRenderCommandTempRTRandomWriteFlag = 0x10;

// Payloads, one per kind, their fields in stream order. Matrices are 16 floats, column-major as
// Matrix4x4f stores them. Every struct is trivially copyable; read them with memcpy.

struct RenderCommandDrawRenderer
{
    int32_t materialRef;
    int16_t subMeshIndex;
    int16_t shaderPass;
    int32_t drawRecord;
};
static_assert(sizeof(RenderCommandDrawRenderer) == 12);

struct RenderCommandDrawMesh
{
    float matrix[16];
    int32_t materialRef;
    int16_t subMeshIndex;
    int16_t shaderPass;
    int32_t sheetIndex;
    int32_t drawRecord;
};
static_assert(sizeof(RenderCommandDrawMesh) == 80);

struct RenderCommandDrawProcedural
{
    float matrix[16];
    int32_t materialRef;
    int32_t shaderPass;
    int32_t topology;
    int32_t vertexCount;
    int32_t instanceCount;
    int32_t sheetIndex;
};
static_assert(sizeof(RenderCommandDrawProcedural) == 88);

struct RenderCommandDrawProceduralIndirect
{
    float matrix[16];
    int32_t materialRef;
    int32_t shaderPass;
    int32_t topology;
    ComputeBufferID argsBufferID;
    int32_t argsOffset;
    int32_t sheetIndex;
};
static_assert(sizeof(RenderCommandDrawProceduralIndirect) == 88);

struct RenderCommandDrawMeshInstanced
{
    int32_t materialRef;
    int16_t subMeshIndex;
    int16_t shaderPass;
    /// -1 when no property block was given: the draw then carries no matrices.
    int32_t sheetIndex;
    int32_t drawRecord;
};
static_assert(sizeof(RenderCommandDrawMeshInstanced) == 16);

struct RenderCommandDrawMeshInstancedIndirect
{
    int32_t materialRef;
    int16_t subMeshIndex;
    int16_t shaderPass;
    ComputeBufferID argsBufferID;
    int32_t argsOffset;
    int32_t sheetIndex;
    int32_t drawRecord;
};
static_assert(sizeof(RenderCommandDrawMeshInstancedIndirect) == 24);

/// Followed by byteCount raw bytes at alignment 1.
struct RenderCommandSetComputeValueParam
{
    int32_t computeShaderInstanceID;
    int32_t nameID;
    int32_t byteCount;
};
static_assert(sizeof(RenderCommandSetComputeValueParam) == 12);

struct RenderCommandSetComputeTextureParam
{
    int32_t computeShaderInstanceID;
    int32_t kernelIndex;
    int32_t nameID;
    int32_t textureInstanceID;
    int32_t targetType;
    int32_t targetNameID;
};
static_assert(sizeof(RenderCommandSetComputeTextureParam) == 24);

struct RenderCommandSetComputeBufferParam
{
    int32_t computeShaderInstanceID;
    int32_t kernelIndex;
    int32_t nameID;
    ComputeBufferID bufferID;
};
static_assert(sizeof(RenderCommandSetComputeBufferParam) == 16);

/// Direct: argsBufferID and argsOffset 0. Indirect: the thread-group counts 0.
struct RenderCommandDispatchCompute
{
    int32_t computeShaderInstanceID;
    int32_t kernelIndex;
    int32_t threadGroupsX;
    int32_t threadGroupsY;
    int32_t threadGroupsZ;
    ComputeBufferID argsBufferID;
    int32_t argsOffset;
};
static_assert(sizeof(RenderCommandDispatchCompute) == 28);

/// The buffers are held by device buffer ID in pointer-sized slots (0: none), so a buffer a script
/// released before execution is never reached through a dangling pointer.
struct RenderCommandCopyCounterValue
{
    uint64_t sourceBufferID;
    uint64_t destinationBufferID;
    uint32_t destinationOffsetBytes;
    uint32_t padding;
};
static_assert(sizeof(RenderCommandCopyCounterValue) == 24);

struct RenderCommandSetRenderTargetSingle
{
    int32_t targetRef;
    int32_t type;
    int32_t nameID;
    int32_t mipLevel;
    int32_t cubemapFace;
    int32_t depthSlice;
};
static_assert(sizeof(RenderCommandSetRenderTargetSingle) == 24);

constexpr int32_t kRenderCommandMaxColorTargets = 8;

/// Slots at and past colorCount hold nameID -1; their refs and types are never read.
struct RenderCommandSetRenderTargetMultiple
{
    int32_t colorCount;
    int32_t colorTargetRefs[kRenderCommandMaxColorTargets];
    int32_t colorTypes[kRenderCommandMaxColorTargets];
    int32_t colorNameIDs[kRenderCommandMaxColorTargets];
    int32_t depthTargetRef;
    int32_t depthType;
    int32_t depthNameID;
    int32_t mipLevel;
    int32_t cubemapFace;
    int32_t depthSlice;
};
static_assert(sizeof(RenderCommandSetRenderTargetMultiple) == 124);

struct RenderCommandSetRandomWriteTargetTexture
{
    int32_t index;
    int32_t targetRef;
};
static_assert(sizeof(RenderCommandSetRandomWriteTargetTexture) == 8);

/// As kind 10: the buffer by device buffer ID in a pointer-sized slot.
struct RenderCommandSetRandomWriteTargetBuffer
{
    int32_t index;
    uint8_t preserveCounterValue;
    uint8_t padding[3];
    uint64_t bufferID;
};
static_assert(sizeof(RenderCommandSetRandomWriteTargetBuffer) == 16);

struct RenderCommandSetViewport
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(RenderCommandSetViewport) == 16);

struct RenderCommandCopyTexture
{
    int32_t sourceRef;
    int32_t sourceType;
    int32_t sourceNameID;
    int32_t sourceElement;
    int32_t sourceMip;
    int32_t sourceX;
    int32_t sourceY;
    int32_t sourceWidth;
    int32_t sourceHeight;
    int32_t destinationRef;
    int32_t destinationType;
    int32_t destinationNameID;
    int32_t destinationElement;
    int32_t destinationMip;
    int32_t destinationX;
    int32_t destinationY;
    int32_t copyMode;
};
static_assert(sizeof(RenderCommandCopyTexture) == 68);

struct RenderCommandBlit
{
    int32_t sourceRef;
    int32_t sourceType;
    int32_t sourceNameID;
    int32_t destinationRef;
    int32_t destinationType;
    int32_t destinationNameID;
    int32_t materialRef;
    int32_t shaderPass;
    float scaleX;
    float scaleY;
    float offsetX;
    float offsetY;
};
static_assert(sizeof(RenderCommandBlit) == 48);

struct RenderCommandClearRenderTarget
{
    float color[4];
    int32_t clearFlags;
    float depth;
    int32_t stencil;
};
static_assert(sizeof(RenderCommandClearRenderTarget) == 28);

struct RenderCommandGetTemporaryRT
{
    int32_t nameID;
    RenderTextureDescriptorRecord descriptor;
    int32_t filterMode;
    uint8_t vrUsageFromDevice;
    uint8_t padding[3];
};
static_assert(sizeof(RenderCommandGetTemporaryRT) == 56);

struct RenderCommandReleaseTemporaryRT
{
    int32_t nameID;
};
static_assert(sizeof(RenderCommandReleaseTemporaryRT) == 4);

struct RenderCommandSetGlobalFloat
{
    int32_t nameID;
    float value;
};
static_assert(sizeof(RenderCommandSetGlobalFloat) == 8);

struct RenderCommandSetGlobalVector
{
    int32_t nameID;
    float value[4];
};
static_assert(sizeof(RenderCommandSetGlobalVector) == 20);

struct RenderCommandSetGlobalMatrix
{
    int32_t nameID;
    float value[16];
};
static_assert(sizeof(RenderCommandSetGlobalMatrix) == 68);

struct RenderCommandSetGlobalTexture
{
    int32_t nameID;
    int32_t textureRef;
    int32_t type;
    int32_t targetNameID;
};
static_assert(sizeof(RenderCommandSetGlobalTexture) == 16);

struct RenderCommandSetGlobalBuffer
{
    int32_t nameID;
    ComputeBufferID bufferID;
};
static_assert(sizeof(RenderCommandSetGlobalBuffer) == 8);

/// Kinds 27, 28 and 29: followed by count floats, vectors of 4 floats or 16-float matrices.
struct RenderCommandSetGlobalArray
{
    int32_t nameID;
    int32_t count;
};
static_assert(sizeof(RenderCommandSetGlobalArray) == 8);

struct RenderCommandSetShaderKeyword
{
    int32_t keywordIndex;
    int32_t enable;
};
static_assert(sizeof(RenderCommandSetShaderKeyword) == 8);

/// An absent matrix is identity with its given-flag 0.
struct RenderCommandSetViewProjectionMatrices
{
    float projection[16];
    float view[16];
    uint8_t projectionGiven;
    uint8_t viewGiven;
    uint8_t padding[2];
};
static_assert(sizeof(RenderCommandSetViewProjectionMatrices) == 132);

struct RenderCommandSetGlobalDepthBias
{
    float bias;
    float slopeBias;
};
static_assert(sizeof(RenderCommandSetGlobalDepthBias) == 8);

struct RenderCommandSetShadowSamplingMode
{
    int32_t textureRef;
    int32_t type;
    int32_t nameID;
    int32_t samplingMode;
};
static_assert(sizeof(RenderCommandSetShadowSamplingMode) == 16);

struct RenderCommandIssuePluginEvent
{
    GfxPluginEventCallback callback;
    int32_t eventID;
    int32_t padding;
};
static_assert(sizeof(RenderCommandIssuePluginEvent) == 16);

/// Kinds 35 and 36: no operation records them; execution steps over them.
struct RenderCommandReserved
{
    void* pointer;
};
static_assert(sizeof(RenderCommandReserved) == 8);

struct RenderCommandIssuePluginEventAndData
{
    GfxPluginCallback callback;
    int32_t eventID;
    int32_t padding;
    void* data;
};
static_assert(sizeof(RenderCommandIssuePluginEventAndData) == 24);

struct RenderCommandIssuePluginCustomBlit
{
    GfxPluginCallback callback;
    uint32_t command;
    int32_t sourceType;
    int32_t sourceNameID;
    int32_t sourceInstanceID;
    int32_t destinationType;
    int32_t destinationNameID;
    int32_t destinationInstanceID;
    uint32_t commandParam;
    uint32_t commandFlags;
    int32_t padding;
};
static_assert(sizeof(RenderCommandIssuePluginCustomBlit) == 48);

struct RenderCommandIssuePluginCustomTextureUpdate
{
    GfxPluginCallback callback;
    TextureID textureID;
    uint32_t userData;
};
static_assert(sizeof(RenderCommandIssuePluginCustomTextureUpdate) == 16);

/// 8 for the kinds whose payload holds a pointer (10, 14, 34 to 39), else 4; 4 for an unknown kind.
uint32_t GetRenderCommandPayloadAlignment(int32_t kind);
/// The fixed payload size before rounding (0 for kind 15); 0 for an unknown kind.
uint32_t GetRenderCommandFixedPayloadSize(int32_t kind);
/// `offset` rounded up to `alignment` (a power of two).
inline uint64_t AlignCommandOffset(uint64_t offset, uint32_t alignment)
{
    const uint64_t mask = static_cast<uint64_t>(alignment) - 1;
    return (offset + mask) & ~mask;
}

/// Where one command of a stream lies.
struct RenderCommandLocation
{
    int32_t kind = 0;
    /// Offset of the payload in the stream.
    uint64_t payloadOffset = 0;
    /// Bytes of the payload and its tail, unrounded.
    uint64_t payloadSize = 0;
    /// Offset just past the command, where the next kind's alignment is applied.
    uint64_t endOffset = 0;
};

enum RenderCommandReadResult : int32_t
{
    kRenderCommandReadOk = 0,
    /// Nothing left: `offset` is at or past the used length.
    kRenderCommandReadEnd = 1,
    /// A kind outside 0 to 39; `location.kind` holds it.
    kRenderCommandReadUnknownKind = 2,
    /// The payload or its tail (count x element size, computed in 64 bits) runs past the used length.
    kRenderCommandReadTruncated = 3,
};

/// Locates the command whose kind is at or after `offset` (rounded up to 4) in a stream of `used`
/// bytes. Reads nothing outside [stream, stream + used). A negative tail count is truncation.
RenderCommandReadResult ReadRenderCommandLocation(const uint8_t* stream, uint64_t used, uint64_t offset,
    RenderCommandLocation& location);

/// One draw command's render node, as recording enters it: instance IDs (0: none), the index of
/// its material reference, 1 for instanced mesh draws.
struct CommandBufferDrawRecord
{
    int32_t rendererInstanceID;
    int32_t meshInstanceID;
    int32_t materialRef;
    int32_t instanced;
};

/// A temporary render texture made during execution, by its property name.
struct CommandBufferTempRT
{
    int32_t nameID;
    RenderTexture* texture;
};
using CommandBufferTempRTList = dynamic_array<CommandBufferTempRT>;
