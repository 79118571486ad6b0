// GL storage of render surfaces: texture or renderbuffers at creation, shared counts, deletion by
// the last owner.
#include "Runtime/GfxDevice/opengles/RenderTargets/RenderSurfaceGLES.h"

#include <algorithm>
#include <atomic>

#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h" // GetDeviceStateGLES
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/Context/VREyeTextureServicesGLES.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
bool IsDepthOrStencilFormat(uint32_t format)
{
    const uint32_t flags = GetGraphicsFormatDesc(GraphicsFormat(format)).flags;
    return (flags & (kFormatFlagDepth | kFormatFlagStencil)) != 0;
}
} // namespace

uint32_t* NewSurfaceSharedCount()
{
    void* memory = AllocateMemory(sizeof(uint32_t), alignof(uint32_t), kMemGfxDevice);
    uint32_t* count = static_cast<uint32_t*>(memory);
    if (count != nullptr)
        *count = 1;
    return count;
}

TextureGLES* GetSurfaceTextureRecord(GLApiWrapper& gl, RenderSurfaceGLES& surface)
{
    if (surface.m_TextureID != 0 && surface.renderbuffer == 0)
        return GetOrCreateTextureGLES(gl, surface.m_TextureID, GetGLTextureTargetOfDimension(surface.m_Dimension));
    return FindTextureGLES(surface.m_TextureID);
}

TextureGLES* PrepareSurfaceRecord(GLApiWrapper& gl, RenderSurfaceGLES& surface)
{
    // A fresh count: a record re-created after losing its share of another count owns only this one.
    surface.refCount = NewSurfaceSharedCount();
    const int32_t maxSamples = std::max(GetGpuCapabilities().gles.maxSamples, 1);
    surface.m_Samples = std::clamp(surface.m_Samples, 1, maxSamples);
    TextureGLES* record = GetSurfaceTextureRecord(gl, surface);
    if (record != nullptr)
        record->format = GraphicsFormat(surface.format);
    return record;
}

bool CreateColorSurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t format)
{
    surface.format = uint32_t(std::max(format, 0));
    PrepareSurfaceRecord(gl, surface);
    if (IsSurfaceWithoutStorage(&surface))
        return true;
    return CreateSurfaceStorageGLES(gl, surface);
}

bool CreateDepthSurfaceGLES(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t format)
{
    surface.format = uint32_t(std::max(format, 0));
    PrepareSurfaceRecord(gl, surface);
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
    return CreateSurfaceStorageWithSampling(gl, surface, 1);
}

bool CreateSurfaceStorageWithSampling(GLApiWrapper& gl, RenderSurfaceGLES& surface, int32_t srgbDecode)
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
        BindTextureOnUnitZeroGLES(gl, record->glName, record->target);
        if (!provided)
        {
            // A cube array holds six layer-faces per cube.
            const int32_t depth = surface.m_Dimension == 4 ? 6
                                  : surface.m_Dimension == 6 ? 6 * std::max(surface.m_VolumeDepth, 1)
                                                             : std::max(surface.m_VolumeDepth, 1);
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
            // Render textures sample bilinear and clamped until the texture's own settings come;
            // a depth surface's comparison is left as it is.
            GfxTextureSamplerSettings sampling;
            sampling.dimension = 2;
            sampling.filterMode = kTexFilterBilinear;
            sampling.wrapU = sampling.wrapV = sampling.wrapW = kTexWrapClamp;
            sampling.anisoLevel = 1;
            sampling.mipBias = 0.0f;
            sampling.hasMipmaps = 0;
            sampling.shadowSamplingMode = kShadowSamplingNone;
            gl.SetTextureSamplingState(record->target, sampling, srgbDecode);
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
