/*
 * Makes colour and depth surfaces the device's current targets and keeps the viewport and
 * projection inversion in step with them. The SetActive variants create the texture if needed or
 * fall back to the back buffer, then go through BindRenderTargets, which fills gaps, takes pending
 * actions, limits the mip and translates the flags. ApplyRenderTargetSetup then works in a fixed
 * order: resolve multisampled textures being left, bind, choose the viewport, set the inversion.
 * The resolve has to come first because it asks the device what is bound now.
 */
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"

#include <algorithm>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCapabilities.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
// This flag alone decides whether the two sizes count, so an override of 0 by 0 is honoured too.
bool s_HasScreenSizeOverride = false;
int32_t s_ScreenSizeOverride[2] = {0, 0};

// Copies the surface's pending actions into the setup and spends them unless they are sticky.
void TakePendingActions(RenderSurface& surface, uint8_t& loadAction, uint8_t& storeAction, bool discardOnLoad)
{
    // A discard replaces only the load action; the pending store action still applies. Unless
    // sticky, both pending values are spent below, even a load action that was passed over here.
    loadAction = discardOnLoad ? uint8_t(kRenderLoadActionDontCare) : surface.m_LoadAction;
    storeAction = surface.m_StoreAction;
    if ((surface.m_Flags & kRenderSurfaceStickyActions) == 0)
        surface.m_LoadAction = surface.m_StoreAction = 0;
}

bool IsAmongColorTargets(const RenderTargetSetup& setup, const RenderSurface* surface)
{
    for (int32_t index = 0; index < setup.colorCount; ++index)
        if (setup.color[index] == surface)
            return true;
    return false;
}

// Resolves every multisampled texture that is bound now and leaves (or, with setup flag 0x8, stays).
void ResolvePreviousTargets(GfxDevice& device, const RenderTargetSetup& setup)
{
    const int32_t count = device.GetActiveRenderColorSurfaceCount();
    for (int32_t index = 0; index < count; ++index)
    {
        RenderSurface* active = device.GetActiveRenderColorSurface(index);
        // A target that stays bound can still be drawn into, so its resolve waits until it leaves.
        if (active != nullptr && IsAmongColorTargets(setup, active) && (setup.flags & 0x8) == 0)
            continue;
        // With no colour surface in the slot, the depth surface serves to find the owning texture
        // in the registry.
        if (active == nullptr)
            active = device.GetActiveRenderDepthSurface();
        RenderTexture* texture = FindRenderTextureForSurface(active);
        // Fewer than two samples leave nothing to resolve, and a resolve needs a second surface to
        // write into. Surfaces the registry does not know are skipped as well.
        if (texture == nullptr || texture->GetAntiAliasing() < 2 ||
            (texture->GetFlags() & kRTFlagWithoutResolveSurface) != 0 || texture->GetResolvedColorSurface() == nullptr)
            continue;
        device.ResolveColorSurface(texture->GetColorSurface(), texture->GetResolvedColorSurface());
    }
}

RectInt ChooseViewport(const RenderTargetSetup& setup, RenderTexture* const* textures)
{
    const RenderSurface* first = setup.color[0];
    // Each mip halves the size, but not below 1: 256 by 4 at mip 3 gives 32 by 1, since 4 >> 3 is
    // 0. A null surface gives 1 by 1.
    const int32_t width = std::max(1, (first != nullptr ? first->m_Width : 0) >> setup.mipLevel);
    const int32_t height = std::max(1, (first != nullptr ? first->m_Height : 0) >> setup.mipLevel);
    const TempRenderTexturePool* pool = GetTempRenderTexturePool();
    const bool xrActive = pool != nullptr && pool->activeVRUsage != 0;
    const bool backBuffer = first == nullptr || first->m_BackBuffer;
    // An ordinary render texture ends here with its whole mip as the viewport; the back buffer,
    // and textures under active XR, go on to ask the camera.
    if (!backBuffer && !xrActive)
        return RectInt {0, 0, width, height};
    RenderTexture* texture = textures != nullptr ? textures[0] : nullptr;
    // A camera in the middle of rendering draws into its own rect of the screen (or, under XR,
    // into its normalised rect of the eye texture).
    if (const RenderManager* manager = GetRenderManager())
    {
        const Camera* camera = static_cast<const Camera*>(manager->GetCurrentCamera());
        // Being current is not enough: a camera that is not rendering falls through to the full
        // screen or texture size.
        if (camera != nullptr && camera->IsRendering())
        {
            if (xrActive && texture != nullptr)
            {
                // The normalised rect is scaled by the mip's size: x 0.5 and width 0.5 on a
                // surface 2000 wide give x 1000 and width 1000.
                const Rectf rect = camera->GetNormalizedViewportRect(texture, true);
                return RectfToRectInt(Rectf(rect.x * width, rect.y * height, rect.width * width, rect.height * height));
            }
            return camera->GetPixelRectInt();
        }
    }
    // No camera renders yet: the screen's size, or under XR the texture's.
    if (xrActive && texture != nullptr)
        return RectInt {0, 0, texture->GetWidth(), texture->GetHeight()};
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    // Goes through the override, so a size set there also becomes this viewport.
    GetRenderTargetScreenSize(screenWidth, screenHeight);
    return RectInt {0, 0, screenWidth, screenHeight};
}

// One render texture as the only target, created first where it is not yet, or the back buffer
// where there is none or it cannot be created.
struct TextureOrBackBufferTarget
{
    // An array of one, because BindRenderTargets takes one texture per colour slot; the address of
    // `color` is passed as an array of one in the same way.
    RenderTexture* textures[1];
    RenderSurface* color;
    RenderSurface* depth;
};

TextureOrBackBufferTarget ResolveTextureOrBackBufferTarget(GfxDevice& device, RenderTexture* texture)
{
    TextureOrBackBufferTarget target;
    // Creation comes before the surfaces are read, since a texture not yet created has none to
    // give. The result, not the argument, decides below, so a failed creation picks the back
    // buffer's colour and depth together.
    target.textures[0] = RenderTexture::EnsureCreatedOrNull(texture);
    target.color = target.textures[0] != nullptr ? target.textures[0]->GetColorSurface() : device.GetBackBufferColorSurface();
    target.depth = target.textures[0] != nullptr ? target.textures[0]->GetDepthSurface() : device.GetBackBufferDepthSurface();
    return target;
}
} // namespace

void SetRenderTargetScreenSizeOverride(int32_t width, int32_t height)
{
    s_HasScreenSizeOverride = true;
    s_ScreenSizeOverride[0] = width;
    s_ScreenSizeOverride[1] = height;
}

void ClearRenderTargetScreenSizeOverride()
{
    // The old sizes stay stored but are ignored while the flag is false.
    s_HasScreenSizeOverride = false;
}

void GetRenderTargetScreenSize(int32_t& width, int32_t& height)
{
    if (s_HasScreenSizeOverride)
    {
        width = s_ScreenSizeOverride[0];
        height = s_ScreenSizeOverride[1];
        return;
    }
    const FrameScreenServices& screen = GetFrameScreenServices();
    width = screen.GetScreenWidth();
    height = screen.GetScreenHeight();
}

void RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice,
    uint32_t bindFlags)
{
    if (GetGfxDevice() == nullptr)
        return;
    TextureOrBackBufferTarget target = ResolveTextureOrBackBufferTarget(*GetGfxDevice(), texture);
    // The back buffer and textures without mips are bound at level 0, whatever the caller asked
    // for.
    const int32_t mip = target.textures[0] != nullptr && target.textures[0]->HasMipMap() ? mipLevel : 0;
    BindRenderTargets(1, &target.color, target.depth, target.textures, mip, cubemapFace, depthSlice, bindFlags);
}

void RenderTexture::SetActiveWithSlice(RenderTexture* texture, int32_t depthSlice)
{
    if (GetGfxDevice() == nullptr)
        return;
    TextureOrBackBufferTarget target = ResolveTextureOrBackBufferTarget(*GetGfxDevice(), texture);
    // Binds mip 0 with cube face -1 and no bind flags, so pending actions are used and the
    // viewport is chosen anew.
    BindRenderSurfaces(1, &target.color, target.depth, target.textures, 0, -1, depthSlice);
}

void RenderTexture::SetActiveForBlit(RenderTexture* texture, int32_t depthSlice, uint32_t bindFlags, int32_t cubeFace)
{
    if (GetGfxDevice() == nullptr)
        return;
    TextureOrBackBufferTarget target = ResolveTextureOrBackBufferTarget(*GetGfxDevice(), texture);
    const int32_t dimension = target.textures[0] != nullptr ? target.textures[0]->GetDimension() : kRTDimension2D;
    // These three dimensions keep the caller's slice. For others, and for the back buffer, which
    // counts as 2D here, it is forced to 0.
    if (dimension != kRTDimension2DArray && dimension != kRTDimension3D && dimension != kRTDimensionCubeArray)
        depthSlice = 0;
    BindRenderTargets(1, &target.color, target.depth, target.textures, 0, cubeFace, depthSlice, bindFlags);
}

void RenderTexture::PrepareAsTarget(RenderTexture* texture)
{
    GfxDevice* device = GetGfxDevice();
    // Unlike in the SetActive variants, a failed creation ends the call and does not fall back to
    // the back buffer.
    if (device == nullptr || (texture != nullptr && !EnsureCreated(texture)))
        return;
    RenderSurface* color = texture != nullptr ? texture->m_ColorSurface : device->GetBackBufferColorSurface();
    RenderSurface* depth = texture != nullptr ? texture->m_DepthSurface : device->GetBackBufferDepthSurface();
    // The back buffer's colour is exempt, so what was drawn to the screen is not discarded; its
    // depth is treated like that of a texture.
    if (color != nullptr && !color->m_BackBuffer)
        device->DiscardContents(color);
    if (depth != nullptr)
        device->DiscardContents(depth);
}

void RenderTexture::GrabCurrentTarget(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    Rectf region(0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight()));
    if (const RenderManager* manager = GetRenderManager())
    {
        // A current camera replaces the region whether or not it is rendering, so the grabbed size
        // can differ from the texture's.
        if (const Camera* camera = static_cast<const Camera*>(manager->GetCurrentCamera()))
            region = camera->GetCurrentTargetRect();
    }
    const RectInt pixels = RectfToRectInt(region);
    texture->GrabIntoTexture(pixels.x, pixels.y, pixels.width, pixels.height);
}

void RenderTexture::BindRenderTargets(int32_t count, RenderSurface* const* colors, RenderSurface* depth,
    RenderTexture* const* textures, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice, uint32_t bindFlags)
{
    if (GetGfxDevice() == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    RenderTargetSetup setup;
    // A count of 0 still fills one slot, because the mip limit and the viewport are taken from
    // `setup.color[0]`. A non-null `colors` must therefore hold at least one entry.
    setup.colorCount = std::clamp(count, 1, kMaxColorRenderTargets);
    for (int32_t index = 0; index < setup.colorCount; ++index)
    {
        // A missing array or a null entry means the back buffer's colour. The result may still be
        // null, hence the test before its actions are taken.
        RenderSurface* surface = colors != nullptr && colors[index] != nullptr ? colors[index]
                                                                               : device.GetBackBufferColorSurface();
        setup.color[index] = surface;
        if (surface != nullptr)
            TakePendingActions(*surface, setup.colorLoadAction[index], setup.colorStoreAction[index],
                (bindFlags & kBindDiscardColor) != 0);
    }
    setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
    if (setup.depth != nullptr)
        TakePendingActions(*setup.depth, setup.depthLoadAction, setup.depthStoreAction, (bindFlags & kBindDiscardDepth) != 0);

    const RenderSurface* first = setup.color[0];
    const int32_t mipCount =
        first == nullptr || first->m_BackBuffer ? 1 : CountMipLevels(first->m_Width, first->m_Height, 1);
    // The first colour surface sets the limit: a count of 9 turns mip 12 into 8, and the back
    // buffer allows only 0. The inner max keeps the upper bound from dropping below the lower one,
    // which std::clamp does not permit.
    setup.mipLevel = std::clamp(mipLevel, 0, std::max(mipCount - 1, 0));
    setup.cubeFace = cubemapFace;
    setup.depthSlice = depthSlice;
    setup.flags = 0;
    // The bind flags are translated one by one into the setup's own bits. kBindKeepViewport gets
    // no bit and is read from `bindFlags` in ApplyRenderTargetSetup.
    if ((bindFlags & kBindDiscardColor) != 0)
        setup.flags |= 0x1;
    if ((bindFlags & kBindDiscardDepth) != 0)
        setup.flags |= 0x2;
    if ((bindFlags & kBindResolveKeptTargets) != 0)
        setup.flags |= 0x8;
    if ((bindFlags & kBindDeviceFlag) != 0)
        setup.flags |= 0x10;
    if ((bindFlags & kBindNoResolve) != 0)
        setup.flags |= 0x20;
    ApplyRenderTargetSetup(setup, textures, bindFlags);
}

void BindRenderSurfaces(int32_t count, RenderSurface* const* colors, RenderSurface* depth,
    RenderTexture* const* textures, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice)
{
    RenderTexture::BindRenderTargets(count, colors, depth, textures, mipLevel, cubemapFace, depthSlice, 0);
}

void ApplyRenderTargetSetup(RenderTargetSetup& setup, RenderTexture* const* textures, uint32_t bindFlags)
{
    // The device is used without a null test, so callers make that test first, as
    // BindRenderTargets and SetRenderTargetsWithActions do.
    GfxDevice& device = *GetGfxDevice();
    // With 0x20 set, multisampled textures being left are not resolved here, so their resolved
    // surfaces do not receive the latest drawing from this call.
    if ((setup.flags & 0x20) == 0)
        ResolvePreviousTargets(device, setup);
    SetRenderTargetsValidate(device, setup);
    if ((bindFlags & kBindKeepViewport) == 0)
        device.SetViewport(ChooseViewport(setup, textures));
    const RenderSurface* first = setup.color[0];
    RenderTexture* texture = textures != nullptr ? textures[0] : nullptr;
    // Both devices draw clip-space y -1 into a target's first row. A device whose clip space is not
    // GL's (Vulkan) presents the back buffer's first row at the top of the window: whatever is
    // drawn there (a camera, a blit, a command buffer's quad) goes through the inverted projection.
    const bool backBuffer = first != nullptr && first->m_BackBuffer;
    // For a texture's surface three things must hold: the texture was passed in, it carries the
    // flip flag, and texture coordinates do not start at the bottom. A caller that passes no
    // textures gets no inversion there.
    const bool invert = backBuffer ? !GetGpuCapabilities().usesOpenGLClipSpace
                                   : first != nullptr && texture != nullptr &&
                                         (texture->GetFlags() & kRTFlagFlipProjectionInTexture) != 0 &&
                                         !GetRenderTextureCaps().textureCoordsStartAtBottom;
    // Set on each bind, false included, so an inversion left by the previous target does not carry
    // over.
    device.SetInvertProjectionMatrix(invert);
}

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    RenderSurface* surface = device->GetActiveRenderColorSurface(index);
    // The fallback to depth lets a target bound without a colour surface still be traced to its
    // texture.
    if (surface == nullptr)
        surface = device->GetActiveRenderDepthSurface();
    return FindRenderTextureForSurface(surface);
}

void DiscardSurfaces(RenderTexture* texture, bool color, bool depth)
{
    if (GetGfxDevice() == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    RenderSurface* colorSurface = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
    RenderSurface* resolved = texture != nullptr ? texture->GetResolvedColorSurface() : nullptr;
    RenderSurface* depthSurface = texture != nullptr ? texture->GetDepthSurface() : device.GetBackBufferDepthSurface();
    // The multisampled and the resolved colour go together, as either can hold the picture. Unlike
    // PrepareAsTarget, this discards the back buffer's colour too and does not create the texture
    // first.
    if (color && colorSurface != nullptr)
        device.DiscardContents(colorSurface);
    if (color && resolved != nullptr)
        device.DiscardContents(resolved);
    if (depth && depthSurface != nullptr)
        device.DiscardContents(depthSurface);
}
