#pragma once
// The one interface through which the engine reaches the graphics hardware. Its virtual
// operations come from GfxDeviceSlots.def in slot order; the base class carries the state every
// device shares and the default bodies, so a device overrides only what its API does differently.
// A device is used by one thread at a time: the thread GetGfxDevice answers it on.
#include <atomic>   // the lazily made transient geometry buffer
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/Batching/DeviceDynamicBatch.h"
#include "Runtime/GfxDevice/RenderNodes/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Transforms/GfxDeviceTransformContext.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassEmulation.h"
#include "Runtime/GfxDevice/Transforms/StereoSupport.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class GeometryJobs;
class ImmediateModeState;
class VertexDeclarationCache;

/// The three default-value vertex streams a mesh without the channel draws from.
enum DefaultVertexBufferKind : int32_t
{
    /// 8 bytes: 0xFFFFFFFF, 0.
    kDefaultVertexBufferWhiteColor = 0,
    /// 8 bytes: red and blue of packed vertex colours in the device's order.
    kDefaultVertexBufferColorOrder = 1,
    /// 28 bytes: a normal along -z and a tangent along +x with w = -1.
    kDefaultVertexBufferNormalTangent = 2,
    kDefaultVertexBufferKindCount = 3,
};

/// Bits of the transform-changed word that the shader-pass application reads and clears.
enum TransformChangedBits : uint32_t
{
    kTransformChangedView = 1,
    kTransformChangedProjection = 2,
};

// Declares one slot: pure slots stay abstract, every other slot has a base body.
#define QUELT_GFX_DECLARE_PURE(result, name, parameters) virtual result name parameters = 0;
#define QUELT_GFX_DECLARE_NOOP(result, name, parameters) virtual result name parameters;
#define QUELT_GFX_DECLARE_ZERO(result, name, parameters) virtual result name parameters;
#define QUELT_GFX_DECLARE_TRUE(result, name, parameters) virtual result name parameters;
#define QUELT_GFX_DECLARE_BODY(result, name, parameters) virtual result name parameters;
#define QUELT_GFX_DECLARE_DTOR(result, name, parameters)

class GfxDevice
{
public:
    /// Slot 0 and 1.
    virtual ~GfxDevice();

#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_DECLARE_##base(result, name, parameters)
#include "Runtime/GfxDevice/Interface/GfxDeviceSlots.def"

    // Non-virtual services of the base.

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    int32_t GetMemLabel() const { return m_MemLabel; }

    /// Applies the reset values, empties the buffer list, clears the dynamic batching state and
    /// re-initialises the stereo state.
    void InitState();
    /// Deletes the three default vertex buffers through DeleteBuffer. Every concrete destructor
    /// calls it before the base destructor.
    void ReleaseSharedResources();

    /// Links `buffer` first into the buffer list (unlinking it first when it is linked). Each
    /// device's CreateBuffer calls it.
    void RegisterBuffer(GfxBuffer* buffer);
    /// Unlinks `buffer`; nothing when it is not linked. Each device's DeleteBuffer calls it.
    void UnregisterBuffer(GfxBuffer* buffer);
    /// The sentinel of the buffer list: iterate from its m_Next until it comes back.
    const GfxBufferListNode& GetBufferList() const { return m_BufferList; }

    /// The kind's buffer, large enough for `vertexCount` elements (0 counts as 1), replaced by a
    /// new one of the count rounded up to a power of two when too small; `outStride` receives the
    /// element size (28 for kind 2, else 8). Null for a kind out of range or when CreateBuffer
    /// gives none.
    GfxBuffer* GetDefaultVertexBuffer(int32_t kind, uint32_t vertexCount, uint32_t& outStride);

    /// Destroys the transient geometry buffer and clears the pointer.
    void DestroyDynamicVBO();
    /// Any thread: a buffer seen here is fully made.
    TransientGeometryBuffer* GetTransientGeometryBufferIfCreated() const
    {
        return m_TransientGeometry.load(std::memory_order_acquire);
    }

    /// Sets the calling thread's device to this device.
    void SetAsThreadDevice();

    GfxDeviceStats& GetFrameStats() { return m_FrameStats; }
    const DeviceDynamicBatch& GetDynamicBatch() const { return m_DynamicBatch; }
    GfxDeviceStats& GetSavedFrameStats() { return m_SavedFrameStats; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_Context.m_BuiltinParams; }
    StereoSupport& GetStereoSupport() { return m_Stereo; }
    const GfxDeviceTransformContext& GetTransformContext() const { return m_Context; }

    /// The device takes stage programs with their values prepared by the caller
    /// (ThreadCapableGfxDevice::SetShadersThreadable); set by every thread-capable device.
    bool HasThreadableShaders() const { return m_ThreadableShaders; }

    uint32_t GetTransformChangedBits() const { return m_TransformChangedBits; }
    void ClearTransformChangedBits() { m_TransformChangedBits = 0; }

    bool IsInsideFrame() const { return m_Context.m_InsideFrame; }
    void SetInsideFrame(bool inside) { m_Context.m_InsideFrame = inside; }
    bool IsStateDirty() const { return m_Context.m_StateDirty; }
    void SetStateDirty(bool dirty) { m_Context.m_StateDirty = dirty; }
    bool GetInvertProjectionMatrix() const { return m_Context.m_InvertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_Context.m_UserBackfaceMode; }
    int32_t GetForcedCullMode() const { return m_Context.m_ForcedCullMode; }
    int32_t GetActiveCubeFace() const { return m_Context.m_ActiveCubeFace; }
    int32_t GetActiveMipLevel() const { return m_Context.m_ActiveMipLevel; }
    int32_t GetActiveDepthSlice() const { return m_Context.m_ActiveDepthSlice; }
    int32_t GetSinglePassStereo() const { return m_Context.m_SinglePassStereo; }
    int32_t GetStereoRenderingMode() const { return m_Context.m_StereoRenderingMode; }
    int32_t GetActiveEye() const { return m_Context.m_ActiveEye; }
    int32_t GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int32_t GetGlobalStencilRefBits() const { return m_GlobalStencilRefBits; }
    int32_t GetCurrentSubPass() const { return m_CurrentSubPass; }
    /// The depth format code of the window's depth surface (0 none, 1 16-bit, 2 24-bit with stencil).
    int32_t GetBackBufferDepthFormat() const { return m_BackBufferDepthFormat; }
    void SetBackBufferDepthFormat(int32_t format) { m_BackBufferDepthFormat = format; }

    /// The interned name of the global texture that receives a sub-pass's input attachment
    /// `index` (0..7): "_QueltFBInput0".."_QueltFBInput7"; -1 for another index.
    int32_t GetFramebufferInputName(int32_t index) const
    {
        return index >= 0 && index < 8 ? m_FramebufferInputNames[index] : -1;
    }

    /// A new zeroed fence at the end of the render-job fences (the array doubles when full); null
    /// when the array cannot grow.
    JobFence* AddRenderJobFence();
    uint32_t GetRenderJobFenceCount() const { return static_cast<uint32_t>(m_RenderJobFences.size()); }

    /// The geometry jobs of this device (made by the constructor). Only when HasGeometryJobs: a
    /// device whose constructor ran out of memory has none.
    GeometryJobs& GetGeometryJobs();
    bool HasGeometryJobs() const { return m_GeometryJobs != nullptr; }
    /// The immediate-mode state (made by InitState, freed by ReleaseSharedResources); null between.
    ImmediateModeState* GetImmediateModeState() { return m_Immediate; }
    /// The cache GetVertexDeclaration answers from, for as long as the device lives; null for a
    /// device without one. Its generation tells a declaration kept by a layout from a stale one.
    VertexDeclarationCache* GetVertexDeclarationCache() const { return m_VertexDeclarationCache; }
    /// A handle for one geometry job, valid until it is synchronised.
    uint32_t AllocateGeometryJobHandle();

    /// Sets the single-pass stereo flag; state and built-ins dirty. No entry of the built-in
    /// parameter tables carries the flag, so the device state alone records it.
    void SetSinglePassStereo(bool singlePass);

protected:
    explicit GfxDevice(int32_t memLabel);

    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    /// Frees the immediate-mode state; nothing when there is none.
    void ReleaseImmediateModeState();
    /// The built-in view-projection = device projection x view; built-ins dirty.
    void RecomputeViewProjection();
    /// Creates the transient geometry buffer unless it exists; the caller holds the device mutex.
    TransientGeometryBuffer* GetOrCreateTransientGeometryBufferLocked();
    friend TransientGeometryBuffer* GetDeviceTransientGeometryBuffer(GfxDevice& device);
    /// The render-target and render-pass validators keep the render-pass state.
    friend struct RenderTargetValidation;

    StereoSupport m_Stereo;
    int32_t m_MemLabel;
    GfxDeviceTransformContext m_Context;
    uint32_t m_TransformChangedBits = 0;
    bool m_ThreadableShaders = false;
    GfxDeviceStats m_FrameStats;
    GfxDeviceStats m_SavedFrameStats;
    GfxBuffer* m_DefaultVertexBuffers[kDefaultVertexBufferKindCount] = {};
    int32_t m_GlobalStencilRefBits = 0;
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    int32_t m_MaxBufferedFrames = 1;
    RenderSurface* m_BackBufferColor = nullptr;
    RenderSurface* m_BackBufferDepth = nullptr;
    /// The windows of both devices have a depth surface with stencil.
    int32_t m_BackBufferDepthFormat = 2;
    /// Fences of the render jobs scheduled this frame, under the device's label.
    dynamic_array<JobFence> m_RenderJobFences;
    /// -1 outside a render pass.
    int32_t m_CurrentSubPass = -1;
    RenderPassEmulationState m_RenderPassEmulation;
    /// Made once under the device mutex; read without it (released when stored).
    std::atomic<TransientGeometryBuffer*> m_TransientGeometry{nullptr};
    GfxBufferListNode m_BufferList;
    /// Made by the constructor, freed by the destructor after synchronising every job.
    GeometryJobs* m_GeometryJobs = nullptr;
    /// The incremental dynamic batch of Begin/DynamicBatchMesh/EndDynamicBatching.
    DeviceDynamicBatch m_DynamicBatch;
    ImmediateModeState* m_Immediate = nullptr;
    /// Set by a device whose GetVertexDeclaration is this cache's answer.
    VertexDeclarationCache* m_VertexDeclarationCache = nullptr;
    /// Interned "_QueltFBInput0".."7": the global textures that receive a sub-pass's inputs.
    int32_t m_FramebufferInputNames[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

#undef QUELT_GFX_DECLARE_PURE
#undef QUELT_GFX_DECLARE_NOOP
#undef QUELT_GFX_DECLARE_ZERO
#undef QUELT_GFX_DECLARE_TRUE
#undef QUELT_GFX_DECLARE_BODY
#undef QUELT_GFX_DECLARE_DTOR

/// The device's transient geometry buffer, created with CreateDynamicVBO on first use under the
/// process-wide device mutex.
TransientGeometryBuffer* GetDeviceTransientGeometryBuffer(GfxDevice& device);
/// Appends a fence record to the device's render-job fences and schedules the job with it.
void ScheduleRenderJob(GfxDevice& device, void (*jobFunction)(void*), void* jobData);
/// The stereo state's rectangle of one eye.
const Rectf& GetStereoEyeRect(GfxDevice& device, int32_t eye);
/// The active stereo eye of the device.
int32_t GetActiveStereoEye(GfxDevice& device);
/// IssueVRDeviceEvent with the bits of `value` as the 32-bit value.
void IssueVRDeviceEventFloat(GfxDevice& device, int32_t eventKind, float value);
/// A dynamic batch is closed before its index count would pass this.
constexpr uint32_t kMaxDynamicBatchIndices = 0x60000;
inline uint32_t GetMaxDynamicBatchIndices() { return kMaxDynamicBatchIndices; }
