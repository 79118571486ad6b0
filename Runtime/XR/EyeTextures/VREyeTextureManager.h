#pragma once
// The eye render textures of one device: what cameras render each eye into, in the layout and
// size the device takes. It names them, picks their depth buffer, rotates through the device's
// texture sets frame by frame, and when rendering wants another layout or size than the device
// takes, renders into an engine set of its own and copies it into the device set at the end of the
// frame. The VRDevice creates it with its eye textures and destroys it when it releases them.
//
// Layouts: 1 one texture per eye, 2 one double-wide texture, 4 one two-slice array; 0 none. The
// request comes from device code: sizes, counts and the depth code are checked before use.
// Main thread; the VRDevice drains the graphics thread before textures are made or released.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/XR/EyeTextures/VRDistortionRenderer.h"

class RenderTexture;
struct VRDeviceCallbacks;

/// One set of eye textures: two per-eye textures, or one double-wide or array texture in slot 0.
struct VREyeTextureSet
{
    RenderTexture* textures[2];
    const void* nativeSurfaces[2];
    // The device refused to make that surface's texture: the graphics device made it, and the
    // device, which may hand it to its runtime, still hears when it goes.
    bool nativeRefused[2];
    int32_t layout;
};

/// The eye texture request of the device block (its bytes 96 to 123), as the manager keeps it.
struct VREyeTextureRequest
{
    int32_t supportedLayouts;
    int32_t width;
    int32_t height;
    int32_t setCount;
    int32_t colorFormat;
    int32_t depthCode;
    int32_t requestFlags;
};

class VREyeTextureManager
{
public:
    /// More sets than this are not made, whatever the device asks.
    static constexpr int32_t kMaxDeviceSets = 8;

    VREyeTextureManager();
    /// The textures must have been released (ReleaseTextures).
    ~VREyeTextureManager();
    VREyeTextureManager(const VREyeTextureManager&) = delete;
    VREyeTextureManager& operator=(const VREyeTextureManager&) = delete;

    /// The layout rendering wants, whether textures read and write sRGB, the anti-aliasing samples
    /// (at least 1).
    void SetParameters(int32_t layout, bool linearColorSpace, int32_t samples);
    void SetRequest(const VRDeviceCallbacks& block);
    const VREyeTextureRequest& GetRequest() const { return m_Request; }

    /// The supported layouts the requested one has in common with, else per-eye when supported,
    /// else the supported set itself.
    int32_t GetEffectiveLayout() const;
    /// The size of one eye of a set: `deviceSet` sets may keep the unscaled size; double-wide
    /// widths round up to a multiple of 128 unless the device says not to.
    void GetEyeSize(bool deviceSet, int32_t layout, int32_t& width, int32_t& height) const;
    /// The render-texture depth format for the device's depth code; an unknown code is reported
    /// and gives the 24-bit buffer.
    int32_t GetDepthFormat() const;

    /// Makes the device sets (and, when rendering needs other textures, the engine set) at `scale`
    /// (clamped to 0.01..10) and clears them; false when any texture could not be made.
    bool CreateTextures(float scale);
    /// Destroys every texture and the distortion meshes; true when there was a texture.
    bool ReleaseTextures();
    /// The sets of the frame `frameCounter`: the device sets take turns.
    void SelectFrameSet(uint32_t frameCounter);

    /// The texture cameras render `eye` into this frame (slot 0 for double-wide and array), or null.
    RenderTexture* GetEyeTexture(int32_t eye) const;
    int32_t GetCurrentLayout() const { return m_CurrentSet != nullptr ? m_CurrentSet->layout : 0; }
    int32_t GetRequestedLayout() const { return m_RequestedLayout; }
    int32_t GetSamples() const { return m_Samples; }
    float GetScale() const { return m_Scale; }
    bool UsesSeparateDeviceTextures() const { return m_SeparateDeviceTextures; }
    const dynamic_array<VREyeTextureSet>& GetDeviceSets() const { return m_DeviceSets; }
    const VREyeTextureSet& GetEngineSet() const { return m_EngineSet; }
    const VREyeTextureSet* GetCurrentDeviceSet() const { return m_CurrentDeviceSet; }

    /// The description cameras make their own eye-sized textures with.
    RenderTextureDescriptor GetEyeTextureDesc() const;
    /// The bytes `texture` needs at `scale` times the samples; 0 when the device refuses the size.
    uint64_t CheckMemory(const RenderTexture& texture, float scale) const;

    /// A device texture's surface (`surface`, of texture `textureID`) the device makes itself: kept
    /// in its set's native slot. False when no device set holds that texture; else its eye, its
    /// set and the set's layout.
    bool AssignNativeSurface(uint32_t textureID, const void* surface, int32_t& eye, int32_t& setIndex, int32_t& layout);
    /// The eye and set whose native slot holds `surface`; false for a surface it does not hold.
    bool FindNativeSurface(const void* surface, int32_t& eye, int32_t& setIndex) const;
    /// The slot that holds `surface` keeps it as one whose texture the graphics device made.
    void MarkNativeSurfaceRefused(const void* surface);
    /// True when the slot that holds `surface` holds it as one the graphics device made.
    bool IsNativeSurfaceRefused(const void* surface) const;
    /// Empties the native slot that holds `surface`, if one does.
    void ForgetNativeSurface(const void* surface);
    /// True while a device set holds a surface the device made or refused to make.
    bool HasNativeSurfaces() const;

    /// At the end of the frame: the engine set's images into this frame's device set, by region
    /// copies where layouts and sizes allow, else by scaled draws.
    void CopyToDeviceTextures();
    /// The device view: the eyes of this frame, source rects `left` and `right` (normalized),
    /// drawn into the window as the block's view mode and fit flag say (mode 4 through the lens
    /// distortion meshes).
    void DrawEyesToWindow(const VRDeviceCallbacks& block, const Rectf& left, const Rectf& right);
    VRDistortionRenderer& GetDistortionRenderer() { return m_Distortion; }

    /// Where a source rect of a `sourceSize` texture lands in a destination rect of a
    /// `destinationSize` target when their aspects differ (pixels; both stay centred): mode 1
    /// shrinks the destination, any other mode the source.
    static void FitRects(int32_t mode, Rectf& source, Rectf& destination);

private:
    /// Draws the `slice` (array textures) of `texture`'s source rect (pixels) into `destination`
    /// (the window when null) at the pixel rect `target`, flipped when the device stores images so.
    void DrawTexturedQuad(RenderTexture* texture, int32_t slice, const Rectf& source, RenderTexture* destination,
        const Rectf& target) const;
    bool CreateEyeTexture(VREyeTextureSet& set, int32_t eye, bool deviceSet, int32_t vrUsage, int32_t width,
        int32_t height, int32_t samples, bool sRGB, bool array, const char* name);
    bool CreateSet(int32_t layout, bool deviceSet, int32_t samples, int32_t index, VREyeTextureSet& set, bool sRGB);
    bool CreateAllSets(int32_t layout, bool deviceSet, int32_t samples);
    void ClearCreatedTextures();

    dynamic_array<VREyeTextureSet> m_DeviceSets;
    VREyeTextureSet m_EngineSet;
    VREyeTextureSet* m_CurrentSet = nullptr;
    VREyeTextureSet* m_CurrentDeviceSet = nullptr;
    int32_t m_RequestedLayout = 1;
    VREyeTextureRequest m_Request;
    float m_Scale = 1.0f;
    int32_t m_Samples = 1;
    bool m_SeparateDeviceTextures = false;
    bool m_LinearColorSpace = false;
    VRDistortionRenderer m_Distortion;
};
