/*
 * Turns render buffers passed by scripts into a render-target setup, refusing those that are stale
 * or do not fit together. The two outer calls copy the buffers, replace dead surface pointers with
 * null and check the copies. That order matters, since the checks read through the surface
 * pointers. The simple call then drains the actions stored on the surfaces, while the full call
 * uses its caller's. Both end in SetRenderTargetsWithActions, which tests memoryless surfaces,
 * looks up the owning textures and hands the setup to ApplyRenderTargetSetup.
 */
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
// Keeps the loops inside the fixed arrays of kMaxColorRenderTargets entries: with 8 slots, 12
// buffers become 8 and -1 becomes 0.
int32_t RTCheckBoundColorCount(int32_t colorCount)
{
    return std::clamp(colorCount, 0, int32_t(kMaxColorRenderTargets));
}

bool RTCheckIsMemorylessNeedingContents(const RenderSurface* surface, uint32_t loadAction, uint32_t storeAction)
{
    return surface != nullptr && (surface->m_Flags & kRenderSurfaceMemoryless) != 0 && (loadAction == 0 || storeAction == 0);
}

// Compares addresses and never reads through `surface`, so a pointer to freed memory may be
// passed. A null `surface` matches a texture that lacks one of the three, for example one without
// a resolved surface.
bool RTCheckIsSurfaceOf(const RenderTexture& texture, const RenderSurface* surface)
{
    return surface == texture.GetColorSurface() || surface == texture.GetResolvedColorSurface()
        || surface == texture.GetDepthSurface();
}

// Writes `out` on both outcomes, so a caller may ignore the result and rely on the pointer alone,
// as RTCheckLiveBuffers does.
bool RTCheckResolved(bool live, RenderSurface* surface, RenderSurface** out)
{
    if (out != nullptr)
        *out = live ? surface : nullptr;
    return live;
}

/// The buffers with every released one turned into a missing (null) surface, so the checks refuse
/// it as a bad buffer without reading it.
void RTCheckLiveBuffers(int32_t count, const RenderBuffer* colors, const RenderBuffer& depth, RenderBuffer* liveColors,
    RenderBuffer& liveDepth)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // The whole buffer is copied to keep its ID, which the binding later uses to find the
        // owning texture; only the surface is then overwritten.
        liveColors[i] = colors[i];
        ResolveLiveRenderBufferSurface(colors[i].instanceID, colors[i].surface, &liveColors[i].surface);
    }
    liveDepth = depth;
    ResolveLiveRenderBufferSurface(depth.instanceID, depth.surface, &liveDepth.surface);
}

bool RTCheckRefuse(const char* message)
{
    RaiseArgumentException(message);
    return false;
}
} // namespace

bool ResolveLiveRenderBufferSurface(int32_t instanceID, RenderSurface* surface, RenderSurface** out)
{
    if (instanceID == 0)
        return RTCheckResolved(true, surface, out);
    // Asking the ID's own texture also refuses an old pointer whose texture has since been
    // recreated with other surfaces.
    const auto* texture =
        static_cast<const RenderTexture*>(ResolveReferenceOfClass(instanceID, RenderTexture::GetClassTypeRecord()));
    return RTCheckResolved(texture != nullptr && RTCheckIsSurfaceOf(*texture, surface), surface, out);
}

bool ResolveLiveRenderBufferSurface(RenderSurface* surface, RenderSurface** out)
{
    // A missing surface counts as live and stays null; refusing it is left to
    // CheckSetRenderTargetBuffers.
    if (surface == nullptr)
        return RTCheckResolved(true, nullptr, out);
    // Without an ID the list has to be walked until a texture matches, so the cost grows with the
    // number of render textures.
    for (const RenderTexture* texture = RenderTexture::GetFirstInList(); texture != nullptr;
         texture = texture->GetNextInList())
        if (RTCheckIsSurfaceOf(*texture, surface))
            return RTCheckResolved(true, surface, out);
    // A surface that no texture owns can still belong to the screen or be bound right now; without
    // a device the answer stays false.
    bool live = false;
    if (GfxDevice* device = GetGfxDevice())
    {
        live = surface == device->GetBackBufferColorSurface() || surface == device->GetBackBufferDepthSurface()
            || surface == device->GetActiveRenderDepthSurface();
        for (int32_t i = 0, n = device->GetActiveRenderColorSurfaceCount(); i < n && !live; ++i)
            live = surface == device->GetActiveRenderColorSurface(i);
    }
    return RTCheckResolved(live, surface, out);
}

bool CheckSetRenderTargetBuffers(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer* depth)
{
    if (colorCount <= 0 || colors == nullptr)
        return RTCheckRefuse("Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.");
    // Buffers past the limit are not looked at, so a null in the ninth of nine is no reason to
    // refuse.
    const int32_t count = RTCheckBoundColorCount(colorCount);
    if (depth == nullptr || depth->surface == nullptr)
        return RTCheckRefuse("Graphics.SetRenderTarget called with bad depth RenderBuffer.");
    const bool depthFromScreen = depth->surface->m_BackBuffer;
    // A null first colour counts as not from the screen. With a texture's depth the two flags then
    // agree and the loop refuses it at index 0; with the screen's depth they differ and the null
    // test after the loop catches it. Both paths give the bad-colour message.
    const bool colorFromScreen = colors[0].surface != nullptr && colors[0].surface->m_BackBuffer;
    if (colorFromScreen == depthFromScreen)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const RenderSurface* surface = colors[i].surface;
            if (surface == nullptr)
                return RTCheckRefuse("Graphics.SetRenderTarget called with bad color RenderBuffer.");
            // The first colour already agrees with the depth, so comparing the others with it
            // keeps all on one side: texture, texture, screen fails at index 2.
            if (surface->m_BackBuffer != colorFromScreen)
                return RTCheckRefuse("Graphics.SetRenderTarget called with the color RenderBuffer array having both "
                                     "from-RT and from-Screen RenderBuffers.");
        }
        return true;
    }
    if (colors[0].surface == nullptr)
        return RTCheckRefuse("Graphics.SetRenderTarget called with bad color RenderBuffer.");
    if (colorFromScreen)
        return RTCheckRefuse(
            "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture");
    return RTCheckRefuse(
        "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture");
}

void ApplyPendingLoadStoreActions(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer& depth,
    int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice)
{
    const int32_t count = RTCheckBoundColorCount(colorCount);
    uint32_t loadActions[kMaxColorRenderTargets] = {};
    uint32_t storeActions[kMaxColorRenderTargets] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        if (RenderSurface* surface = colors[i].surface)
        {
            loadActions[i] = surface->m_LoadAction;
            storeActions[i] = surface->m_StoreAction;
            surface->m_LoadAction = 0;
            surface->m_StoreAction = 0;
        }
    }
    uint32_t depthLoad = 0;
    uint32_t depthStore = 0;
    if (RenderSurface* surface = depth.surface)
    {
        depthLoad = surface->m_LoadAction;
        depthStore = surface->m_StoreAction;
        surface->m_LoadAction = 0;
        surface->m_StoreAction = 0;
    }
    SetRenderTargetsWithActions(count, colors, depth, mipLevel, cubemapFace, depthSlice, loadActions, storeActions,
        depthLoad, depthStore);
}

void SetRenderTargetsWithActions(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer& depth,
    int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice, const uint32_t* colorLoadActions,
    const uint32_t* colorStoreActions, uint32_t depthLoadAction, uint32_t depthStoreAction)
{
    const int32_t count = RTCheckBoundColorCount(colorCount);
    // The colour and depth surfaces are all tested before anything is bound, so a refusal leaves
    // the current targets as they are.
    for (int32_t i = 0; i < count; ++i)
    {
        if (RTCheckIsMemorylessNeedingContents(colors[i].surface, colorLoadActions[i], colorStoreActions[i]))
        {
            ReportWarning(
                FormatString("Memoryless color RenderBuffer with index %d can't be used with load/store action.", i).c_str());
            return;
        }
    }
    if (RTCheckIsMemorylessNeedingContents(depth.surface, depthLoadAction, depthStoreAction))
    {
        ReportWarning("Memoryless depth RenderBuffer can't be used with load/store action.");
        return;
    }
    if (GetGfxDevice() == nullptr)
        return;
    RenderTexture* textures[kMaxColorRenderTargets] = {};
    RenderTargetSetup setup;
    for (int32_t i = 0; i < count; ++i)
    {
        // ID 0 leaves the slot null, meaning that no texture stands behind the surface.
        // ApplyRenderTargetSetup reads slot 0 for the viewport and the projection flip.
        if (colors[i].instanceID != 0)
            textures[i] = static_cast<RenderTexture*>(
                ResolveReferenceOfClass(colors[i].instanceID, RenderTexture::GetClassTypeRecord()));
        setup.color[i] = colors[i].surface;
        setup.colorLoadAction[i] = uint8_t(colorLoadActions[i]);
        setup.colorStoreAction[i] = uint8_t(colorStoreActions[i]);
    }
    setup.depth = depth.surface;
    setup.colorCount = count;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubemapFace;
    setup.depthSlice = depthSlice;
    setup.depthLoadAction = uint8_t(depthLoadAction);
    setup.depthStoreAction = uint8_t(depthStoreAction);
    // Bind flags of 0 let the viewport be chosen anew for these targets.
    ApplyRenderTargetSetup(setup, textures, 0);
}

void SetRenderTargetBuffersSimple(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer& depth,
    int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice)
{
    // The check is called for its exception: its first test is this same condition, so it refuses,
    // and returning here keeps a null array from being copied.
    if (colorCount <= 0 || colors == nullptr)
    {
        CheckSetRenderTargetBuffers(colorCount, colors, &depth);
        return;
    }
    const int32_t count = RTCheckBoundColorCount(colorCount);
    RenderBuffer liveColors[kMaxColorRenderTargets];
    RenderBuffer liveDepth;
    RTCheckLiveBuffers(count, colors, depth, liveColors, liveDepth);
    // Both the check and the binding get the copies, as the caller's originals may still hold
    // released pointers.
    if (CheckSetRenderTargetBuffers(count, liveColors, &liveDepth))
        ApplyPendingLoadStoreActions(count, liveColors, liveDepth, mipLevel, cubemapFace, depthSlice);
}

void SetRenderTargetBuffersFullSetup(int32_t colorCount, const RenderBuffer* colors, const RenderBuffer& depth,
    int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice, const uint32_t* colorLoadActions,
    const uint32_t* colorStoreActions, uint32_t depthLoadAction, uint32_t depthStoreAction)
{
    if (colorCount <= 0 || colors == nullptr)
    {
        CheckSetRenderTargetBuffers(colorCount, colors, &depth);
        return;
    }
    const int32_t count = RTCheckBoundColorCount(colorCount);
    RenderBuffer liveColors[kMaxColorRenderTargets];
    RenderBuffer liveDepth;
    RTCheckLiveBuffers(count, colors, depth, liveColors, liveDepth);
    // The caller's action arrays are indexed by colour slot up to the bounded count. Actions
    // pending on the surfaces are neither read nor reset on this path.
    if (CheckSetRenderTargetBuffers(count, liveColors, &liveDepth))
        SetRenderTargetsWithActions(count, liveColors, liveDepth, mipLevel, cubemapFace, depthSlice, colorLoadActions,
            colorStoreActions, depthLoadAction, depthStoreAction);
}
