#pragma once
// A texture the graphics device renders into (class 84, a Texture). Its shape is a
// RenderTextureDescriptor that callers change freely until the texture is created; from then on
// every change but the shadow sampling mode is refused with a message. Create (lazy: binding, the
// temporary pool, grabbing and scripts call it) checks the descriptor against the device
// capabilities, adjusts what it may and makes a colour surface, a resolved colour surface for
// multisampled textures the device cannot resolve itself, and a depth surface; Release gives them
// back. Every loaded texture is linked into one list that ReleaseAll walks when the screen size
// changes or the device reloads its resources. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/Texture.h"

class ShaderParameterSheet;
struct RenderSurface;

class RenderTexture : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(RenderTexture, Texture)

public:
    /// The descriptor's defaults, clamped wrap modes, a second texture id for the depth surface.
    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderTexture() override;

    /// The Texture part, then "m_Width", "m_Height", "m_AntiAliasing", "m_DepthFormat",
    /// "m_ColorFormat", "m_MipMap", "m_GenerateMips", "m_SRGB", alignment, "m_TextureSettings",
    /// "m_Dimension", "m_VolumeDepth".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Clamps what a file may hold out of range (sizes below 1, antiAliasing outside 1..32, codes
    /// outside their tables) and links the texture into the list of render textures.
    void ApplyLoadedState(int32_t mode) override;
    /// Releases the surfaces (the back buffer first when this is the active target), unlinks the
    /// texture and unregisters its ids.
    void ReleaseBeforeDestroy() override;

    // Texture's virtual queries.
    void PushSamplerSettings() override;
    int32_t GetShadowSamplingMode() const override { return m_Desc.shadowSamplingMode; }
    bool IsDepthTexture() const override { return RenderFormatIsDepth(m_Desc.colorFormat); }
    int32_t GetMemorylessMode() const override { return int32_t(m_Desc.memorylessMode & kRTMemorylessColor); }
    int32_t GetWidth() const override { return m_Desc.width; }
    int32_t GetHeight() const override { return m_Desc.height; }
    int32_t GetSliceCount() const override;
    int32_t GetDimension() const override { return m_Desc.dimension; }
    int32_t GetVRUsage() const override { return m_Desc.vrUsage; }
    /// ComputeRenderTextureMemorySize of the descriptor times antiAliasing.
    int64_t GetRuntimeMemorySize() const;
    void ReleaseDeviceTexture(bool) override {}
    void UploadPixelsToDevice() override {}

    // The descriptor, before creation (see the messages in RenderTexture.cpp).
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetAntiAliasing(int32_t samples);
    void SetVolumeDepth(int32_t depth);
    void SetColorFormat(int32_t format);
    void SetDepthFormat(int32_t format);
    void SetDimension(int32_t dimension);
    void SetMipMap(bool useMipMap);
    void SetAutoGenerateMips(bool autoGenerate);
    void SetSRGBReadWrite(bool sRGB);
    void SetEyeTexture(bool eyeTexture);
    void SetRandomWrite(bool randomWrite);
    void SetVRUsage(int32_t usage);
    void SetMemorylessMode(uint32_t mode);
    void SetAllocateWithVRDevice(bool allocate);
    /// Allowed at any time; takes effect only for colour format 3.
    void SetShadowSamplingMode(int32_t mode);
    void SetRenderTextureDesc(const RenderTextureDescriptor& desc);
    void SetRenderTextureDescFromScript(const RenderTextureDescriptor& desc);
    /// Sets or clears a flag bit with no creation check (the temporary pool).
    void SetFlagBit(uint32_t bit, bool set) { m_Desc.flags = set ? (m_Desc.flags | bit) : (m_Desc.flags & ~bit); }

    const RenderTextureDescriptor& GetDescriptor() const { return m_Desc; }
    int32_t GetAntiAliasing() const { return m_Desc.antiAliasing; }
    int32_t GetVolumeDepth() const { return m_Desc.volumeDepth; }
    int32_t GetColorFormat() const { return m_Desc.colorFormat; }
    int32_t GetDepthFormat() const { return m_Desc.depthFormat; }
    uint32_t GetFlags() const { return m_Desc.flags; }
    uint32_t GetMemorylessModeBits() const { return m_Desc.memorylessMode; }
    bool GetUseMipMap() const { return (m_Desc.flags & kRTFlagUseMipMap) != 0; }
    bool GetAllocateWithVRDevice() const { return m_AllocateWithVRDevice; }
    bool HasDepthTexture() const { return m_HasDepthTexture; }
    TextureID GetDepthTextureID() const { return m_DepthTextureID; }
    RenderSurface* GetColorSurface() const { return m_ColorSurface; }
    RenderSurface* GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurface* GetDepthSurface() const { return m_DepthSurface; }
    /// Bytes the last successful Create charged to the device's render-texture memory.
    uint64_t GetChargedMemorySize() const { return m_MemorySize; }
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    // Creation and release.

    /// Makes the surfaces; true at once when created. Each override, when it points to a
    /// non-null surface, makes that surface an alias of the given one.
    bool Create(RenderSurface** colorOverride = nullptr, RenderSurface** depthOverride = nullptr);
    static bool EnsureCreated(RenderTexture* texture);
    /// Null for null; else the texture when it is created afterwards.
    static RenderTexture* EnsureCreatedOrNull(RenderTexture* texture);
    /// The back buffer becomes active first when `texture` is the active target.
    static void Release(RenderTexture* texture);
    /// Releases every render texture of the list; the back buffer becomes active.
    static void ReleaseAll();
    void DestroySurfaces();
    void DestroySurfacesIfCreated();

    // Binding (RenderTargetBinding.cpp).

    /// Binds `texture` (created first; null or a failed creation: the back buffer) as the only
    /// colour target with its own depth surface; the mip level counts only when it has mips.
    static void SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t cubemapFace = -1,
        int32_t depthSlice = 0, uint32_t bindFlags = 0);
    /// SetActive with mip 0, no face and no bind flags, through BindRenderSurfaces.
    static void SetActiveWithSlice(RenderTexture* texture, int32_t depthSlice);
    /// Binds `count` colour surfaces (null: the back buffer's) and a depth surface (null: the back
    /// buffer's); `textures`[0] is the render texture of the first target or null.
    static void BindRenderTargets(int32_t count, RenderSurface* const* colors, RenderSurface* depth,
        RenderTexture* const* textures, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice, uint32_t bindFlags);
    /// The render texture of active colour surface `index` (else of the active depth surface);
    /// null for the back buffer.
    static RenderTexture* GetActive(int32_t index = 0);
    /// Binds `texture` (null or not creatable: the back buffer) as a blit's only target: its own
    /// colour and depth, mip 0, `cubeFace`; `depthSlice` counts only for 2D-array, 3D and
    /// cube-array textures. `bindFlags`: 1 keeps the viewport, 2 a multi-sampled target was active.
    static void SetActiveForBlit(RenderTexture* texture, int32_t depthSlice, uint32_t bindFlags, int32_t cubeFace);
    /// Tells the device that the contents of `texture` (null: the back buffer) are about to be
    /// overwritten: its colour (unless a back-buffer surface) and its depth. A texture that cannot
    /// be created is left alone.
    static void PrepareAsTarget(RenderTexture* texture);
    /// Copies the active target's current region into `texture`: the current camera's current
    /// target rectangle (rounded) when a camera is rendering, else (0, 0, width, height).
    static void GrabCurrentTarget(RenderTexture* texture);

    // Per-texture operations.

    void GenerateMips();
    void DiscardContents(bool color, bool depth);
    void DiscardColorAndDepth() { DiscardContents(true, true); }
    void ResolveInto(RenderTexture* target);
    /// The device's native handle of the depth texture when the texture has one, else the
    /// texture's own native pointer.
    intptr_t GetNativeDepthBufferPtr() const;
    /// Binds the texture to texture property `nameID` of `sheet` (scale 1, offset 0, data size).
    void SetGlobalShaderProperty(int32_t nameID, ShaderParameterSheet& sheet) const;
    /// The texture's depth format has stencil (24 bits); for null, the back buffer's.
    static bool SupportsStencil(const RenderTexture* texture);
    void GrabIntoTexture(int32_t x, int32_t y, int32_t width, int32_t height);
    bool CanHaveMipMaps(bool requested) const;
    bool NeedsVerticalFlip() const;
    void SetTexelSizeFlip(bool flipped);
    void UpdateTexelSizeAndMipCount(bool useMips);
    /// sRGB is set, the active colour space is linear and the format is not the device's HDR one.
    bool UsesSRGB() const;

    // The temporary pool's device hooks.
    void NotifySurfacesReleasedToPool(bool value);
    void NotifySurfacesAcquiredFromPool(uint32_t mask, int32_t a, int32_t b, int32_t c, float x);

    /// The first texture of the list of loaded render textures (null when empty) and the next.
    static RenderTexture* GetFirstInList();
    RenderTexture* GetNextInList() const;

private:
    void ReportRefusal(const char* message) const;
    /// True (and the message reported) when the texture is created.
    bool RefuseWhenCreated(const char* message) const;
    void LinkIntoList();
    void UnlinkFromList();
    /// Reports and makes the back buffer active when this texture is the active target.
    void ReleaseIfActive();

    RenderTextureDescriptor m_Desc;
    TextureID m_DepthTextureID = 0;
    RenderSurface* m_ColorSurface = nullptr;
    RenderSurface* m_ResolvedColorSurface = nullptr;
    RenderSurface* m_DepthSurface = nullptr;
    uint64_t m_MemorySize = 0;
    RenderTexture* m_ListPrevious = nullptr;
    RenderTexture* m_ListNext = nullptr;
    bool m_HasDepthTexture = false;
    bool m_AllocateWithVRDevice = false;
    // False for a multisampled texture made without its resolve surface: no surface holds the
    // texture's own id, so there is nothing to sample and no sampler settings to give it.
    bool m_TextureIDHasSurface = true;
};

/// Bytes of a render texture's surfaces (one sample), from the device's capabilities; a code
/// outside its table counts 0 bytes.
uint64_t ComputeRenderTextureMemorySize(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
    int32_t depthFormat, int32_t dimension, bool useMipMap);
/// Rectangle of GrabIntoTexture: negative origins shrink the size and start at 0; the size is then
/// limited to the texture's.
void ClampGrabRect(int32_t textureWidth, int32_t textureHeight, int32_t& x, int32_t& y, int32_t& width, int32_t& height);
