#pragma once
// The handles and small records that cross the device interface, and forward declarations of the
// larger ones, so that the interface header stays lean. Records owned by other parts of the
// device layer (capabilities, render-pass setup, transient geometry, render-job contexts) are only
// named here.
#include <cstddef>
#include <cstdint>

// Viewports and scissors are the math layer's integer rectangle.
#include "Runtime/Math/Geometry/RectRounding.h"

/// 32-bit texture handle; 0 = none.
using TextureID = uint32_t;
/// 32-bit compute-buffer handle; 0 = none.
using ComputeBufferID = uint32_t;
/// Device compute program; 0 = none.
using ComputeProgramHandle = uintptr_t;
/// Device constant buffer of a compute shader; 0 = none.
using ConstantBufferHandle = uintptr_t;

/// Tile size a device reports for a sparse texture.
struct SparseTextureInfo
{
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
};

/// Native plug-in callbacks: (event id, data) and (event id).
using GfxPluginCallback = void (*)(int32_t eventId, void* data);
using GfxPluginEventCallback = void (*)(int32_t eventId);

class GfxDevice;
class Matrix4x4f;
struct Rectf;
struct ColorRGBAf;

struct RenderSurface;
struct GfxBuffer;
struct GfxBufferDesc;
struct GfxBlendState;
struct GfxDepthState;
struct GfxStencilState;
struct GfxRasterState;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
struct GfxTextureBinding;
struct GfxSamplerBinding;
struct GfxTextureSamplerSettings;
struct GfxDeviceTransformContext;
struct GfxDisplayList;

class GpuProgram;
struct GpuProgramCreationRecord;
class ShaderSubProgram;
class ShaderParameterSheet;
struct ShaderStagePrograms;
struct PreparedShaderValues;

struct VertexDeclaration;
struct VertexChannelLayout;
struct VertexStreamSource;
struct DrawBuffersRange;

struct GeometryJobData;
struct TransientGeometryJobData;
struct TransientGeometryChunk;
class TransientGeometryBuffer;
using GeometryJobFunction = void(void* output);
using TransientGeometryJobFunction = void(void* records, uint32_t index);
using GeometryJobCombineFunction = void(void* records);
using GeometryJobFenceCallback = void(void* fence);

struct SharedMeshData;
struct MeshVertexDataInfo;
struct BatchSpriteShape;
struct DynamicBatchSprite;
struct SharedTextureData;
struct AsyncCommandHeader;
struct GPUSkinningInfo;
struct SkinPoseBufferHolder;
struct SkinPoseJobData;

struct ComputeShaderKernel;
struct ComputeShaderConstantBuffers;
struct ComputeShaderLooseValues;
struct ComputeValueParam;
struct ComputeKernelResources;

struct AsyncUploadRequest;
struct RenderJobContext;
using RenderJobFunction = void(RenderJobContext* context, void* userData);
struct JobFence;

struct RenderTargetSetup;
struct RenderPassAttachment;
struct RenderSubPass;
