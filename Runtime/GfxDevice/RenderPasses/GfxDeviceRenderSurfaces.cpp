// The base bodies of the render-surface operations: the device-independent part of creating,
// destroying and copying surface records, the window's surfaces and the active-target queries.
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Colour and depth creation share this step, which fills only the device-independent fields. A
// null result means that the device gave no record, and both callers pass it on.
RenderSurface* CreateRenderSurfaceRecord(GfxDevice& device, bool isColor, TextureID texture, int32_t width,
    int32_t height, int32_t samples, int32_t volumeDepth, int32_t dimension, uint32_t flags)
{
    RenderSurface* surface = device.AllocRenderSurface(isColor);
    if (surface == nullptr)
        return nullptr;
    surface->m_TextureID = texture;
    surface->m_Width = width;
    surface->m_Height = height;
    surface->m_VolumeDepth = volumeDepth;
    surface->m_Samples = samples;
    surface->m_Flags = flags;
    surface->m_Dimension = dimension;
    surface->m_BackBuffer = false;
    // Both the request and the device's support are needed. Otherwise the actions stay as
    // allocated; the base AllocRenderSurface zeroes them, which reads as load and store.
    if ((flags & kRenderSurfaceMemoryless) != 0 && GetGpuCapabilities().supportsMemorylessRenderBuffers)
    {
        surface->m_LoadAction = kRenderLoadActionDontCare;
        surface->m_StoreAction = kRenderStoreActionDontCare;
    }
    return surface;
}
} // namespace

RenderSurface* GfxDevice::CreateRenderColorSurface(TextureID texture, int32_t width, int32_t height, int32_t samples,
    int32_t volumeDepth, int32_t dimension, int32_t colorFormat, uint32_t flags)
{
    RenderSurface* surface =
        CreateRenderSurfaceRecord(*this, true, texture, width, height, samples, volumeDepth, dimension, flags);
    // A platform failure does not give null: the caller still receives a record that it must
    // destroy, marked so that RenderPassSetupFromRenderTargets can recognise it.
    if (surface != nullptr && !CreateColorSurfacePlatform(surface, colorFormat))
        surface->m_Flags |= kRenderSurfaceCreationFailed;
    return surface;
}

RenderSurface* GfxDevice::CreateRenderDepthSurface(TextureID texture, int32_t width, int32_t height, int32_t samples,
    int32_t dimension, int32_t depthFormat, uint32_t flags)
{
    RenderSurface* surface = CreateRenderSurfaceRecord(*this, false, texture, width, height, samples, 1, dimension, flags);
    if (surface != nullptr && !CreateDepthSurfacePlatform(surface, depthFormat))
        surface->m_Flags |= kRenderSurfaceCreationFailed;
    return surface;
}

// Takes the caller's pointer by reference and nulls it once the record is freed. For a back-buffer
// record it returns early, leaving both the record and the pointer as they were.
void GfxDevice::DestroyRenderSurface(RenderSurface*& surface)
{
    if (surface == nullptr || surface->m_BackBuffer)
        return;
    // No render job may still draw into it.
    if (GfxDevice* threadDevice = GetGfxDevice())
        threadDevice->EndAsyncJobFrame();
    // The platform part goes first because it is handed the record, which the next call frees.
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

RenderSurface* GfxDevice::AllocRenderSurface(bool isColor)
{
    // The size comes from the device, so a record may be larger than RenderSurface, with platform
    // fields behind the shared ones. A size too small for the shared part, such as 0, yields null
    // instead of a block that the writes below would overrun.
    const size_t size = GetRenderSurfaceSize(isColor);
    if (size < sizeof(RenderSurface))
        return nullptr;
    void* memory = AllocateZeroedMemory(1, size, 16, static_cast<MemLabelIdentifier>(m_MemLabel));
    RenderSurface* surface = static_cast<RenderSurface*>(memory);
    surface->m_Samples = 1;
    surface->m_ColorSurface = isColor;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurface* surface)
{
    // The label must be the one AllocRenderSurface allocated with.
    if (surface != nullptr)
        FreeMemory(surface, static_cast<MemLabelIdentifier>(m_MemLabel));
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurface* destination, const RenderSurface* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // Copies the whole record, platform fields included, with the size chosen by the source's
    // kind. The destination must therefore be a record of the same kind, and its m_BackBuffer is
    // overwritten too.
    std::memcpy(static_cast<void*>(destination), source, GetRenderSurfaceSize(source->m_ColorSurface));
}

// Either output may be null, and the count is returned regardless. A non-null outColors needs room
// for every active colour surface, as no capacity is passed in.
int32_t GfxDevice::GetActiveRenderTargets(RenderSurface** outColors, RenderSurface** outDepth)
{
    const int32_t count = GetActiveRenderColorSurfaceCount();
    for (int32_t index = 0; outColors != nullptr && index < count; ++index)
        outColors[index] = GetActiveRenderColorSurface(index);
    if (outDepth != nullptr)
        *outDepth = GetActiveRenderDepthSurface();
    return count;
}

int32_t GfxDevice::GetCurrentTargetWidth()
{
    // Only colour slot 0 is asked, so with no surface there the width is 0 even if a depth surface
    // is bound.
    const RenderSurface* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->m_Width : 0;
}

int32_t GfxDevice::GetCurrentTargetHeight()
{
    const RenderSurface* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->m_Height : 0;
}

bool GfxDevice::IsRenderingToBackBuffer()
{
    const RenderSurface* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr && surface->m_BackBuffer;
}

RenderSurface* GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}

RenderSurface* GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurface* color, RenderSurface* depth)
{
    // The contents are copied into the existing record, so pointers handed out by
    // GetBackBufferColorSurface stay valid. A null argument leaves that surface unchanged.
    if (color != nullptr && m_BackBufferColor != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // The copy brought the source's flag along. Without setting it again, DestroyRenderSurface
        // could free the window's record.
        m_BackBufferColor->m_BackBuffer = true;
    }
    if (depth != nullptr && m_BackBufferDepth != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->m_BackBuffer = true;
    }
}

bool GfxDevice::CheckRenderTextureSize(int32_t width, int32_t height)
{
    const int32_t maxSize = GetGpuCapabilities().maxRenderTextureSize;
    // The limit itself is allowed: with a maximum of 4096, 4096 passes and 4097 fails.
    return width <= maxSize && height <= maxSize;
}
