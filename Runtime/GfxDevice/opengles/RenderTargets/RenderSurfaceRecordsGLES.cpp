// Record operations on render surfaces: window surfaces without storage, a second texture id for a
// surface's texture, records filled from a description and GL textures made known by a texture id.
#include <algorithm>
#include <atomic>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"

namespace
{
// Gives null when there is no device, so callers test only the returned surface.
RenderSurfaceGLES* AllocSurfaceOnCurrentDevice(bool isColor)
{
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    return device != nullptr ? AsSurfaceGLES(device->AllocRenderSurface(isColor)) : nullptr;
}

} // namespace

void AliasSurfaceTexture(RenderSurfaceGLES& surface, uint32_t sourceTextureID)
{
    // The new owner is counted ahead of the early returns below, so a copy without a source
    // texture, such as one held in renderbuffers, still holds its share. The add is atomic because
    // all copies of the record point at this one count.
    if (surface.refCount != nullptr)
        std::atomic_ref<uint32_t>(*surface.refCount).fetch_add(1);
    if (sourceTextureID == 0)
        return;
    // Only a created texture can be aliased: without a source record there is nothing to share.
    const TextureGLES* source = FindTextureGLES(sourceTextureID);
    if (source == nullptr)
        return;
    // Copied by value before the insertion below, so the source record is read while the pointer
    // from the lookup is fresh and not after the map has changed.
    const TextureGLES copy = *source;
    // A record the alias id already has takes the copy in place, so none is left unowned.
    TextureGLES* alias = FindTextureGLES(surface.m_TextureID);
    if (alias == nullptr)
        alias = InsertNewTextureGLES(surface.m_TextureID);
    // A surface whose own id equals the source id finds the source record itself, and then there
    // is nothing to write.
    if (alias != nullptr && alias != source)
        *alias = copy;
}

void InitBackBufferSurface(RenderSurfaceGLES& surface, bool isColor, const RenderSurfaceDescGLES& desc)
{
    surface.m_TextureID = 0;
    surface.m_VolumeDepth = 0;
    surface.m_LoadAction = 0;
    surface.m_StoreAction = 0;
    surface.m_Samples = 1;
    surface.m_Dimension = 2;
    surface.m_ColorSurface = isColor;
    surface.m_Width = desc.width;
    surface.m_Height = desc.height;
    surface.m_BackBuffer = desc.isBackBuffer;
    // Assigned rather than or-ed in: a reused record loses flags such as 0x04 and keeps only 0x40.
    surface.m_Flags = kSurfaceNoStorage;
    // A reused record keeps its count, since other copies may point at the same one.
    if (surface.refCount == nullptr)
        surface.refCount = NewSurfaceSharedCount();
}

RenderSurfaceGLES* AllocBackBufferSurface(bool isColor, const RenderSurfaceDescGLES& desc)
{
    RenderSurfaceGLES* surface = AllocSurfaceOnCurrentDevice(isColor);
    if (surface != nullptr)
        InitBackBufferSurface(*surface, isColor, desc);
    return surface;
}

uint32_t RegisterSurfaceTexture(const RenderSurfaceGLES* surface, uint32_t glName)
{
    uint32_t textureID = surface != nullptr ? surface->m_TextureID : 0;
    // A new id is taken only for a non-zero GL name; without a surface and with name 0 the
    // function returns 0 and uses no id up.
    if (textureID == 0 && glName != 0)
    {
        GfxDevice* device = GetGfxDeviceOrMainDevice();
        if (device != nullptr)
            textureID = device->CreateTextureID();
    }
    if (textureID == 0)
        return 0;
    // An id that already has a record has it overwritten below, so registering an id twice leaves
    // the last GL name in place.
    TextureGLES* record = FindTextureGLES(textureID);
    if (record == nullptr)
        record = InsertNewTextureGLES(textureID); // GL_TEXTURE_2D, no write yet
    if (record == nullptr)
        return 0;
    record->glName = glName;
    record->format = surface != nullptr ? GraphicsFormat(surface->format) : kFormatR8G8B8A8_UNorm;
    record->width = surface != nullptr ? uint32_t(surface->m_Width) : 1;
    record->height = surface != nullptr ? uint32_t(surface->m_Height) : 1;
    record->depth = 1;
    record->mipCount = 1;
    return textureID;
}

RenderSurfaceGLES* CreateSurfaceFromDescription(GLApiWrapper& gl, RenderSurfaceGLES* surface, int32_t colorFlag,
    int32_t dimension, uint32_t textureID, uint32_t renderbuffer, uint32_t format, uint32_t flags,
    const RenderSurfaceDescGLES& desc)
{
    const bool isColor = colorFlag == 1;
    RenderSurfaceGLES* target = surface != nullptr ? surface : AllocSurfaceOnCurrentDevice(isColor);
    if (target == nullptr)
        return nullptr;
    // The window case leaves before the texture id, renderbuffer and format arguments are read.
    if ((flags & kSurfaceNoStorage) != 0)
    {
        InitBackBufferSurface(*target, isColor, desc);
        return target;
    }
    target->m_TextureID = textureID;
    target->m_Width = desc.width;
    target->m_Height = desc.height;
    target->m_VolumeDepth = desc.depth;
    target->m_Samples = desc.samples;
    target->m_Flags = flags;
    target->m_Dimension = dimension;
    target->m_BackBuffer = desc.isBackBuffer;
    // Needs both flag 0x2000 and the device capability; if one is missing, the load and store
    // actions stay as they were.
    if ((flags & kRenderSurfaceMemoryless) != 0 && GetGpuCapabilities().supportsMemorylessRenderBuffers)
    {
        target->m_LoadAction = kSurfaceLoadDontCare;
        target->m_StoreAction = kSurfaceStoreDontCare;
    }
    if (target->refCount == nullptr)
        target->refCount = NewSurfaceSharedCount();
    // The device limit is raised to at least 1 because std::clamp needs its low bound not above
    // its high one. With a limit of 4, a request for 8 samples becomes 4 and one for 0 becomes 1.
    const int32_t maxSamples = std::max(GetGpuCapabilities().gles.maxSamples, 1);
    target->m_Samples = std::clamp(target->m_Samples, 1, maxSamples);
    // Set before the texture record is asked for, since GetSurfaceTextureRecord decides by
    // renderbuffer and texture id whether to make one.
    target->renderbuffer = renderbuffer;
    target->format = format;
    target->stencilRenderbuffer = 0;
    // The record describes the surface's size; a surface made here is described by its own.
    if (TextureGLES* record = GetSurfaceTextureRecord(gl, *target))
    {
        record->format = GraphicsFormat(format);
        record->depth = 1;
        record->mipCount = 1;
        record->width = uint32_t(target->m_Width);
        record->height = uint32_t(target->m_Height);
    }
    return target;
}

RenderSurfaceGLES* CreateSurfaceFromGLFormat(GLApiWrapper& gl, RenderSurfaceGLES* surface, int32_t colorFlag,
    int32_t dimension, uint32_t textureID, uint32_t renderbuffer, uint32_t glInternalFormat, uint32_t flags,
    const RenderSurfaceDescGLES& desc)
{
    return CreateSurfaceFromDescription(gl, surface, colorFlag, dimension, textureID, renderbuffer,
        uint32_t(GetGraphicsFormatFromGLInternalFormat(glInternalFormat)), flags, desc);
}
