// GL storage of render surfaces: texture or renderbuffers at creation, shared counts, deletion by
// the last owner.
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <algorithm>
#include <atomic>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h" // GetDeviceStateGLES
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/VREyeTextureServicesGLES.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
uint32_t* NewSharedCount()
{
    void* memory = AllocateMemory(sizeof(uint32_t), alignof(uint32_t), kMemGfxDevice);
    uint32_t* count = static_cast<uint32_t*>(memory);
    if (count != nullptr)
        *count = 1;
    return count;
}

bool IsDepthOrStencilFormat(uint32_t format)
{
    const uint32_t flags = GetGraphicsFormatDesc(GraphicsFormat(format)).flags;
    return (flags & (kFormatFlagDepth | kFormatFlagStencil)) != 0;
}

// Shared count, clamped samples and the texture record: the steps before storage.
TextureGLES* PrepareSurface(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t format)
{
    surface.format = uint32_t(std::max(format, 0));
    surface.refCount = NewSharedCount();
    const int32_t maxSamples = std::max(GetGpuCapabilities().gles.maxSamples, 1);
    surface.m_Samples = std::clamp(surface.m_Samples, 1, maxSamples);
    TextureGLES* record = FindTextureGLES(surface.m_TextureID);
    if (surface.m_TextureID != 0 && surface.renderbuffer == 0)
        record = GetOrCreateTextureGLES(gl, surface.m_TextureID, GetGLTextureTargetOfDimension(surface.m_Dimension));
    if (record != nullptr)
        record->format = GraphicsFormat(surface.format);
    return record;
}

} // namespace

bool CreateColorSurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t format)
{
    PrepareSurface(gl, surface, format);
    if (IsSurfaceWithoutStorage(&surface))
        return true;
    return CreateSurfaceStorageGLES(gl, surface);
}

bool CreateDepthSurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t format)
{
    PrepareSurface(gl, surface, format);
    if (IsSurfaceWithoutStorage(&surface))
        return true;
    const bool stored = CreateSurfaceStorageGLES(gl, surface);
    TextureGLES* record = FindTextureGLES(surface.m_TextureID);
    if (stored && record != nullptr && record->glName != 0 && (surface.m_Flags & kSurfaceShadowCompare) != 0 &&
        surface.m_Samples < 2)
    {
        gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return stored;
}

bool CreateSurfaceStorageGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    TextureGLES* record = FindTextureGLES(surface.m_TextureID);
    const GLFormatDesc& desc = gl.m_FormatTable->GetFormat(GraphicsFormat(surface.format));
    if (record != nullptr)
        record->glInternalFormat = desc.internalFormat;
    if (record != nullptr && record->glName != 0)
    {
        // A format with no GL equivalent makes no storage; the caller marks the surface.
        if (desc.internalFormat == 0 || record->target == 0)
            return false;
        bool provided = false;
        if ((surface.m_Flags & kSurfaceVREyeTexture) != 0)
        {
            // The VR device may put a texture of its own in place of the surface's.
            uint32_t name = record->glName;
            provided = ProvideVREyeTextureGLES(name, &surface, record);
            if (name != record->glName)
            {
                gl.DeleteTexture(record->glName);
                record->glName = name;
            }
        }
        gl.SetActiveTextureUnit(0);
        gl.BindTexture(record->glName, record->target);
        if (!provided)
        {
            const int32_t depth = surface.m_Dimension == 4 ? 6 : std::max(surface.m_VolumeDepth, 1);
            int32_t mipCount = 1;
            if ((surface.m_Flags & kSurfaceMipmapped) != 0)
                mipCount = CountMipLevels(surface.m_Width, surface.m_Height, surface.m_Dimension == 3 ? depth : 1);
            mipCount = gl.TextureStorage(record->glName, record->target, GraphicsFormat(surface.format), mipCount, surface.m_Samples,
                surface.m_Width, surface.m_Height, depth);
            record->width = uint32_t(surface.m_Width);
            record->height = uint32_t(surface.m_Height);
            record->depth = uint32_t(depth);
            record->mipCount = uint32_t(mipCount);
        }
        if (surface.m_Dimension == 2)
        {
            // Render textures sample bilinear and clamped until the texture's own settings come.
            gl.glTexParameteri(record->target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.glTexParameteri(record->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        return true;
    }
    // Format none is a target set's "no depth" (a render texture made without one): nothing to
    // store and nothing to complain about.
    if (surface.renderbuffer == 0 && surface.format == kFormatNone)
        return false;
    if (surface.renderbuffer == 0)
        surface.renderbuffer = gl.CreateRenderbuffer(surface.m_Samples, GraphicsFormat(surface.format), surface.m_Width, surface.m_Height);
    if (surface.renderbuffer == 0)
        return false;
    if (surface.stencilRenderbuffer == 0 && !caps.gles.noDepthCubemap && !caps.gles.hasPackedDepthStencil &&
        IsDepthOrStencilFormat(surface.format))
    {
        surface.stencilRenderbuffer =
            gl.CreateRenderbuffer(surface.m_Samples, kFormatS8_UInt, surface.m_Width, surface.m_Height);
    }
    return true;
}

void DestroySurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface)
{
    if (surface.refCount != nullptr)
    {
        std::atomic_ref<uint32_t> count(*surface.refCount);
        if (count.fetch_sub(1) > 1)
        {
            EraseTextureGLES(surface.m_TextureID);
            return;
        }
        FreeMemory(surface.refCount, kMemGfxDevice);
        surface.refCount = nullptr;
    }
    // An eye texture the VR device released itself only leaves the texture map.
    const bool releasedByVR = (surface.m_Flags & kSurfaceVREyeTexture) != 0 && ReleaseVREyeTextureGLES(&surface);
    if (surface.m_TextureID != 0 && releasedByVR)
        EraseTextureGLES(surface.m_TextureID);
    else if (surface.m_TextureID != 0)
    {
        // The device's deletion: its texture units forget the texture and its views go with it.
        DeleteTextureGLES(gl, GetDeviceStateGLES(gl), surface.m_TextureID);
    }
    if (surface.renderbuffer != 0)
        gl.DeleteRenderbuffer(surface.renderbuffer);
    if (surface.stencilRenderbuffer != 0)
        gl.DeleteRenderbuffer(surface.stencilRenderbuffer);
}

void AliasSurfaceTexture(RenderSurfaceGLES& surface, uint32_t sourceTextureID)
{
    if (surface.refCount != nullptr)
        std::atomic_ref<uint32_t>(*surface.refCount).fetch_add(1);
    if (sourceTextureID == 0)
        return;
    // Only a created texture can be aliased: without a source record there is nothing to share.
    const TextureGLES* source = FindTextureGLES(sourceTextureID);
    if (source == nullptr)
        return;
    const TextureGLES copy = *source;
    // A record the alias id already has takes the copy in place, so none is left unowned.
    TextureGLES* alias = FindTextureGLES(surface.m_TextureID);
    if (alias == nullptr)
        alias = InsertNewTextureGLES(surface.m_TextureID);
    if (alias != nullptr && alias != source)
        *alias = copy;
}

void InitBackBufferSurface(RenderSurfaceGLES& surface, bool isColor, int32_t width, int32_t height, bool isBackBuffer)
{
    surface.m_TextureID = 0;
    surface.m_VolumeDepth = 0;
    surface.m_LoadAction = 0;
    surface.m_StoreAction = 0;
    surface.m_Samples = 1;
    surface.m_Dimension = 2;
    surface.m_ColorSurface = isColor;
    surface.m_Width = width;
    surface.m_Height = height;
    surface.m_BackBuffer = isBackBuffer;
    surface.m_Flags = kSurfaceNoStorage;
    if (surface.refCount == nullptr)
        surface.refCount = NewSharedCount();
}
