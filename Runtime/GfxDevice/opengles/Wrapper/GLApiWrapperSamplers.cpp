// Texture sampling state: the engine's filter, wrap, anisotropy, mip bias, shadow comparison and
// sRGB decode settings as texture parameters or sampler objects, and component swizzles.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <algorithm>

#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"

namespace
{
constexpr uint32_t kGLMirrorClampToEdge = 0x8743;
constexpr uint32_t kGLTextureMaxAnisotropy = 0x84FE;
constexpr uint32_t kGLTextureSRGBDecode = 0x8A48;

constexpr uint32_t kWrapModes[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, kGLMirrorClampToEdge};
// Magnification never involves mipmaps, so filter codes 1 and 2 both become GL_LINEAR.
constexpr uint32_t kMagFilters[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
// Code 1 filters linearly within the nearest level; code 2 also blends between two levels.
constexpr uint32_t kMinFiltersWithMips[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
// Trilinear filtering without mipmaps filters linearly within level 0.
constexpr uint32_t kMinFiltersWithoutMips[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
constexpr uint32_t kSwizzleSources[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
constexpr uint32_t kSRGBDecodeValues[2] = {0x8A4A /* GL_SKIP_DECODE_EXT */, 0x8A49 /* GL_DECODE_EXT */};

// Codes come from asset data: one outside its table is reported and read as code 0.
int32_t CheckedCode(int32_t code, int32_t count, const char* what)
{
    if (code >= 0 && code < count)
        return code;
    ReportGLOutOfTable(what, code);
    return 0;
}

uint32_t WrapMode(int32_t code)
{
    // The code is checked before the fallback, so what indexes the table is always 0 to 3. A code
    // of 7 is reported and becomes GL_REPEAT.
    code = CheckedCode(code, 4, "texture wrap mode");
    // Without mirror-clamp-to-edge, mirror once mirrors.
    if (code == 3 && !GetGpuCapabilities().hasMirrorOnce)
        code = 2;
    return kWrapModes[code];
}
} // namespace

// The parameters go to whatever texture is bound to target on the active unit, so the caller has
// to bind the right one first.
void GLApiWrapper::SetTextureSamplingState(uint32_t target, const GfxTextureSamplerSettings& settings, int32_t srgbDecode)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(WrapMode(settings.wrapU)));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(WrapMode(settings.wrapV)));
    if (caps.supports3DTextures)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(WrapMode(settings.wrapW)));

    // Checked once and kept, because the same code indexes both the magnification and the
    // minification table.
    const int32_t filter = CheckedCode(settings.filterMode, 3, "texture filter mode");
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(kMagFilters[filter]));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
        GLint(settings.hasMipmaps != 0 ? kMinFiltersWithMips[filter] : kMinFiltersWithoutMips[filter]));

    // A level of 0 or less leaves the texture's present anisotropy alone. Higher ones are capped
    // at the device limit: 16 on a device with a maximum of 8 sends 8.
    if (caps.hasAnisoFilter && settings.anisoLevel > 0)
        glTexParameteri(target, kGLTextureMaxAnisotropy, std::min(settings.anisoLevel, caps.maxAnisotropy));
    if (caps.hasMipLevelBias)
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, settings.mipBias);
    // Core ES 2.0 has no depth comparison parameters. On the other levels, a mode that is neither
    // of the two below leaves the comparison state as it is.
    if (caps.gles.contextLevel != kGLContextLevelES20)
    {
        if (settings.shadowSamplingMode == kShadowSamplingRawDepth)
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (settings.shadowSamplingMode == kShadowSamplingCompareDepths)
        {
            // With this mode a lookup returns the result of comparing the reference with the
            // stored depth, passing when the reference is less or equal, instead of the depth
            // itself.
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    // Code 0 skips the sRGB decode and code 1 performs it; other codes are reported and skip it.
    if (caps.gles.hasSRGBDecode)
        glTexParameteri(target, kGLTextureSRGBDecode, GLint(kSRGBDecodeValues[CheckedCode(srgbDecode, 2, "sRGB decode code")]));
}

// Codes 0 to 3 read red, green, blue and alpha, 4 gives zero and 5 gives one. For example 0, 0, 0,
// 5 shows a red-only texture as opaque grey. As with the sampling state, the texture must already
// be bound to target.
void GLApiWrapper::SetTextureSwizzle(uint32_t target, int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GLint(kSwizzleSources[CheckedCode(red, 6, "swizzle source")]));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GLint(kSwizzleSources[CheckedCode(green, 6, "swizzle source")]));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GLint(kSwizzleSources[CheckedCode(blue, 6, "swizzle source")]));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GLint(kSwizzleSources[CheckedCode(alpha, 6, "swizzle source")]));
}

uint32_t GLApiWrapper::CreateSampler(int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(WrapMode(wrapU)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(WrapMode(wrapV)));
    if (caps.supports3DTextures)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(WrapMode(wrapW)));
    filter = CheckedCode(filter, 3, "texture filter mode");
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(kMagFilters[filter]));
    // A sampler is not tied to one texture and no mipmap setting is passed in, so the filters
    // without mipmaps are used.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(kMinFiltersWithoutMips[filter]));
    if (caps.hasAnisoFilter && anisotropy > 0)
        glSamplerParameteri(sampler, kGLTextureMaxAnisotropy, std::min(anisotropy, caps.maxAnisotropy));
    return sampler;
}

void GLApiWrapper::BindSampler(uint32_t unit, uint32_t sampler)
{
    // The unit indexes m_Samplers below, so one outside the array is reported and dropped before
    // it can touch the cache or GL.
    if (unit >= uint32_t(kGLTextureUnitCount))
    {
        ReportGLOutOfTable("texture unit", int32_t(unit));
        return;
    }
    if (m_CacheValid && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    glBindSampler(unit, sampler);
}

void GLApiWrapper::DeleteSampler(uint32_t& sampler)
{
    // The name is taken by reference and overwritten after deletion, so a second call with the
    // same variable returns here.
    if (!IsValidGLName(sampler))
        return;
    glDeleteSamplers(1, &sampler);
    sampler = kGLInvalidName;
}
