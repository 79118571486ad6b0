/*
 * Turns the context level, the clamp option, the extensions and a few capability flags into one
 * usage word per graphics format. The work runs in two stages: every condition is first evaluated
 * into a set of named flags, then the table is cleared and each format's word is assembled by
 * OR-ing the bits those flags grant. A format that no statement writes keeps zero, meaning no
 * usage at all. The storing entry point builds the table on the stack and copies it into the
 * capabilities afterwards, so the capability flags read on the way must already be filled in.
 */
#include "Runtime/GfxDevice/opengles/Textures/GLFormatUsageBits.h"

#include <cstring>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLExtensionQuery.h"

namespace
{
// Equals 0xA (0x2 | 0x8); load/store is left out because it depends on compute support and is
// OR-ed in per format.
constexpr uint32_t kSampleRender = kGLFormatSample | kGLFormatRender;
constexpr uint32_t kComputeFeatureBit = 0x4000;

// Yields zero when the condition fails, so independent grants can be joined with | without
// branches.
uint32_t If(bool condition, uint32_t bits)
{
    return condition ? bits : 0u;
}

// The conditions every format word is made of, evaluated once.
struct UsageSymbols
{
    // At most one of core, es2 and es3 is set, since their level ranges do not overlap; aep is a
    // subset of es3.
    bool core, es2, es3, aep;
    // These hold ready-made usage bits rather than booleans, so they are OR-ed straight into a
    // word.
    uint32_t loadStore, loadStoreCore;
    bool srgb, rg, half, floats, packed, norm16, norm16Render, snormRender, rgb10a2, bgra;
    bool floatRender, float4Render, halfRender, half4Render, sharedExponentRender, packedFloatRender;
    bool s3tc, s3tcSRGB, rgtc, bptc, pvrtc, pvrtcSRGB, atc, astc, etc2, etc1;
};

UsageSymbols EvaluateSymbols(const GpuCapabilities& caps, int level, bool forceClamped, const GLExtensionQuery& ext)
{
    const GpuCapabilitiesGLES& gles = caps.gles;
    const bool unclamped = !forceClamped;
    // The zero initialisation matters: halfRender is not assigned when no branch of its chain
    // applies, and must then read as false.
    UsageSymbols s = {};
    s.core = level >= 5 && level <= 12;
    s.es2 = level == 1;
    s.es3 = level >= 2 && level <= 4;
    s.aep = level == 4;
    const bool compute = (caps.shaderCaps & kComputeFeatureBit) != 0;
    s.loadStore = If(compute, kGLFormatLoadStore);
    // ES image load/store covers far fewer formats than desktop GL, hence two masks. With compute
    // at level 3, loadStore is 0x4 and loadStoreCore is 0, so RGBA8 UNorm ends as 0xE but R8 UNorm
    // as 0xA.
    s.loadStoreCore = If(compute && s.core, kGLFormatLoadStore);

    s.srgb = s.core || s.es3 || (s.es2 && ext("GL_EXT_sRGB"));
    s.rg = !s.es2 || ext("GL_EXT_texture_rg");
    // Clamping removes half and float sampling from ES 2.0 alone; from level 2 up they are part of
    // the API and stay.
    s.half = !s.es2 || (unclamped && ext("GL_OES_texture_half_float"));
    s.floats = !s.es2 || (unclamped && ext("GL_OES_texture_float"));
    s.packed = !s.es2 || (unclamped && (ext("GL_APPLE_texture_packed_float") || ext("GL_NV_packed_float")));
    s.norm16 = !s.es3 || ext("GL_EXT_texture_norm16");
    s.norm16Render = s.core || ext("GL_EXT_texture_norm16");
    // Used for both the 8-bit and the 16-bit signed normalised families.
    s.snormRender = s.core || ext("GL_EXT_render_snorm");
    s.rgb10a2 = !s.es2 || ext("GL_EXT_texture_type_2_10_10_10_REV");
    s.bgra = gles.hasTextureSwizzle || s.core || ext("GL_APPLE_texture_format_BGRA8888") || ext("GL_EXT_texture_format_BGRA8888") ||
             ext("GL_IMG_texture_format_BGRA8888");

    // Core contexts and level 4 get float targets without an extension, and forceClamped does not
    // take them away.
    const bool fullFloatTargets = s.core || s.aep;
    const bool colorBufferFloat = ext("GL_EXT_color_buffer_float");
    const bool colorBufferHalf = ext("GL_EXT_color_buffer_half_float");
    s.floatRender = fullFloatTargets || (unclamped && colorBufferFloat);
    // Wider than floatRender: the WebGL extension grants the four-channel 32-bit target but not
    // the one- and two-channel ones.
    s.float4Render = fullFloatTargets || (unclamped && (colorBufferFloat || ext("WEBGL_color_buffer_float")));
    // Branch order decides the result. Level 4 leaves at the first test even when clamped, while a
    // clamped level 3 stops at false. The full float extension is tested before the half one, so
    // on a renderer matching the Adreno string the half extension is not consulted as a second
    // chance.
    if (fullFloatTargets)
        s.halfRender = true;
    else if (forceClamped)
        s.halfRender = false;
    else if (colorBufferFloat)
        s.halfRender = !(gles.isAdreno && caps.rendererString.find("Adreno (TM) 3") != core::string::npos);
    else if (colorBufferHalf)
        s.halfRender = level == 2 || level == 3 || (ext("GL_EXT_texture_rg") && ext("GL_OES_texture_half_float"));
    // Four-channel half targets need neither the red-green extension nor the Adreno exclusion that
    // halfRender applies.
    s.half4Render = fullFloatTargets || (unclamped && (colorBufferFloat || colorBufferHalf));
    // There is no shortcut for core here: even a desktop context needs the colour-buffer extension
    // to render to this format.
    s.sharedExponentRender =
        unclamped && (s.es3 || ext("GL_APPLE_texture_packed_float")) && ext("GL_APPLE_color_buffer_packed_float");
    if (fullFloatTargets)
        s.packedFloatRender = true;
    else if (forceClamped)
        s.packedFloatRender = false;
    else if (s.es2)
        s.packedFloatRender = ext("GL_APPLE_texture_packed_float")
                                  ? (ext("GL_APPLE_color_buffer_packed_float") || ext("GL_NV_packed_float"))
                                  : ext("GL_NV_packed_float");
    else
        s.packedFloatRender = colorBufferFloat || ext("GL_APPLE_color_buffer_packed_float");

    // Block families that a core context always has and a clamped ES context never has.
    const bool esUnclamped = !s.core && unclamped;
    s.s3tc = s.core || (esUnclamped && (ext("GL_EXT_texture_compression_s3tc") || ext("WEBGL_compressed_texture_s3tc") ||
                                        ext("WEBKIT_WEBGL_compressed_texture_s3tc")));
    s.s3tcSRGB = s.core || (esUnclamped && (ext("GL_EXT_sRGB") || ext("GL_NV_sRGB_formats") || gles.isIntel ||
                                            ext("WEBGL_compressed_texture_s3tc_srgb")));
    s.rgtc = s.core || (esUnclamped && (ext("GL_ARB_texture_compression_rgtc") || ext("GL_EXT_texture_compression_rgtc")));
    // Levels 5 to 8 are core but still need the extension, and lose it when clamped; levels 9 to
    // 12 have the formats regardless.
    s.bptc = (level >= 9 && level <= 12) || (unclamped && ext("GL_ARB_texture_compression_bptc"));
    s.pvrtc = unclamped && (ext("GL_IMG_texture_compression_pvrtc") || ext("WEBGL_compressed_texture_pvrtc"));
    s.pvrtcSRGB = unclamped && ext("GL_EXT_pvrtc_sRGB");
    s.atc = unclamped && (ext("GL_AMD_compressed_ATC_texture") || ext("GL_ATI_texture_compression_atitc") ||
                          ext("WEBGL_compressed_texture_atc"));
    // Level 4 keeps ASTC under clamping, yet one of the extension names must still be reported.
    s.astc = (unclamped || s.aep) && (ext("GL_KHR_texture_compression_astc_ldr") || ext("WEBGL_compressed_texture_astc_ldr"));
    // The AMD test comes first so that it overrides the level: ETC2 stays off there even on ES
    // 3.x.
    if (gles.isAMD)
        s.etc2 = false;
    else if ((level >= 10 && level <= 12) || s.es3)
        s.etc2 = true;
    else
        s.etc2 = unclamped && (ext("GL_ARB_ES3_compatibility") || ext("WEBGL_compressed_texture_es3"));
    // ETC2 decoders also read ETC1 data, so etc2 implies etc1. Where etc2 is off, an ETC1
    // extension can still grant it.
    s.etc1 = s.etc2 || (unclamped && (ext("GL_OES_compressed_ETC1_RGB8_texture") || ext("WEBGL_compressed_texture_etc1")));
    return s;
}

// Both ends are included, and the range relies on the enum order: a format inserted between first
// and last silently receives the same word. Words are overwritten, not merged.
void Set(uint32_t (&words)[kGraphicsFormatCount], int first, int last, uint32_t bits)
{
    for (int format = first; format <= last; ++format)
        words[format] = bits;
}
} // namespace

void ComputeGLFormatUsageBits(const GpuCapabilities& caps, int level, bool forceClamped, const GLExtensionQuery& ext,
                              uint32_t (&w)[kGraphicsFormatCount])
{
    const UsageSymbols s = EvaluateSymbols(caps, level, forceClamped, ext);
    const GpuCapabilitiesGLES& gles = caps.gles;
    const uint32_t sampleUnlessES2 = If(!s.es2, kGLFormatSample);
    const uint32_t bothUnlessES2 = If(!s.es2, kSampleRender);
    // w is a reference to an array, so sizeof covers the whole table and not a pointer.
    std::memset(w, 0, sizeof(w));

    w[kFormatR8_SRGB] = If(ext("GL_EXT_texture_sRGB_R8"), kGLFormatSample);
    w[kFormatR8G8_SRGB] = If(ext("GL_EXT_texture_sRGB_RG8"), kGLFormatSample);
    Set(w, kFormatR8G8B8_SRGB, kFormatR8G8B8A8_SRGB, If(s.srgb, kSampleRender));
    Set(w, kFormatR8_UNorm, kFormatR8G8_UNorm, If(s.rg, kSampleRender) | s.loadStoreCore);
    w[kFormatR8G8B8_UNorm] = kSampleRender;
    w[kFormatR8G8B8A8_UNorm] = kSampleRender | s.loadStore;
    // On ES 3.x these can be sampled but not rendered to until the snorm render extension appears.
    Set(w, kFormatR8_SNorm, kFormatR8G8_SNorm, sampleUnlessES2 | If(s.snormRender, kGLFormatRender) | s.loadStoreCore);
    w[kFormatR8G8B8_SNorm] = sampleUnlessES2 | If(s.core, kGLFormatRender);
    w[kFormatR8G8B8A8_SNorm] = sampleUnlessES2 | If(s.snormRender, kGLFormatRender) | s.loadStore;

    // 8- and 16-bit integer families: R and RG with core load/store, RGB without, RGBA with it anywhere.
    for (int first : {int(kFormatR8_UInt), int(kFormatR8_SInt), int(kFormatR16_UInt), int(kFormatR16_SInt)})
    {
        // The offsets assume each family is laid out as R, RG, RGB, RGBA in consecutive enum
        // values.
        Set(w, first, first + 1, bothUnlessES2 | s.loadStoreCore);
        w[first + 2] = bothUnlessES2;
        w[first + 3] = bothUnlessES2 | s.loadStore;
    }
    for (int first : {int(kFormatR16_UNorm), int(kFormatR16_SNorm)})
    {
        const bool render = first == kFormatR16_UNorm ? s.norm16Render : s.snormRender;
        const uint32_t word = If(s.norm16, kGLFormatSample) | If(render, kGLFormatRender);
        Set(w, first, first + 1, word | s.loadStoreCore);
        w[first + 2] = If(s.norm16, kGLFormatSample) | If(s.core, kGLFormatRender);
        // Unlike RGBA8, the 16-bit normalised RGBA formats get load/store on core only.
        w[first + 3] = word | s.loadStoreCore;
    }
    // 32-bit integer families: R loads and stores everywhere compute exists, RG only on core.
    for (int first : {int(kFormatR32_UInt), int(kFormatR32_SInt)})
    {
        w[first] = bothUnlessES2 | s.loadStore;
        w[first + 1] = bothUnlessES2 | s.loadStoreCore;
        w[first + 2] = bothUnlessES2;
        w[first + 3] = bothUnlessES2 | s.loadStore;
    }
    // One- and two-channel formats also need rg. On ES 2.0 with just the half-float texture
    // extension and no compute, R16 gets 0 while RGBA16 gets 0x2.
    Set(w, kFormatR16_SFloat, kFormatR16G16_SFloat, If(s.rg && s.half, kGLFormatSample) | If(s.halfRender, kGLFormatRender) | s.loadStoreCore);
    w[kFormatR16G16B16_SFloat] = If(s.half, kGLFormatSample) | If(s.core, kGLFormatRender);
    w[kFormatR16G16B16A16_SFloat] = If(s.half, kGLFormatSample) | If(s.half4Render, kGLFormatRender) | s.loadStore;
    w[kFormatR32_SFloat] = If(s.rg && s.floats, kGLFormatSample) | If(s.floatRender, kGLFormatRender) | s.loadStore;
    w[kFormatR32G32_SFloat] = If(s.rg && s.floats, kGLFormatSample) | If(s.floatRender, kGLFormatRender) | s.loadStoreCore;
    w[kFormatR32G32B32_SFloat] = If(s.floats, kGLFormatSample) | If(s.core, kGLFormatRender);
    w[kFormatR32G32B32A32_SFloat] = If(s.floats, kGLFormatSample) | If(s.float4Render, kGLFormatRender) | s.loadStore;

    Set(w, kFormatR5G6B5_UNormPack16, kFormatR4G4B4A4_UNormPack16, kSampleRender);
    Set(w, kFormatA2B10G10R10_UNormPack32, kFormatA2B10G10R10_UIntPack32, If(s.rgb10a2, kSampleRender) | s.loadStoreCore);
    w[kFormatE5B9G9R9_UFloatPack32] = If(s.packed, kGLFormatSample) | If(s.sharedExponentRender, kGLFormatRender);
    w[kFormatB10G11R11_UFloatPack32] = If(s.packed, kGLFormatSample) | If(s.packedFloatRender, kGLFormatRender) | s.loadStoreCore;
    // ES 2.0 has a native alpha format; other levels depend on swizzling.
    w[kFormatA8_UNorm] = If(s.es2 || gles.hasTextureSwizzle, kGLFormatSample);
    w[kFormatA16_UNorm] = If(s.norm16 && gles.hasTextureSwizzle, kGLFormatSample);
    // Swizzling acts when a texture is sampled and not when it is rendered to, so the BGR formats
    // get the sample bit alone.
    w[kFormatB8G8R8_SRGB] = If(gles.hasTextureSwizzle, kGLFormatSample);
    w[kFormatB8G8R8_UNorm] = If(gles.hasTextureSwizzle, kGLFormatSample);
    w[kFormatB8G8R8A8_SRGB] = If(s.bgra, kGLFormatSample);
    w[kFormatB8G8R8A8_UNorm] = If(s.bgra, kGLFormatSample);
    Set(w, kFormatB8G8R8_SNorm, kFormatB5G5R5A1_UNormPack16, sampleUnlessES2);
    Set(w, kFormatA2R10G10B10_UNormPack32, kFormatA2R10G10B10_UIntPack32, sampleUnlessES2);

    w[kFormatD16_UNorm] = kSampleRender;
    w[kFormatD24_UNorm] = If(gles.hasDepth24, kSampleRender);
    w[kFormatD24_UNorm_S8_UInt] = If(gles.hasPackedDepthStencil, kSampleRender);
    Set(w, kFormatD32_SFloat, kFormatS8_UInt, bothUnlessES2);

    // Steps in pairs: the sRGB variant must sit directly before its UNorm twin in the enum, since
    // each has its own condition.
    for (int format = kFormatRGBA_DXT1_SRGB; format <= kFormatRGBA_DXT5_UNorm; format += 2)
    {
        w[format] = If(s.s3tcSRGB, kGLFormatSample);
        w[format + 1] = If(s.s3tc, kGLFormatSample);
    }
    Set(w, kFormatR_BC4_UNorm, kFormatRG_BC5_SNorm, If(s.rgtc, kGLFormatSample));
    Set(w, kFormatRGB_BC6H_UFloat, kFormatRGBA_BC7_UNorm, If(s.bptc, kGLFormatSample));
    for (int format = kFormatRGB_PVRTC_2Bpp_SRGB; format <= kFormatRGBA_PVRTC_4Bpp_UNorm; format += 2)
    {
        w[format] = If(s.pvrtcSRGB, kGLFormatSample);
        w[format + 1] = If(s.pvrtc, kGLFormatSample);
    }
    Set(w, kFormatRGB_ATC_UNorm, kFormatRGBA_ATC_UNorm, If(s.atc, kGLFormatSample));
    w[kFormatRGB_ETC_UNorm] = If(s.etc1, kGLFormatSample);
    Set(w, kFormatRGB_ETC2_SRGB, kFormatRG_EAC_SNorm, If(s.etc2, kGLFormatSample));
    Set(w, kFormatRGBA_ASTC4X4_SRGB, kFormatRGBA_ASTC12X12_UNorm, If(s.astc, kGLFormatSample));

    // The default formats are render targets only; none of the four gets a sample bit.
    w[kFormatDefaultColor] = kGLFormatRender;
    w[kFormatDefaultHighRange] = kGLFormatRender;
    w[kFormatDefaultDepth] = If(caps.hasNativeDepthTexture, kGLFormatRender);
    w[kFormatDefaultShadowMap] = If(!s.es2, kGLFormatRender);
}

void StoreGLFormatUsageBits(GpuCapabilities& caps, int level, bool forceClamped, const GLExtensionQuery& hasExtension)
{
    uint32_t words[kGraphicsFormatCount];
    ComputeGLFormatUsageBits(caps, level, forceClamped, hasExtension, words);
    // formatCaps must have room for kGraphicsFormatCount 32-bit words, as the size is taken from
    // the local table.
    std::memcpy(caps.formatCaps, words, sizeof(words));
}
