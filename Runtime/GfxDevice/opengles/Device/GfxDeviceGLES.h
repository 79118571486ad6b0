#pragma once
// The graphics device over OpenGL core (3.2 to 4.5) and OpenGL ES (2.0 to 3.1 with the extension
// pack), for renderers 8, 11 and 17. CreateGfxDeviceGLES makes it for a renderer (or the forced
// GL level) on the display layer's master GL context; Init brings it up there and the destructor
// tears it down in the reverse order, each raising the graphics-device event for plug-ins.
//
//     SetRealGfxDeviceFactory(17, &CreateGfxDeviceGLESForType);
//
// Operations whose GL translation is not built yet keep the device usable: they record what they
// are given where a caller reads it back and otherwise do nothing. Device thread (the main thread,
// or the graphics worker that owns the device's contexts).
#include <cstdint>
#include <map>
#include <memory>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"
#include "Runtime/GfxDevice/opengles/Buffers/ConstantBufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Context/ContextStateMapGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h" // GLDisplayWindow
#include "Runtime/GfxDevice/opengles/Textures/PendingMipmapsGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/ProgramStateGLES.h"
#include "Runtime/GfxDevice/opengles/Device/RenderStateObjectsGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/VertexDeclarationCacheGLES.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // RectInt
#include "Runtime/Memory/Containers/DynamicArray.h"

struct ComputeBufferGLES;
class DataBufferGLES;
class GfxDeviceGLES;
struct VertexStreamSource;
struct RenderSurface;

/// What the device bound on one texture unit; all unset ({kGLInvalidName, -1, 0}) after a reset.
struct TextureUnitStateGLES
{
    uint32_t name = kGLInvalidName;
    int32_t samplerState = -1;
    uint32_t target = 0;
};

/// The device's cached GL state beyond the wrapper's bound-object cache.
struct DeviceStateGLES
{
    GLApiWrapper* m_Api = nullptr;
    bool m_MatricesDirty = false;
    // Texture units (DeviceStateGLES.cpp).
    TextureUnitStateGLES m_TextureUnits[kGLTextureUnitCount];
    /// Highest unit bound + 1.
    int32_t m_TextureUnitCount = 0;
    /// Last unit selected; -1 unset.
    int32_t m_ActiveTextureUnit = -1;
    /// GL sampler object per 9-bit sampler state; 0 not created, 0xFFFFFFFF deleted.
    uint32_t m_SamplerObjects[512] = {};
    RectInt m_Viewport = {};
    RectInt m_Scissor = {};
    bool m_ScissorEnabled = false;
    int32_t m_RandomWriteMaxIndex = -1;
    int32_t m_RandomWriteTextures[8] = {};
    int32_t m_RandomWriteBuffers[8] = {};
    uint64_t m_BarrierSerials[13] = {};
    uint64_t m_CommandSerial = 1;
    uint32_t m_PendingBarriers = 0;
    uint32_t m_BarrierMask = 0;

    /// Binds the texture on the unit with the sampler object of its 9-bit sampler state (-1:
    /// none, the texture's own parameters apply; sampler objects only on devices with compute).
    /// Only what differs from the record reaches GL.
    void BindTexture(uint32_t name, uint32_t target, int32_t unit, int32_t samplerState);
    void SetActiveTextureUnit(int32_t unit);
    /// Makes the program current (a GL call only when another one is), with its patch size when
    /// it tessellates and its clip distances; the built-in matrices become due again.
    void BindProgram(uint32_t program, bool tessellation, int32_t patchVertices, uint32_t clipMask);
    /// The device's interned state objects, for the clears of the framebuffer state.
    RenderStateGLES* m_RenderStates = nullptr;
    /// Surfaces whose mipmaps are owed; the framebuffer state appends to it.
    PendingMipmapsGLES* m_PendingMipmaps = nullptr;
    /// The bound program and where its per-object matrices go (GfxDeviceGLESProgramState.cpp).
    ProgramStateGLES m_ProgramState;
    /// The uniform blocks' buffers of every program made on the device (ConstantBufferManagerGLES.h).
    ConstantBufferManagerGLES m_ConstantBuffers;
    /// The device the record belongs to (program value streams bind compute buffers through it).
    GfxDeviceGLES* m_Device = nullptr;
};

/// Forgets what a texture unit holds, so that the next bind there reaches GL.
void ResetTextureUnit(TextureUnitStateGLES& unit);
/// Forgets every cached binding of the device state (texture units, active unit) and puts GL
/// and the device's render states back to their defaults.
void ResetDeviceStateGLES(DeviceStateGLES& state, RenderStateGLES& renderState);
/// GL and the wrapper cache to their defaults for the current context, the default render-state
/// objects current, scissor off.
void ApplyDefaultRenderStates(DeviceStateGLES& state, RenderStateGLES& renderState);
/// The texture-unit part of ResetDeviceStateGLES alone, for a context switch whose registry
/// has reset GL already.
void ForgetTextureUnitsGLES(DeviceStateGLES& state);

/// The device's state record while a GL device lives, else null.
DeviceStateGLES* GetDeviceStateGLES();
/// The device's state record when `gl` is the living device's wrapper, else null (a wrapper of
/// its own, as tests and tools make, has no device record to keep true).
DeviceStateGLES* GetDeviceStateGLES(const GLApiWrapper& gl);
/// Binds the texture on unit 0 for a storage or upload call: through the device's texture units
/// when `gl` is the device's wrapper, so that its record of unit 0 stays true, else directly.
void BindTextureOnUnitZeroGLES(GLApiWrapper& gl, uint32_t texture, uint32_t target);

class GfxDeviceGLES : public ThreadCapableGfxDevice
{
public:
    explicit GfxDeviceGLES(int32_t memLabel);
    ~GfxDeviceGLES() override;
    /// The context is no longer current on the ending worker thread, which also frees what the
    /// window system kept for it.
    void ReleaseWorkerThread() override;

    /// The device lives under the memory label "GfxDevice" with alignment 16.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    /// Brings the device up on the master context made for `level`; false (and nothing done)
    /// when the display layer has no master context.
    virtual bool Init(int32_t level);
    /// After the display layer recreated the GL context: device resources reloaded, every
    /// context's framebuffers forgotten, GL state reset.
    virtual void ReloadResources();

    GLApiWrapper& GetApi() { return m_GLApi; }
    const DeviceStateGLES& GetState() const { return m_State; }
    ContextStateMapGLES* GetContextRegistry() { return m_ContextRegistry.get(); }
    /// The declaration of the channel layout, made on first request. Any thread.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override { return m_VertexDeclarations.GetVertexDeclaration(layout); }
    /// The context level in force (the capabilities' record of it).
    int32_t GetDeviceStatus() const;
    size_t GetDisplayOutputCount() const { return m_DisplayOutputs.size(); }

    // See: GfxDevice.
    void InvalidateState() override;
    bool HandleInvalidState() override;
    void SetActiveContext(void* context) override;
    bool HasActiveRandomWriteTarget() override;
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
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() override;
    void SetOddNegativeScale(bool oddNegativeScale) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override;
    RectInt GetScissorRect() override;
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override;
    bool IsShaderActive(int32_t shaderStage) override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    int32_t GetPresentTiming() override;
    bool IsValidState() override;
    void FinishRendering() override;
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outPixels, int32_t format) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int32_t x, int32_t y, int32_t width, int32_t height) override;
    TransientGeometryBuffer* CreateDynamicVBO() override;

    // [SECTION] GPU skinning by transform feedback (GfxDeviceGLESSkinning.cpp)

    /// A record only while the capabilities offer GPU skinning; null otherwise.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinPoseBuffer(GPUSkinningInfo* info, const Matrix4x4f* poses, int32_t boneCount) override;
    /// Queues the skinning of `vertexCount` vertices of `source` into `destination` under its
    /// program, and runs the queue when `lastOfBatch` is set. The record has been updated at least
    /// once. A combination whose program cannot be built is reported once and not queued.
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, GPUSkinningInfo* info, GfxBuffer* destination,
        int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool lastOfBatch) override;

    // [SECTION] Per-draw program state (GfxDeviceGLESProgramState.cpp)

    /// Binds the vertex stage's program when it is a GLSL program (else none), applies its value
    /// stream and finds where its per-object matrices go.
    void SetShadersThreadable(const ShaderStagePrograms& programs, const PreparedShaderValues& values) override;
    /// Binds requested targets, sends the per-object matrices whose source changed, uploads and
    /// binds the changed uniform buffers.
    void BeforeDrawCall() override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int32_t index, uint32_t byteSize, const void* data) override;


    // [SECTION] Vertex and index buffers and draws (GfxDeviceGLESBuffers.cpp, GfxDeviceGLESDraws.cpp).
    // CreateBuffer, UpdateBuffer, BeginBufferWrite, EndBufferWrite, DeleteBuffer and
    // CreateDynamicVBO are declared with the device operations above. A write past a buffer's end
    // is refused with a message.

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
        int32_t startIndex) override;
    /// Indirect draws take their arguments from the buffer made with compute access under the id
    /// (draw-arrays records of 16 bytes, draw-elements records of 20); nothing is drawn for an id
    /// without a buffer or an argument record past its end.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount, int32_t topology,
        ComputeBufferID argumentBuffer, uint32_t argumentOffset, VertexDeclaration* declaration, uint32_t channelMask) override;
    void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    void DrawNullGeometryIndexedIndirect(int32_t topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer,
        uint32_t argumentOffset) override;
    /// The compute record of the id, null for 0 or an id no live buffer holds.
    ComputeBufferGLES* FindComputeBuffer(ComputeBufferID id) const;
    /// The GL name of the buffer's GL buffer; null for a null buffer or one without GL storage.
    void* GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    /// Primitives a draw of `count` vertices or indices makes: 0 triangles, 1 strip, 2 quads,
    /// 3 lines, 4 line strip, 5 points; 0 for another topology.
    static int64_t CountDrawPrimitives(int32_t topology, int64_t count);

    // [SECTION] Frames, render targets and render surfaces (GfxDeviceGLESFrames.cpp)

    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    /// Dropped when it names the targets already active (same signature), unless flag 0x10 asks
    /// for the bind at once.
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void ResolveDepthSurface(RenderSurface* source, RenderSurface* destination) override;
    void DiscardContents(RenderSurface* surface) override;
    /// The active (requested) set, which may not be bound yet.
    RenderSurface* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurface* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderColorSurfaceCount() override;
    void SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth) override;
    size_t GetRenderSurfaceSize(bool isColor) override;
    /// False (the base then marks the surface without storage) when no GL storage was made.
    bool CreateColorSurfacePlatform(RenderSurface* surface, int32_t colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurface* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurface* surface) override;
    void AliasRenderSurfacePlatform(RenderSurface* surface, TextureID sourceTexture) override;
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outRGBA) override;
    int32_t GetDefaultRTFormat() override;
    int32_t GetDefaultHDRRTFormat() override;
    /// The window's right (eye 1) or left (eye 0) back buffer as draw buffer.
    void SetStereoTarget(int32_t eye) override;
    /// The back buffer's depth and stencil are invalidated whether or not it is bound.
    void DiscardDepthStencil();
    /// The framebuffer state of the current context.
    FrameBufferGLES& GetFrameBuffer() { return m_ContextRegistry->GetFrameBuffer(); }
    const PendingMipmapsGLES& GetPendingMipmapSurfaces() const { return m_PendingMipmapSurfaces; }
    /// Mipmaps owed by surfaces rendered with automatic generation, in the current context.
    void GeneratePendingMipmaps() { m_PendingMipmapSurfaces.Generate(m_GLApi); }

    // Textures (GfxDeviceGLESTextures.cpp): records, uploads, native textures, copies.
    void SetTextures(int32_t shaderStage, int32_t count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSamplerSettings& settings) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int32_t dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t passThrough) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t width, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height, int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int32_t width, int32_t cubemapCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    /// Generates the mip levels of the surface's texture.
    void GenerateMips(RenderSurface* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount) override;
    void CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount, int32_t destinationX, int32_t destinationY) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    /// Sparse textures (SparseTextureGLES.cpp): the page size, (1, 1) and no entry on failure.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount) override;
    /// Commits (decommits with null data) the tile's page of a sparse level and uploads the tile;
    /// the mip tail is uploaded without a commitment. Nothing for a texture without sparse entry.
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t dataSize,
        int32_t dataStride) override;
    void IssuePluginCustomTextureUpdate(GfxPluginCallback callback, void* updateParameters) override;

    // [SECTION] Compute (GfxDeviceGLESCompute.cpp): compute programs and their resources, kernel
    // constant buffers, compute-buffer data and counters, random-write targets, dispatches.
    // Nothing runs without compute support (capability bit 0x4000). Ids without a buffer and null
    // programs are ignored; ranges from scripts outside their buffer are refused with a message.

    /// Compiles and links the GLSL compute text; 0 (with "ERROR: Unable to link compute shader!"
    /// for a link failure) when it cannot be built.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    /// Fills the kernel's resource lists, the shader's constant buffers and the plain uniforms from
    /// the linked program. `updateOnly` keeps the kernel's lists and updates their bind points.
    void ReflectComputeProgram(ComputeProgramHandle program, ComputeShaderKernel& kernel, ComputeShaderConstantBuffers& constantBuffers,
        ComputeShaderLooseValues* looseValues, bool updateOnly);
    /// See: ReflectComputeProgram.
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel, ComputeShaderConstantBuffers& constantBuffers,
        ComputeShaderLooseValues* outLooseValues, bool keepExisting) override;
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* byteSizes, ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers) override;
    /// Sets one plain uniform: more data than it holds is set with a warning, less is refused with
    /// an error.
    void SetComputeUniform(ComputeProgramHandle program, const ComputeValueParam& uniform, uint32_t byteCount, const void* data);
    /// See: SetComputeUniform.
    void SetComputeValueParam(ComputeProgramHandle program, const ComputeValueParam& param, uint32_t byteSize, const void* data) override;
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t cpuCopySize,
        const uint8_t* cpuCopy, const uint32_t* bufferSizes, const uint32_t* cpuOffsets, const int32_t* bindPoints) override;
    void UpdateComputeResources(const ComputeKernelResources& resources) override;
    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    /// Group counts the GPU wrote are waited for (command barrier).
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    /// A part range of a buffer the GPU may still read keeps the rest of its contents.
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* outData, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset) override;
    /// Indices 0 to 7; another one is reported ("Random write target index out of bounds") and
    /// changes nothing.
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    void RenderTargetBarrier() override;
    /// Binds a compute buffer for the next draw or dispatch: a storage buffer at `binding`, a
    /// buffer texture on unit (binding & 0xFFFF) with bit 31, a buffer image with bit 30, nothing
    /// for 0x7FFFFFFF; with a counter (both values non-negative) its counter goes into the counter
    /// buffer's slot offset / 4. `written`: the GPU writes it.
    void BindComputeBuffer(ComputeBufferID id, int32_t binding, int32_t counterBinding, int32_t counterOffset, bool readUse, bool written);
    /// Binds the texture as a read-write image on the unit (an sRGB one through its linear view).
    void BindRandomWriteTexture(TextureID texture, int32_t unit);
    /// The random-write targets for a draw (BeforeDrawCall).
    void BindRandomWriteTargets();
    /// The compute record whose counter the counter buffer's slot holds; null none.
    const ComputeBufferGLES* GetCounterSlotHolder(int32_t slot) const
    {
        return slot >= 0 && slot < 256 ? m_CounterBindings[slot] : nullptr;
    }
    DataBufferGLES* GetCounterBuffer() const { return m_CounterBuffer; }
    /// Kernel constant buffers and the counter buffer back to the buffer manager (teardown, a
    /// lost context, or before the buffer manager goes).
    void ReleaseComputeResources();

    // Contexts, thread ownership, plug-in events, secondary displays and debug labels
    // (GLContextGLES.cpp, PluginEventsGLES.cpp, SecondaryDisplayGLES.cpp, DebugLabelsGLES.cpp).

    /// Errors a plug-in's own GL calls leave are reported with this prefix.
    static constexpr const char* kPluginErrorPrefix = "OPENGL NATIVE PLUG-IN ERROR";
    /// The requested targets are bound, then pending GL errors (the engine's own) are reported.
    void BeginPluginEvent() override;
    /// Pending GL errors (the plug-in's) are reported, then every cached GL state is forgotten.
    void EndPluginEvent() override;
    void Flush() override;
    /// Makes the main context current on the calling thread.
    void AcquireThreadOwnership() override;
    /// Flushes; when rendering is threaded, no context stays current on the calling thread.
    void ReleaseThreadOwnership() override;
    /// As AcquireThreadOwnership, answering whether the main context is current now (false
    /// without one).
    bool TakeThreadOwnership();
    /// The main context made current on the calling thread through the display layer, which does
    /// not call SetActiveContext back.
    bool AttachToThread();
    /// The worker thread's attachment (either value attaches the calling thread).
    void SetThreadedMode(bool threaded) override;
    /// The display's window and context made; false for display 0, a display that is not
    /// present, or when either cannot be made.
    bool ActivateDisplay(int32_t displayIndex);
    int32_t InitDisplayContext(int32_t displayIndex) override;
    /// Following rendering goes to the display's window (its context current, the viewport its
    /// size); 0 and nothing changed for display 0 or a display without a window.
    int32_t SetActiveDisplay(int32_t displayIndex) override;
    /// Presents every secondary window, then makes the main context current again when one was;
    /// answers whether one was presented. PresentFrame calls it before the main window's swap.
    bool PresentDisplayWindows();
    const GLDisplayWindow* GetDisplayWindow(int32_t displayIndex) const
    {
        return displayIndex >= 0 && size_t(displayIndex) < m_DisplayOutputs.size() ? &m_DisplayOutputs[displayIndex] : nullptr;
    }
    /// Debug labels (DebugLabelsGLES.cpp): the texture's GL texture; a surface's texture or
    /// renderbuffer (nothing for a surface without storage or while the driver has no labels).
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurface* surface, const char* name) override;
    /// The buffer's GL buffer; a linked GLSL program's GL program (nothing for other programs).
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

private:
    void InitDeviceStateGLES();
    void BindComputeBufferCounter(ComputeBufferGLES& record, int32_t counterBinding, int32_t counterOffset);
    /// A buffer's record leaves its counter slot and its buffer view before it goes.
    void ForgetComputeBuffer(ComputeBufferGLES& record);

    std::unique_ptr<ContextStateMapGLES> m_ContextRegistry;
    GLApiWrapper m_GLApi;
    DeviceStateGLES m_State;
    RenderStateGLES m_RenderState;
    /// The atomic counters of kernels: 256 slots of 4 bytes, made on first need.
    DataBufferGLES* m_CounterBuffer = nullptr;
    /// The compute record whose counter each slot holds.
    ComputeBufferGLES* m_CounterBindings[256] = {};
    /// Compute records by compute buffer id; each owned by its buffer (BufferGLES).
    std::map<uint32_t, ComputeBufferGLES*> m_ComputeBuffers;
    /// Kernel constant buffers by id.
    std::map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    PendingMipmapsGLES m_PendingMipmapSurfaces;
    dynamic_array<GLDisplayWindow> m_DisplayOutputs;
    /// The value stream ApplyPropertiesToCurrentProgram prepares.
    dynamic_array<uint8_t> m_ScratchValues;
    /// A skinning request without a program has been reported; later ones are dropped quietly.
    bool m_SkinningFailureReported = false;
    // Last of the members, so that it goes first of them, after the destructor's own teardown.
    VertexDeclarationCacheGLES m_VertexDeclarations;
};

/// The device for a renderer: 8 gives level 1, 11 level 4, 17 level 12 (another renderer level 0);
/// a forced GL level of the command line replaces it. Null when the device cannot be initialised.
GfxDeviceGLES* CreateGfxDeviceGLES(int32_t renderer);
/// CreateGfxDeviceGLES in the shape of the device layer's creation hook.
GfxDevice* CreateGfxDeviceGLESForType(int32_t type, uint32_t flag);
/// Registers the GL device's creation for renderers 8, 11 and 17 (null unregisters).
void RegisterGfxDeviceGLES(bool registered);
/// The framebuffer state of the executing device's current context (the display layer reads its
/// back-buffer framebuffer).
FrameBufferGLES& GetCurrentFrameBufferGLES();
/// The display name of a context level (" <OpenGL 4.5>").
const char* GetCurrentGLContextLevelName();
