#pragma once
// The Vulkan recording device: one set of current render and binding state and one current
// command buffer, and the operations that record draws. The core device (VulkanCoreDevice.h)
// derives from it and owns everything shared; plain GfxDeviceVK objects are the job devices that
// record parts of a frame in parallel under native graphics jobs. A job device owns none of the
// shared objects: its references to them are copied from the core device when its job starts,
// and the operations that upload, copy, resolve, read back, run compute work, manage render
// passes or end a frame do nothing there (or answer null or false), while buffer creation and
// deletion, GPU-program destruction, vertex declarations and the dynamic vertex buffer are
// forwarded to the core device.
//
//     VKCommandBuffer* commandBuffer = device.EnsureCommandBuffer(kVKRecordingInsidePass);
//     ... vkCmdDraw(commandBuffer->GetCommandBuffer(), ...)
//
// The operations live in files by family: GfxDeviceVKStates.cpp, GfxDeviceVKTextures.cpp,
// GfxDeviceVKBuffers.cpp, GfxDeviceVKDraws.cpp, GfxDeviceVKReadback.cpp, GfxDeviceVKCompute.cpp,
// GfxDeviceVKRenderTargets.cpp, GfxDeviceVKJobs.cpp; construction, the frame and the recording
// modes in GfxDeviceVK.cpp and VulkanCoreDevice.cpp. An operation whose job-device form differs
// from the core device's tests IsJobDevice() and reaches the core through GetVulkanCoreDevice().
// A device is used by one thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"

class DeviceStateCacheSet;
class RenderPassCache;
class RenderPassSwitcher;
struct RenderPassSetup;
class VKBuffer;
class VKBufferAllocator;
class VKCommandBuffer;
class VKConstantBufferSet;
class VKImageManager;
class VKRenderStateBlock;
class VKScratchBufferAllocator;
class TextureVK;
class VulkanCoreDevice;
struct VKContext;

/// Recording modes of a device's current command buffer.
enum VKRecordingMode : int32_t
{
    /// Draws: recording inside a render pass.
    kVKRecordingInsidePass = 1,
    /// Copies, uploads, barriers and compute: recording outside a render pass.
    kVKRecordingOutsidePass = 2,
    /// No command buffer is being recorded.
    kVKRecordingNone = 3,
};

/// Swap-chain image index before the first acquisition.
constexpr int32_t kVKImageIndexNotAcquired = -1;
/// Swap-chain image index after a present, until the next acquisition.
constexpr int32_t kVKImageIndexPresented = -2;

/// The graphics-device event ids announced to plug-ins.
constexpr int32_t kVKDeviceEventInitialize = 0;
constexpr int32_t kVKDeviceEventShutdown = 1;

/// The four floats 1.0 the default vertex buffer holds for the channels a mesh lacks.
constexpr size_t kVKDefaultVertexBufferSize = 16;

class GfxDeviceVK : public ThreadCapableGfxDevice
{
public:
    GfxDeviceVK(int32_t memLabel, VKContext& context);
    ~GfxDeviceVK() override;

    /// Devices live under the memory label "GfxDevice" with alignment 16.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // [SECTION] Recording (GfxDeviceVK.cpp)

    /// Makes the current command buffer ready for recording in `mode` (1 or 2) and returns it:
    /// closes the render pass when leaving mode 1, takes a secondary (or the core's primary) when
    /// there is none, sets up and begins the render pass for mode 1.
    VKCommandBuffer* EnsureCommandBuffer(int32_t mode);
    /// The three operations after the table. A job device: null / the job's secondary while it
    /// records inside the pass its job continues, else null / the job's upload command buffer.
    virtual VKCommandBuffer* GetSecondaryCommandBuffer();
    virtual VKCommandBuffer* BeginRenderPassRecording();
    virtual VKCommandBuffer* GetUploadCommandBuffer();
    /// Runs AcquireNextFrame when the image index is -2; a job device never acquires.
    virtual void AcquireIfNeeded() {}
    /// Whether draws of this device's thread go through job devices (the core's graphics jobs).
    virtual bool UsesNativeGraphicsJobs() const { return false; }
    /// False when the present does not end the frame (graphics jobs end it in SyncGraphicsJobs).
    virtual bool PresentEndsFrame() const { return true; }

    /// The render-state block and its constant buffers over `constantScratch`; made once, by the
    /// core device at its construction and for each job device when it is made.
    void InitRenderState(VKScratchBufferAllocator& constantScratch, uint32_t uniformAlignment);

    // [SECTION] State (GfxDeviceVKStates.cpp)

    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetStencilRef(int32_t stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() override;
    void SetOddNegativeScale(bool oddNegativeScale) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override;
    RectInt GetScissorRect() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override;
    bool IsShaderActive(int32_t shaderStage) override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int32_t index, uint32_t byteSize, const void* data) override;
    void SetShadersThreadable(const ShaderStagePrograms& programs, const PreparedShaderValues& preparedValues) override;
    void BeforeDrawCall() override;
    int32_t GetPresentTiming() override;
    bool IsValidState() override;
    int32_t GetDefaultRTFormat() override;
    int32_t GetDefaultHDRRTFormat() override;

    // [SECTION] Textures (GfxDeviceVKTextures.cpp)

    void SetTextures(int32_t shaderStage, int32_t count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSamplerSettings& settings) override;
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t passThrough) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t width,
        int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height,
        int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int32_t width,
        int32_t cubemapCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void GenerateMips(RenderSurface* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, TextureID destination,
        int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount) override;
    void CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, int32_t sourceX, int32_t sourceY,
        int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount,
        int32_t destinationX, int32_t destinationY) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurface* surface, const char* name) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;

    // [SECTION] Buffers and vertex declarations (GfxDeviceVKBuffers.cpp)

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    TransientGeometryBuffer* CreateDynamicVBO() override;
    void* GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    /// The GPU buffer of a compute-buffer id; null for an id no buffer has.
    VKBuffer* FindGpuBuffer(ComputeBufferID id) const;
    /// Binds the buffer of the id in the render-state block with the view its access flags select
    /// (the value stream's buffer section); 0 when no buffer has the id, else 1.
    uint32_t BindGpuBuffer(uint32_t accessFlags, ComputeBufferID id, uint32_t bindingWord);

    // [SECTION] Draws (GfxDeviceVKDraws.cpp)

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset, VertexDeclaration* declaration,
        uint32_t channelMask) override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    void DrawNullGeometryIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
        int32_t startIndex) override;
    void DrawNullGeometryIndexedIndirect(int32_t topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer,
        uint32_t argumentOffset) override;
    /// The transient geometry buffer's draw: index buffer (or none) at a byte offset, vertex
    /// buffers with strides and offsets, the ranges, the channel layout and the channels the
    /// program needs.
    void DrawBufferRanges(VkBuffer indexBuffer, uint64_t indexOffset, const VkBuffer* vertexBuffers,
        const uint32_t* strides, const uint64_t* vertexOffsets, int32_t streamCount, const DrawBuffersRange* ranges,
        int32_t rangeCount, const VertexChannelLayout* layout, uint32_t channelMask);
    /// Before every draw: the waiting render pass, the built-in matrices, the written constants.
    /// False when the pass the draw needs could not begin: the draw is then skipped.
    bool PrepareDraw();
    /// Render-pass recording, PrepareDraw, the vertex layout and topology, the pipeline and the
    /// descriptor sets; false when the draw must be skipped.
    bool BeginDraw(uint32_t streamCount, const uint32_t* strides, const VertexChannelLayout* layout, int32_t topology);
    /// BeginDraw, then the streams at offset 0 and the 16-bit index buffer.
    bool BindBufferStreams(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        int32_t topology, VertexDeclaration* declaration);
    /// The default vertex buffer at `binding` when the program reads a channel the layout lacks.
    void BindDefaultVertexBuffer(uint32_t binding, const VertexChannelLayout* layout);

    // [SECTION] Read-back (GfxDeviceVKReadback.cpp)

    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outRGBA) override;
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outPixels,
        int32_t format) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int32_t x, int32_t y, int32_t width,
        int32_t height) override;

    // [SECTION] Compute (GfxDeviceVKCompute.cpp)

    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* outData, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset) override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* byteSizes, ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
        size_t cpuCopySize, const uint8_t* cpuCopy, const uint32_t* bufferSizes, const uint32_t* cpuOffsets,
        const int32_t* bindPoints) override;
    void UpdateComputeResources(const ComputeKernelResources& resources) override;
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID argumentBuffer,
        uint32_t argumentOffset) override;

    // [SECTION] Render targets, render passes and surfaces (GfxDeviceVKRenderTargets.cpp)

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void BeginRenderPass(int32_t width, int32_t height, int32_t samples, const RenderPassAttachment* attachments,
        int32_t attachmentCount, int32_t depthAttachmentIndex, const RenderSubPass* subPasses, int32_t subPassCount) override;
    void NextSubPass() override;
    void EndRenderPass() override;
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void ResolveDepthSurface(RenderSurface* source, RenderSurface* destination) override;
    void DiscardContents(RenderSurface* surface) override;
    RenderSurface* GetActiveRenderColorSurface(int32_t index) override;
    /// The packed mip, face and slice (PackedAttachmentTarget.h) colour target `index` is bound
    /// at; 0 (level 0, slice 0) when there is none.
    uint32_t GetActiveRenderColorTarget(int32_t index);
    RenderSurface* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderColorSurfaceCount() override;
    int32_t GetCurrentTargetWidth() override;
    int32_t GetCurrentTargetHeight() override;
    size_t GetRenderSurfaceSize(bool isColor) override;
    bool CreateColorSurfacePlatform(RenderSurface* surface, int32_t colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurface* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurface* surface) override;
    /// The render-pass description goes to the switcher and the render-state block.
    void ApplyRenderPassSetup(const RenderPassSetup& pass);
    /// Ends the render pass and makes the back-buffer surfaces the targets again.
    void ReturnToBackBuffer();

    // [SECTION] Frames (GfxDeviceVK.cpp; the core device's in VulkanCoreDevice.cpp)

    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void Flush() override;
    void FinishRendering() override;

    // [SECTION] What the other parts of the back end read

    VKContext& GetContext() const { return *m_VKContext; }
    bool IsJobDevice() const { return m_IsJobDevice; }
    VKCommandBuffer* GetCurrentCommandBuffer() const { return m_CurrentCommandBuffer; }
    int32_t GetRecordingMode() const { return m_RecordingMode; }
    int32_t GetImageIndex() const { return m_ImageIndex; }
    uint64_t GetFenceValue() const { return m_FenceValue; }
    VKRenderStateBlock& GetRenderState() { return *m_RenderState; }
    bool HasRenderState() const { return m_RenderState != nullptr; }
    VKDescriptorState& GetComputeDescriptorState() { return m_ComputeDescriptors; }
    VKDrawState& GetAppliedDrawState() { return m_AppliedDrawState; }
    RenderPassSwitcher* GetRenderPassSwitcher() const { return m_RenderPassSwitcher; }
    VKImageManager* GetImageManager() const { return m_ImageManager; }
    VKBufferAllocator* GetBufferAllocator() const { return m_BufferAllocator; }
    DeviceStateCacheSet* GetStateCaches() const { return m_StateCaches; }
    VKScratchBufferAllocator* GetVertexScratch() const { return m_VertexScratch; }
    RenderPassCache* GetRenderPassCache() const { return m_RenderPassCache; }
    GfxBuffer* GetDefaultVertexBuffer() const { return m_DefaultVertexBuffer; }
    /// What a sampler slot binds for a texture id the device has no image for: one opaque black
    /// texel, as a GL texture unit without a texture reads, so the slot never keeps the texture
    /// bound before it. Null before the core device made it.
    TextureVK* GetBlankTexture() const { return m_BlankTexture; }

    /// What a job takes over from the core device when it starts (GraphicsJobCallback).
    void SetCurrentCommandBuffer(VKCommandBuffer* commandBuffer, int32_t mode)
    {
        m_CurrentCommandBuffer = commandBuffer;
        m_RecordingMode = mode;
    }
    void SetUploadCommandBuffer(VKCommandBuffer* commandBuffer) { m_UploadCommandBuffer = commandBuffer; }
    void SetImageIndex(int32_t imageIndex) { m_ImageIndex = imageIndex; }
    void SetFenceValue(uint64_t fenceValue) { m_FenceValue = fenceValue; }
    void SetRenderPassSwitcher(RenderPassSwitcher* switcher) { m_RenderPassSwitcher = switcher; }
    /// Copies the references to the core's shared objects.
    void CopySharedReferences(const GfxDeviceVK& core);
    /// Sets each of the render-state block's four descriptor sets to "no current set" and forgets
    /// what was written to them (a resource they named may be gone), so the next draw binds them
    /// again from what is written after.
    void InvalidateBoundDescriptorSets();
    /// The same for a render pass begun: the sets are bound again at the next draw, from what was
    /// written for it before the pass began.
    void RebindDescriptorSets();

protected:
    // Recording steps of EnsureCommandBuffer around the render-pass switcher.
    void CloseRenderPass();
    void PrepareRenderPass();
    void BeginCommandBuffer(int32_t mode);
    void DestroyRenderPassSwitcher();

    // Context (not owned).
    VKContext* m_VKContext;
    // The render-state block and the constant buffers it writes (owned; see InitRenderState).
    VKConstantBufferSet* m_ConstantBuffers = nullptr;
    VKRenderStateBlock* m_RenderState = nullptr;
    VKCommandBuffer* m_CurrentCommandBuffer = nullptr;
    int32_t m_RecordingMode = kVKRecordingNone;

    // References to the core device's shared objects: its own on the core, copied into a job
    // device when its job starts.
    VKBufferAllocator* m_BufferAllocator = nullptr;
    VKImageManager* m_ImageManager = nullptr;
    DeviceStateCacheSet* m_StateCaches = nullptr;
    VKScratchBufferAllocator* m_VertexScratch = nullptr;
    RenderPassCache* m_RenderPassCache = nullptr;
    GfxBuffer* m_DefaultVertexBuffer = nullptr;
    TextureVK* m_BlankTexture = nullptr;

    int32_t m_ImageIndex = kVKImageIndexNotAcquired;
    /// The compute binding state (the graphics one is the render-state block's).
    VKDescriptorState m_ComputeDescriptors;
    /// What was last applied to the current command buffer.
    VKDrawState m_AppliedDrawState;
    /// The pass built from a target set, kept so that setting targets every draw allocates nothing.
    RenderPassSetup m_TargetsPass;
    /// Owned; a job device's is in secondary mode.
    RenderPassSwitcher* m_RenderPassSwitcher = nullptr;
    bool m_IsJobDevice = true;
    /// The value the fence of the next present will carry.
    uint64_t m_FenceValue = 0;
    /// None until first requested.
    VKCommandBuffer* m_UploadCommandBuffer = nullptr;
};

/// The process-wide core device; null outside its lifetime.
VulkanCoreDevice* GetVulkanCoreDevice();
/// The device the calling thread records with: its own current device (a job device inside a
/// job) when the core device uses native graphics jobs, else the main device.
GfxDeviceVK* GetVulkanRecordingDevice();
