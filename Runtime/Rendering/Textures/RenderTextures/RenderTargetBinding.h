#pragma once
// Binding render textures and the back buffer as the device's targets. Every binding creates
// missing render textures, resolves the multisampled textures that stop being targets, hands the
// device one RenderTargetSetup with the surfaces' one-shot load and store actions, sets the
// viewport and decides whether the projection is flipped. The current targets live in the device;
// the active render texture is derived from them through the surface registry. The entry points on
// RenderTexture itself (SetActive, SetActiveWithSlice, BindRenderTargets, GetActive) are declared
// there. Main thread.
#include <cstdint>

struct RenderSurface;
struct RenderTargetSetup;
class RenderTexture;

/// Caller's bind flags.
enum RenderTargetBindFlags : uint32_t
{
    /// No viewport is set.
    kBindKeepViewport = 0x1,
    /// Resolve previously bound multisampled textures even when they stay bound.
    kBindResolveKeptTargets = 0x2,
    /// Load action 2 (discard) for every colour target.
    kBindDiscardColor = 0x4,
    /// Load action 2 for the depth target.
    kBindDiscardDepth = 0x8,
    kBindDeviceFlag = 0x10,
    /// No resolve step.
    kBindNoResolve = 0x20,
};

/// A surface's pending actions apply to more than one binding.
constexpr uint32_t kRenderSurfaceStickyActions = 0x20;

/// BindRenderTargets with bind flags 0.
void BindRenderSurfaces(int32_t count, RenderSurface* const* colors, RenderSurface* depth,
    RenderTexture* const* textures, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice);
/// The resolve step, validation and the device call, the viewport and the projection flip.
void ApplyRenderTargetSetup(RenderTargetSetup& setup, RenderTexture* const* textures, uint32_t bindFlags);
/// Tells the device that contents need not be kept: colour (and resolved colour) and/or depth of
/// `texture`, or of the back buffer for null.
void DiscardSurfaces(RenderTexture* texture, bool color, bool depth);

/// The pixel size the viewport and the temporary pool's screen-relative sizes take while no
/// camera renders: the size set here when one is (tests), else the screen's.
void SetRenderTargetScreenSizeOverride(int32_t width, int32_t height);
void ClearRenderTargetScreenSizeOverride();
void GetRenderTargetScreenSize(int32_t& width, int32_t& height);
