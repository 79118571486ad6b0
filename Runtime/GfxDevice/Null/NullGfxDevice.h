/*
 * Declares a device whose setters, uploads and draws are mostly empty, while its queries give
 * fixed or remembered answers. CreateNullGfxDevice fills the global capabilities before it
 * constructs the device. SetRenderTargets stores the surfaces that the active-surface queries
 * return, with the shared window surfaces as fallback. State objects are shared constants, whereas
 * buffers are allocated one by one and go back through DeleteBuffer.
 */
#pragma once
// The device of runs without graphics ("nographics", or a forced renderer 4): it accepts every
// device call, keeps the little state callers read back (render targets, the frame flag, the
// backface mode), hands out placeholder objects where callers need one, and never touches a
// graphics API. It may run behind the recording client like the API devices.
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"

struct GpuCapabilities;

class NullGfxDevice : public ThreadCapableGfxDevice
{
public:
    // Points the back buffer at two static surfaces, so a change made to them through one null
    // device shows in all others.
    NullGfxDevice();
    // Releases the dynamic geometry and shared resources in this body, while virtual calls still
    // reach this class's overrides.
    ~NullGfxDevice() override;

    /// The device lives under the memory label "GfxDevice", whoever deletes it.
    static void* operator new(size_t size);
    // Must use the same label as operator new; change the two together.
    static void operator delete(void* block);

    // See: GfxDevice. What each does is in NullGfxDevice.cpp.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    // Returns the same static object for every description, as do the three calls below, so
    // callers must not free it or tell states apart by pointer.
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
    // Stays false even after SetSRGBWrite(true).
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() override;
    void SetOddNegativeScale(bool oddNegativeScale) override;
    void SetViewport(const RectInt& rect) override;
    // Ignores SetViewport: after a 1920 x 1080 viewport the answer is still 1 x 1, which at least
    // keeps divisions by its size away from zero.
    RectInt GetViewport() override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override;
    RectInt GetScissorRect() override;
    void SetTextures(int32_t shaderStage, int32_t count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSamplerSettings& settings) override;
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override;
    void SetShadersMainThread(const ShaderStagePrograms& programs, const ShaderParameterSheet* localProperties,
        const ShaderParameterSheet* globalProperties) override;
    bool IsShaderActive(int32_t shaderStage) override;
    // Reads none of its arguments and leaves the record as it was; each call allocates a new
    // program.
    GpuProgram* CreateGpuProgram(int32_t programType, const void* source, size_t size, GpuProgramCreationRecord& record) override;
    // Ignores null. Device parts are released first, since that step needs the sub-program alive.
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override;
    void ImmediateBegin(int32_t primitiveKind, int32_t channelMask) override;
    void ImmediateEnd() override;
    // Copies the description and registers the buffer; the initial data is never read.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t updateFlags) override;
    // Always returns null, so a caller must test the pointer before writing through it.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    // Ignores null. Unregisters, then destroys and frees in two steps, because CreateBuffer
    // constructs the object in place in labelled memory.
    void DeleteBuffer(GfxBuffer* buffer) override;
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void DiscardContents(RenderSurface* surface) override;
    // An index outside 0 to 7 or an empty slot gives the back buffer. With two targets set, index
    // 1 gives the second and index 5 the back buffer.
    RenderSurface* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurface* GetActiveRenderDepthSurface() override;
    // Can be 0 after a setup without colors, although index 0 still yields the back buffer
    // surface.
    int32_t GetActiveRenderColorSurfaceCount() override;
    size_t GetRenderSurfaceSize(bool isColor) override;
    bool CreateColorSurfacePlatform(RenderSurface* surface, int32_t colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurface* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurface* surface) override;
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x,
        int32_t y, int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t width,
        int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    int32_t GetPresentTiming() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    void FinishRendering() override;
    // Reports success without writing to outRGBA, which keeps whatever the caller put there;
    // ReadbackImage does the same.
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outRGBA) override;
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outPixels,
        int32_t format) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int32_t x, int32_t y, int32_t width,
        int32_t height) override;
    void BeforeDrawCall() override;
    TransientGeometryBuffer* CreateDynamicVBO() override;
    // Clamps the color count to 0 through 8, so -1 becomes 0 and 10 becomes 8. Slots past the
    // count are nulled, so no surface from an earlier, larger setup remains.
    void SetRenderTargets(const RenderTargetSetup& setup) override;

private:
    // Borrowed pointers, never deleted here. The length must match kMaxNullColorSurfaces, which
    // bounds the loop and the index check.
    RenderSurface* m_ActiveColorSurfaces[8] = {};
    RenderSurface* m_ActiveDepthSurface = nullptr;
    // Starts at 1 to count the back buffer, which is active until targets are set.
    int32_t m_ActiveColorCount = 1;
};

/// Writes the null device's capability values into the record (every other field keeps what it
/// holds).
void FillNullGpuCapabilities(GpuCapabilities& caps);
/// Fills the capabilities, prints the four "NullGfxDevice:" lines and makes the device (memory
/// label "GfxDevice"). Main thread, or the graphics execution thread.
NullGfxDevice* CreateNullGfxDevice();
