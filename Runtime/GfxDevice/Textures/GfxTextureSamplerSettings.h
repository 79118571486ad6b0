#pragma once
// The sampling description of one texture as SetTextureParams receives it (40 bytes, as the
// threaded device copies it). Devices translate it into their own sampler parameters.
#include <cstdint>

/// Filter modes: point, bilinear, trilinear.
enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

/// Wrap modes: repeat, clamp, mirror, mirror once.
enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

/// How a depth texture is sampled: compared against a reference, raw depth, or left as it was.
enum TextureShadowSamplingMode : int32_t
{
    kShadowSamplingCompareDepths = 0,
    kShadowSamplingRawDepth = 1,
    kShadowSamplingNone = 2,
};

struct GfxTextureSamplerSettings
{
    /// The texture dimension (2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array).
    int32_t dimension = 2;
    int32_t filterMode = kTexFilterBilinear;
    int32_t wrapU = kTexWrapRepeat;
    int32_t wrapV = kTexWrapRepeat;
    int32_t wrapW = kTexWrapRepeat;
    int32_t anisoLevel = 1;
    float mipBias = 0.0f;
    uint8_t hasMipmaps = 0;
    int32_t reserved = 0;
    int32_t shadowSamplingMode = kShadowSamplingNone;
};
static_assert(sizeof(GfxTextureSamplerSettings) == 40);
