#pragma once
// The device the main thread (and a render job's thread) talks to when the device was created as a
// client. It stands in front of the real device and, fixed at creation, either records every
// operation as a command of a command stream that the worker thread replays on the real device, or
// calls the real device at once. In both ways it keeps its own copies of the state callers read
// back, so that getters answer without waiting for the worker.
//
// An operation that records first updates the client's copy of the state it touches, then appends
// its command to m_CurrentQueue when m_Serialize (or, for the rows that say so, m_Threaded) is set,
// and otherwise calls the same operation of m_RealDevice. ClientOperationTable.def says, slot by
// slot, what decides, which command is appended and whether the queue is published and waited on.
//
// One thread holds a client at a time: the main thread for the main client, one job thread for a
// job device. The worker writes only the results behind the pointers of synchronous commands, the
// back-buffer records and the real objects of client records.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class BlockingRingBuffer;
class GfxDeviceWorker;
class ClientTransientGeometryBuffer;
struct RecordingContext;
class RecordedCommandBlock;
class ClientStateObjects;

/// Bit 3 of the creation flags: a job device, which borrows the worker and the real device of the
/// calling thread's client and records into a chunked queue.
constexpr uint32_t kRecordingGfxDeviceJobFlag = 8;
/// Bit 2: a worker thread replays the main queue.
constexpr uint32_t kRecordingGfxDeviceThreadedFlag = 4;
/// The main queue of a threaded client.
constexpr uint32_t kRecordingGfxDeviceMainQueueSize = 8u * 1024u * 1024u;

class RecordingGfxDevice : public GfxDevice
{
public:
    /// Builds a client without a real device: the queues of `creationFlags` (the main queue of
    /// `mainQueueSize` bytes when threaded), both recording contexts, the back-buffer records and
    /// every mirror at its start value. The worker and the real device come from the creation.
    RecordingGfxDevice(int32_t memLabel, uint32_t creationFlags, uint32_t mainQueueSize);
    /// Slots 0 and 1: the quit handshake with the worker when this client owns it, then the queues,
    /// the worker and the contexts go, in that order.
    ~RecordingGfxDevice() override;

    /// Clients live under "GfxDevice", 32-byte aligned.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Device-wide settings, render state and their mirrors
    void SetMaxBufferedFrames(int32_t frameCount) override;
    void RenderTargetBarrier() override;
    int32_t GetRenderJobCount(int32_t nodeCount) override;
    int32_t GetMinRenderNodesPerJob() override;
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

    // Textures, samplers and GPU programs
    void SetTextures(int32_t shaderStage, int32_t count, const GfxTextureBinding* textures) override;
    void SetSamplers(int32_t shaderStage, int32_t count, const GfxSamplerBinding* samplers) override;
    void SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSamplerSettings& settings) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const void* source, size_t size, GpuProgramCreationRecord& record) override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int32_t index, uint32_t byteSize, const void* data) override;

    // Drawing, geometry jobs, dynamic batching and shared data release
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount, int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset, VertexDeclaration* declaration, uint32_t channelMask) override;
    void ScheduleGeometryJobs(GeometryJobFunction* jobFunction, const GeometryJobData* jobs, uint32_t jobCount) override;
    void ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* jobFunction, GeometryJobCombineFunction* combineFunction, GeometryJobFenceCallback* fenceCallback, TransientGeometryJobData* jobData, uint32_t jobCount, int32_t topology, TransientGeometryChunk* outChunk) override;
    void SyncGeometryJob(uint32_t jobHandle) override;
    void SyncAllGeometryJobs() override;
    bool BeginDynamicBatching(uint32_t drawChannelMask, uint32_t vertexChannelMask, uint32_t stride, VertexDeclaration* declaration, uint32_t maxVertices, uint32_t maxIndices, int32_t topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const MeshVertexDataInfo& vertexData, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t transformFlags, uint32_t transformColor) override;
    void DynamicBatchSpriteRun(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count) override;
    void EndDynamicBatching(int32_t transformType) override;
    void IncrementSetPassCalls() override;
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseAsyncCommandHeader(AsyncCommandHeader* header) override;
    void UpdateSkinPoseComputeBuffer(ComputeBufferID buffer, SkinPoseJobData* jobData) override;

    // Surfaces and textures that need no client record
    size_t GetRenderSurfaceSize(bool isColor) override;
    bool CheckRenderTextureSize(int32_t width, int32_t height) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int32_t dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void DeleteTexture(TextureID texture) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount) override;
    void CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount, int32_t destinationX, int32_t destinationY) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount) override;

    // Frames, presentation, validity, fences and ownership
    int32_t GetPresentTiming() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void PresentFrameWithBlit(int32_t blitPass) override;
    void BeginTransientGeometryFrame(uint32_t frameNumber) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void NotifyExecutingDevice(int32_t value) override;
    void Flush() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    // Immediate mode
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override;
    void ImmediateBegin(int32_t primitiveKind, int32_t channelMask) override;
    void ImmediateEnd() override;

    // Screenshots, read-back, contexts and frame statistics
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outRGBA) override;
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outPixels, int32_t format) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetActiveContext(void* context) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeFrameStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // Debug names, formats and native objects
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurface* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override;
    int32_t GetDefaultRTFormat() override;
    int32_t GetDefaultHDRRTFormat() override;
    void* GetNativeGfxDevice() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override;

    // Plug-ins, compute buffers, random-write targets and procedural draws
    void InvokePluginCallback(GfxPluginCallback callback, int32_t eventId, void* data, int32_t reserved) override;
    void IssuePluginCustomBlit(GfxPluginCallback callback, void* blitParameters) override;
    void IssuePluginCustomTextureUpdate(GfxPluginCallback callback, void* updateParameters) override;
    void IssuePluginEvent(int32_t eventId) override;
    void IssuePluginEventAndData(GfxPluginEventCallback callback, int32_t eventId) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset) override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    void DrawNullGeometryIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t startIndex) override;
    void DrawNullGeometryIndexedIndirect(int32_t topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;

    // Displays, stereo, uploads in the background and the transient geometry buffer
    void SetDisplayRenderingActive(bool active) override;
    void ResetBackBufferState() override;
    void SetStereoRenderingMode(int32_t mode) override;
    void IssueVRDeviceEvent(int32_t eventKind, uint32_t value) override;
    bool IsDisplayOutputReady() override;
    uint32_t GetDeviceCacheKey() override;
    int32_t SetActiveDisplay(int32_t displayIndex) override;
    void ProcessAsyncUploads(int32_t timeSliceMilliseconds, int32_t bufferSize, bool persistentBuffer) override;
    void WaitForAsyncUpload(int32_t persistentBuffer, AsyncUploadRequest* upload, int32_t completionBufferSize, int32_t bufferSize) override;
    bool CanAdvanceFrame() override;
    TransientGeometryBuffer* CreateDynamicVBO() override;

    // The operations that work on client records, state objects and recorded blocks.

    // State, state objects, transforms and plug-in brackets (RecordingGfxDeviceStates.cpp)
    void InvalidateState() override;
    void BeginPluginEvent() override;
    void EndPluginEvent() override;
    int32_t GetRendererLevel() override;
    void SetInvertProjectionMatrix(bool invert) override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetStencilRef(int32_t stencilRef) override;
    void EndStereoEye(int32_t eye) override;
    void SetStereoTarget(int32_t eye) override;
    void SetGlobalStencilRefBits(int32_t bits) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;

    // Shader setup and recorded blocks (RecordedCommandBlock.cpp, RecordingContext.cpp)
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override;
    void ApplySharedPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override;
    void SetShadersMainThread(const ShaderStagePrograms& programs, const ShaderParameterSheet* localProperties, const ShaderParameterSheet* globalProperties) override;
    bool IsShaderActive(int32_t shaderStage) override;
    bool BeginRecording() override;
    bool EndRecording(GfxDisplayList** outBlock, const ShaderParameterSheet* properties) override;

    // Buffers, vertex declarations and GPU skinning (RecordingGfxDeviceBuffers.cpp)
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinPoseBuffer(GPUSkinningInfo* info, const Matrix4x4f* poses, int32_t boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, GPUSkinningInfo* info, GfxBuffer* destination,
        int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool lastOfBatch) override;
    void FlushJobVertexDeclarations() override;
    void* CreateExternalBufferRef() override;
    void UpdateExternalBufferRef(void*& handle, void* buffer, size_t size) override;
    void ReleaseExternalBufferRef(void*& handle) override;

    // Render surfaces and render targets (RecordingGfxDeviceResources.cpp)
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void ResolveDepthSurface(RenderSurface* source, RenderSurface* destination) override;
    void DiscardContents(RenderSurface* surface) override;
    void ResetActiveTargetsContentState() override;
    void ResetSurfaceContentState(RenderSurface* surface) override;
    RenderSurface* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurface* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderColorSurfaceCount() override;
    int32_t GetCurrentTargetWidth() override;
    int32_t GetCurrentTargetHeight() override;
    bool IsRenderingToBackBuffer() override;
    void SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth) override;
    RenderSurface* AllocRenderSurface(bool isColor) override;
    void DeallocRenderSurface(RenderSurface* surface) override;
    bool CreateColorSurfacePlatform(RenderSurface* surface, int32_t colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurface* surface, int32_t depthFormat) override;
    void OnTempColorSurfaceReleased(RenderSurface* surface, int32_t flag) override;
    void OnTempDepthSurfaceReleased(RenderSurface* surface, int32_t flag) override;
    void OnTempColorSurfaceAcquired(RenderSurface* surface, int32_t a, int32_t b, int32_t c, float value) override;
    void OnTempDepthSurfaceAcquired(RenderSurface* surface, int32_t depthOrStencil, int32_t a, int32_t b, int32_t c, float value) override;
    void DestroyRenderSurfacePlatform(RenderSurface* surface) override;
    void CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source) override;
    void AliasRenderSurfacePlatform(RenderSurface* surface, TextureID sourceTexture) override;
    void SetMultisampledSurfaceState(RenderSurface* surface, int32_t value) override;
    void GenerateMips(RenderSurface* surface) override;
    void BeforeDrawCall() override;
    void* GetNativeRenderBufferPtr(RenderSurface* surface) override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;

    // Texture uploads (RecordingGfxDeviceUploads.cpp)
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t passThrough) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t width, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height, int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int32_t width, int32_t cubemapCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t dataSize, int32_t dataStride) override;

    // Compute (RecordingGfxDeviceResources.cpp)
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* outData, size_t size, size_t offset) override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel, ComputeShaderConstantBuffers& constantBuffers, ComputeShaderLooseValues* outLooseValues, bool keepExisting) override;
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* byteSizes, ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t cpuCopySize, const uint8_t* cpuCopy, const uint32_t* bufferSizes, const uint32_t* cpuOffsets, const int32_t* bindPoints) override;
    void UpdateComputeResources(const ComputeKernelResources& resources) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;

    // Context copies, render jobs and render passes (RecordingGfxDeviceRenderJobs.cpp)
    void CopyContextDataFrom(GfxDevice& other) override;
    void ExecuteRenderJobs(int32_t count, RenderJobFunction* jobFunction, RenderJobContext** contexts, void* userData, JobFence* fence) override;
    void BeginRenderPass(int32_t width, int32_t height, int32_t samples, const RenderPassAttachment* attachments, int32_t attachmentCount, int32_t depthAttachmentIndex, const RenderSubPass* subPasses, int32_t subPassCount) override;
    void NextSubPass() override;
    void EndRenderPass() override;


    // The client's own services.

    /// Attaches a real device (renderer, buffered frames, cache key and back-buffer surfaces taken
    /// from it), or with null puts the client in the no-device state: renderer 4, one buffered
    /// frame, cache key 0.
    void SetRealDevice(GfxDevice* device);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    /// Creation only: the worker this client owns, or for a job device the one it borrows.
    void SetWorker(GfxDeviceWorker* worker, bool borrowed);
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    bool IsJobDevice() const { return (m_CreationFlags & kRecordingGfxDeviceJobFlag) != 0; }
    bool HasBorrowedWorker() const { return m_BorrowedWorker; }
    int32_t GetRecordingDepth() const { return m_RecordingDepth; }

    /// The queue commands go to now: the main queue, or the block being recorded.
    BlockingRingBuffer* GetCurrentQueue() const { return m_CurrentQueue; }
    /// Used by the job-device teardown to let a job device record into the main client's queue.
    void SetCurrentQueue(BlockingRingBuffer* queue) { m_CurrentQueue = queue; }
    /// The queue of context 0 (null when not threaded) and the block-recording queue.
    BlockingRingBuffer* GetMainQueue() const { return m_MainQueue; }
    BlockingRingBuffer* GetRecordingQueue() const { return m_RecordingQueue; }
    RecordingContext* GetCurrentContext() const { return m_CurrentContext; }

    /// Makes everything written into the current queue visible to its reader.
    void PublishQueue();

    /// How many presents were queued and whether one waits to be throttled at BeginFrame.
    int32_t GetPresentCount() const { return m_PresentCount; }
    bool IsPresentPending() const { return m_PresentPending; }
    int32_t GetOwnershipCount() const { return m_OwnershipCount; }
    uint32_t GetLastCPUFence() const { return m_LastCPUFence; }
    /// Tests only: the next fence id as if `fence` had been inserted last.
    void SetLastCPUFenceForTesting(uint32_t fence) { m_LastCPUFence = fence; }

    /// Replays a recorded block on this client with the values of `properties`: through the
    /// current queue when serialising, on this thread otherwise. RecordedCommandBlock::Call.
    void CallRecordedBlock(RecordedCommandBlock& block, const ShaderParameterSheet* properties);

    /// A job device's last command, after its job: the worker hands the device back when it
    /// reaches it. Job thread.
    void EndJobQueue();
    /// Gives again, through this client's own operations, the render state a render job may have
    /// changed on the real device: projection flip, backface mode, cull mode, depth bias, sRGB.
    void ReemitJobSensitiveState();

    /// The client's transient geometry buffer once CreateDynamicVBO has made it.
    ClientTransientGeometryBuffer* GetClientTransientGeometryBuffer() const;

private:
    friend class ClientTransientGeometryBuffer;

    /// The main queue (threaded only) and the growable block-recording queue; context 0 takes the
    /// main queue, context 1 the recording queue.
    void CreateQueues(uint32_t mainQueueSize);
    void DestroyQueues();
    /// Blocks until the worker has executed everything published before the last synchronous
    /// command.
    void WaitForWorkerCommand();
    /// For a call whose caller waits for its answer: the queue it goes to, or null when it runs on
    /// the real device here. Such a call never enters a block (a replay would answer into a gone
    /// frame, and the worker never reads the recording queue); a job device, whose queue runs
    /// only when the main queue reaches it, refuses it and sets `refused`.
    BlockingRingBuffer* RouteWaitingCall(const char* operation, bool& refused);

    // Provided with the records, state objects and recorded blocks.

    /// Builds both recording contexts over the two queues; m_CurrentContext = context 0.
    void CreateRecordingContexts();
    void DestroyRecordingContexts();
    /// The current context's recorded effects cannot be replayed later.
    void SetNotReplayable();
    /// The two back-buffer records (colour and depth), wrapping no surface until attached.
    void CreateBackBufferRecords();
    void DestroyBackBufferRecords();
    /// Points the back-buffer records at the real device's back-buffer surfaces.
    void AttachBackBufferRecords(RenderSurface* realColor, RenderSurface* realDepth);
    /// Content state 0 on both back-buffer records.
    void ResetBackBufferContentState();
    /// The base transform state as InvalidateState leaves it, without recording.
    void ResetTransformState();
    /// Empties the raster, stencil, depth and blend state maps.
    void ClearStateObjectCaches();
    ClientStateObjects& GetStateObjects();
    /// Appends texture upload `Command` (a table payload) with `record` as its upload element and
    /// `data` as its data block; the block being recorded cannot be replayed later.
    template<typename Command, typename Record>
    void RecordUpload(const Record& record, const uint8_t* data);
    /// Sets the content state of the bound colour surfaces and/or the bound depth surface.
    void SetBoundContentState(int32_t state, bool colors, bool depth);
    /// The real buffer behind a client buffer record (null for null).
    static GfxBuffer* GetRealBuffer(GfxBuffer* clientBuffer);
    /// The real vertex declaration behind an entry of the shared declaration cache, made with
    /// `realDevice` on first use (null for null).
    static VertexDeclaration* GetRealVertexDeclaration(VertexDeclaration* clientDeclaration, GfxDevice& realDevice);
    /// The shared vertex-declaration cache: the first client makes it, the last one destroys it.
    static void ReferenceVertexDeclarationCache();
    static void ReleaseVertexDeclarationCache();

    // Fields in their order.

    uint32_t m_CreationFlags = 0;
    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_RealDevice = nullptr;
    bool m_Threaded = false;
    bool m_Serialize = false;
    int32_t m_RecordingDepth = 0;
    BlockingRingBuffer* m_CurrentQueue = nullptr;
    /// [0] the main queue's, [1] the block being recorded's.
    RecordingContext* m_RecordingContexts[2] = {};
    RecordingContext* m_CurrentContext = nullptr;
    BlockingRingBuffer* m_MainQueue = nullptr;
    BlockingRingBuffer* m_RecordingQueue = nullptr;

    RectInt m_Viewport = {};
    RectInt m_ScissorRect = {};
    /// -1 until a scissor call, 1 after SetScissorRect, 0 after DisableScissor.
    int32_t m_ScissorEnabled = -1;
    RenderSurface* m_ActiveColorSurfaces[8] = {};
    RenderSurface* m_ActiveDepthSurface = nullptr;
    int32_t m_ActiveColorCount = 1;
    bool m_RandomWriteTargetsBound = false;
    int32_t m_OwnershipCount = 0;
    uint32_t m_LastCPUFence = 0;
    uint32_t m_DeviceCacheKey = 0;
    int32_t m_PresentCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_BorrowedWorker = false;

    // Resource records and render targets: fields added below, never reordered.

    // State objects, transforms, buffers, uploads, render passes and render jobs: fields added
    // below, never reordered.
    /// The interned render states, made with the first one.
    ClientStateObjects* m_StateObjects = nullptr;

    // Recorded blocks and recording contexts: fields added below, never reordered.
};
