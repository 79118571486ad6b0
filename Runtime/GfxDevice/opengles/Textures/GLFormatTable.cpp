/*
 * Builds the tables that turn engine formats, vertex formats, dimensions and object kinds into GL
 * enums for one context, and answers lookups on them. Init writes a baseline that ignores
 * capabilities, then edits it for what the context supports, so the second step depends on the
 * first. Sampler types and extra texture targets sit in arrays sorted by key, which
 * RegisterTextureTarget can extend through the insert helper Init also uses. Much of the code
 * pairs array positions with consecutive enum values, so the order of the constant arrays and of
 * the graphics format enum must stay in step.
 */
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"

#include <GL/glcorearb.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// OpenGL ES and vendor enums the core profile header does not carry.
constexpr uint32_t kGLHalfFloatOES = 0x8D61;
constexpr uint32_t kGLETC1RGB8OES = 0x8D64;
constexpr uint32_t kGLDepthComponent16NonlinearNV = 0x8E2C;
constexpr uint32_t kGLAlpha8 = 0x803C;
constexpr uint32_t kGLAlpha16 = 0x803E;
constexpr uint32_t kGLSRGBDXT1 = 0x8C4C;
constexpr uint32_t kGLSRGBAlphaDXT3 = 0x8C4E;
constexpr uint32_t kGLSRGBAlphaDXT5 = 0x8C4F;
// The order matches the graphics formats from kFormatRGB_PVRTC_2Bpp_SRGB on. FillBaseline writes
// the array in sequence and the reverse lookup adds the array index to that first format, so
// moving an entry changes both directions.
constexpr uint32_t kGLPVRTCFormats[8] = {
    0x8A54, // sRGB 2 bpp
    0x8C01, // RGB 2 bpp
    0x8A55, // sRGB 4 bpp
    0x8C00, // RGB 4 bpp
    0x8A56, // sRGB alpha 2 bpp
    0x8C03, // RGBA 2 bpp
    0x8A57, // sRGB alpha 4 bpp
    0x8C02, // RGBA 4 bpp
};
constexpr uint32_t kGLATCRGB = 0x8C92;
constexpr uint32_t kGLATCRGBA = 0x87EE;
// Pairs of sRGB and linear per block size, in graphics format order from kFormatRGBA_ASTC4X4_SRGB.
// Index 3, the linear 5x5 entry, therefore belongs to the third format after that one.
constexpr uint32_t kGLASTCFormats[12] = {
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR,   GL_COMPRESSED_RGBA_ASTC_4x4_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,   GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR,   GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR,   GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR,
    GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR,
};

// The position is the dimension minus kGLFirstTextureDimension: GL_TEXTURE_CUBE_MAP at index 2 is
// dimension 4. Lookups use this in both directions, so the order is fixed.
constexpr uint32_t kFixedTargets[] = {GL_TEXTURE_2D,       GL_TEXTURE_3D,             GL_TEXTURE_CUBE_MAP,
                                      GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER};

// The empty records have static storage, so lookups that return a reference can hand them out for
// values outside the tables.
constexpr GLFormatDesc kNoFormat = {};
constexpr GLVertexFormatDesc kNoVertexFormat = {};

// Guards the indexing of kFixedTargets and m_ExtraCandidates, which both have one slot for each
// dimension from 2 to 7.
bool IsKnownDimension(int32_t dimension)
{
    return dimension >= kGLFirstTextureDimension && dimension <= kGLLastTextureDimension;
}

// The core baseline of the four-member families (R, RG, RGB, RGBA).
void SetFamily(GLFormatDesc* formats, int first, const uint32_t (&internal)[4], const uint32_t (&pixel)[4], uint32_t type)
{
    // Needs the four formats of a family to be consecutive in the enum, ordered by component
    // count. With first = kFormatR8_UNorm, k = 2 writes the three-component format as GL_RGB8 with
    // GL_RGB.
    for (int k = 0; k < 4; ++k)
        formats[first + k] = {internal[k], pixel[k], type, 0};
}

// Writes the entries that can be stated without knowing the context. D16, D24 and D24S8 are left
// to ApplyCapabilities, which also replaces parts of what is written here, such as the A8 and BGRA
// entries.
void FillBaseline(GLFormatDesc* f)
{
    const uint32_t plain[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    // GL rejects an upload that pairs an integer internal format with a normalized or float pixel
    // format, so the UInt and SInt families take the _INTEGER variants.
    const uint32_t integer[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    f[kFormatR8_SRGB] = {GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE, 0};
    f[kFormatR8G8_SRGB] = {GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE, 0};
    f[kFormatR8G8B8_SRGB] = {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 0};
    f[kFormatR8G8B8A8_SRGB] = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    SetFamily(f, kFormatR8_UNorm, {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8}, plain, GL_UNSIGNED_BYTE);
    SetFamily(f, kFormatR8_SNorm, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, plain, GL_BYTE);
    SetFamily(f, kFormatR8_UInt, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, integer, GL_UNSIGNED_BYTE);
    SetFamily(f, kFormatR8_SInt, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, integer, GL_BYTE);
    SetFamily(f, kFormatR16_UNorm, {GL_R16, GL_RG16, GL_RGB16, GL_RGBA16}, plain, GL_UNSIGNED_SHORT);
    SetFamily(f, kFormatR16_SNorm, {GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM, GL_RGBA16_SNORM}, plain, GL_SHORT);
    SetFamily(f, kFormatR16_UInt, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, integer, GL_UNSIGNED_SHORT);
    SetFamily(f, kFormatR16_SInt, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, integer, GL_SHORT);
    SetFamily(f, kFormatR32_UInt, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, integer, GL_UNSIGNED_INT);
    SetFamily(f, kFormatR32_SInt, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, integer, GL_INT);
    SetFamily(f, kFormatR16_SFloat, {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F}, plain, GL_HALF_FLOAT);
    SetFamily(f, kFormatR32_SFloat, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}, plain, GL_FLOAT);
    // The second pass shifts all five formats by the enum distance from kFormatR5G6B5_UNormPack16
    // to kFormatB5G6R5_UNormPack16 and gives the entries found there the same GL values. The loop
    // therefore depends on the enum's spacing.
    for (int bgrOffset : {0, kFormatB5G6R5_UNormPack16 - kFormatR5G6B5_UNormPack16})
    {
        f[kFormatR5G6B5_UNormPack16 + bgrOffset] = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0};
        f[kFormatR5G5B5A1_UNormPack16 + bgrOffset] = {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0};
        f[kFormatR4G4B4A4_UNormPack16 + bgrOffset] = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0};
        f[kFormatA2B10G10R10_UNormPack32 + bgrOffset] = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0};
        f[kFormatA2B10G10R10_UIntPack32 + bgrOffset] = {GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0};
    }
    f[kFormatE5B9G9R9_UFloatPack32] = {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 0};
    f[kFormatB10G11R11_UFloatPack32] = {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 0};
    f[kFormatA8_UNorm] = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0};
    f[kFormatA16_UNorm] = {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 0};
    f[kFormatB8G8R8_SRGB] = {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 0};
    f[kFormatB8G8R8A8_SRGB] = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    f[kFormatB8G8R8_UNorm] = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0};
    f[kFormatB8G8R8A8_UNorm] = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    f[kFormatB8G8R8_SNorm] = {GL_RGB16_SNORM, GL_RGB, GL_BYTE, 0};
    f[kFormatB8G8R8A8_SNorm] = {GL_RGBA16_SNORM, GL_RGBA, GL_BYTE, 0};
    f[kFormatB8G8R8_UInt] = {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, 0};
    f[kFormatB8G8R8A8_UInt] = {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 0};
    f[kFormatB8G8R8_SInt] = {GL_RGB32I, GL_RGB_INTEGER, GL_BYTE, 0};
    f[kFormatB8G8R8A8_SInt] = {GL_RGBA32I, GL_RGBA_INTEGER, GL_BYTE, 0};
    f[kFormatA8R8G8B8_SRGB] = {GL_SRGB8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    f[kFormatA8R8G8B8_UNorm] = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    f[kFormatA32R32G32B32_SFloat] = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 0};
    f[kFormatD32_SFloat] = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0};
    f[kFormatD32_SFloat_S8_UInt] = {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0};
    f[kFormatS8_UInt] = {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0};

    // Listed in enum order from kFormatRGBA_DXT1_SRGB. The running index carries on into the PVRTC
    // loop, which starts 14 formats later, so adding or removing an entry here shifts the PVRTC
    // formats too. Format and type stay 0, because compressed uploads use neither.
    const uint32_t compressed[] = {
        kGLSRGBDXT1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, kGLSRGBAlphaDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kGLSRGBAlphaDXT5,
        GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RED_RGTC1, GL_COMPRESSED_RG_RGTC2,
        GL_COMPRESSED_SIGNED_RG_RGTC2, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT,
        GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, GL_COMPRESSED_RGBA_BPTC_UNORM};
    int format = kFormatRGBA_DXT1_SRGB;
    for (uint32_t internal : compressed)
        f[format++].internalFormat = internal;
    for (uint32_t internal : kGLPVRTCFormats)
        f[format++].internalFormat = internal;
    f[kFormatRGB_ATC_UNorm].internalFormat = kGLATCRGB;
    f[kFormatRGBA_ATC_UNorm].internalFormat = kGLATCRGBA;
    // Eleven entries in enum order from kFormatRGB_ETC_UNorm. GL_COMPRESSED_RGB8_ETC2 appears
    // twice because the ETC and ETC2 RGB formats share it here; ApplyCapabilities later swaps the
    // first one on level 1.
    const uint32_t etc[] = {GL_COMPRESSED_RGB8_ETC2,
                            GL_COMPRESSED_SRGB8_ETC2,
                            GL_COMPRESSED_RGB8_ETC2,
                            GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
                            GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
                            GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC,
                            GL_COMPRESSED_RGBA8_ETC2_EAC,
                            GL_COMPRESSED_R11_EAC,
                            GL_COMPRESSED_SIGNED_R11_EAC,
                            GL_COMPRESSED_RG11_EAC,
                            GL_COMPRESSED_SIGNED_RG11_EAC};
    format = kFormatRGB_ETC_UNorm;
    for (uint32_t internal : etc)
        f[format++].internalFormat = internal;
    format = kFormatRGBA_ASTC4X4_SRGB;
    for (uint32_t internal : kGLASTCFormats)
        f[format++].internalFormat = internal;
    // The default formats are valid table indices, so they get a filled record rather than
    // internal format 0, which would read as unsupported. The range includes both ends.
    for (int pseudo = kFormatDefaultColor; pseudo <= kFormatDefaultShadowMap; ++pseudo)
        f[pseudo] = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0};
}

// Edits the baseline in place. The flags are settled first because later steps copy them into
// records they replace as a whole.
void ApplyCapabilities(GLFormatDesc* f, const GpuCapabilities& caps, int32_t level)
{
    const GpuCapabilitiesGLES& gles = caps.gles;
    const bool storage = gles.hasTextureStorage;
    const bool swizzle = gles.hasTextureSwizzle;
    // Level 1 selects the ES 2.0 variants and levels 5 to 12 the core profile ones. Levels 2 to 4
    // are neither, so they take the paths where both values are false.
    const bool es2 = level == 1;
    const bool core = level >= 5 && level <= 12;

    // Every format gets the flag, even one without a GL equivalent, so internal format 0 is the
    // test for an unsupported format, not flags of 0. The exceptions below then clear it again.
    for (int format = 0; format < kGraphicsFormatCount; ++format)
        f[format].flags = storage ? kGLFormatImmutableStorage : 0;
    // Without swizzle A8 becomes the unsized GL_ALPHA further down, and glTexStorage accepts only
    // sized internal formats.
    if (!swizzle)
        f[kFormatA8_UNorm].flags = 0;
    // Covers the DXT1, DXT3 and DXT5 formats only; the BC4 to BC7 formats that follow them in the
    // table keep the flag.
    if (gles.noStorageForDXT)
        for (int format = kFormatRGBA_DXT1_SRGB; format <= kFormatRGBA_DXT5_UNorm; ++format)
            f[format].flags = 0;
    if (gles.noStorageForETC2)
        for (int format = kFormatRGB_ETC_UNorm; format <= kFormatRG_EAC_SNorm; ++format)
            f[format].flags = 0;

    // ES 2.0 without texture storage takes only the unsized sRGB formats.
    if (es2 && !storage)
    {
        f[kFormatR8G8B8_SRGB].internalFormat = GL_SRGB;
        f[kFormatB8G8R8_SRGB].internalFormat = GL_SRGB;
        f[kFormatA8R8G8B8_SRGB].internalFormat = GL_SRGB;
        f[kFormatR8G8B8A8_SRGB].internalFormat = GL_SRGB_ALPHA;
        f[kFormatB8G8R8A8_SRGB].internalFormat = GL_SRGB_ALPHA;
        // The pixel format is switched to the same sRGB enum as the internal format.
        // GetGLTexelByteSize knows these enums too, so GL_SRGB_ALPHA with unsigned bytes still
        // counts as 4 bytes per texel.
        if (caps.supportsLinearRendering)
        {
            f[kFormatR8G8B8_SRGB].format = GL_SRGB;
            f[kFormatB8G8R8_SRGB].format = GL_SRGB;
            f[kFormatR8G8B8A8_SRGB].format = GL_SRGB_ALPHA;
        }
    }

    // A swizzle can route red to alpha when sampling, so A8 can be stored as R8; otherwise it
    // needs the GL_ALPHA format. The assignment replaces the whole record, hence the flags decided
    // above are passed through.
    f[kFormatA8_UNorm] = swizzle ? GLFormatDesc{GL_R8, GL_RED, GL_UNSIGNED_BYTE, f[kFormatA8_UNorm].flags}
                                 : GLFormatDesc{GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, f[kFormatA8_UNorm].flags};

    // With swizzle the bytes are uploaded under the name RGBA, and exchanging red and blue is left
    // to sampling. Without it GL has to be told the real byte order through GL_BGRA.
    if (swizzle)
    {
        f[kFormatB8G8R8A8_SRGB].format = GL_RGBA;
        f[kFormatB8G8R8A8_UNorm].format = GL_RGBA;
        if (es2 && !storage)
            f[kFormatB8G8R8A8_UNorm].internalFormat = GL_RGBA;
    }
    else
    {
        f[kFormatB8G8R8A8_SRGB].format = GL_BGRA;
        f[kFormatB8G8R8A8_UNorm].format = GL_BGRA;
        // A core context stores BGRA data as GL_RGBA8. Other contexts need a BGRA internal format:
        // sized when glTexStorage is available, unsized otherwise. Level 2 with storage, for
        // example, gets GL_BGRA8_EXT, while level 7 gets GL_RGBA8 with or without storage.
        f[kFormatB8G8R8A8_UNorm].internalFormat = core ? GL_RGBA8 : storage ? GL_BGRA8_EXT : GL_BGRA;
    }

    // The ES 2.0 half float extension has its own enum value, different from GL_HALF_FLOAT. The
    // loop replaces the type in the four 16-bit float formats of the baseline.
    const uint32_t halfType = es2 ? kGLHalfFloatOES : GL_HALF_FLOAT;
    for (int format = kFormatR16_SFloat; format <= kFormatR16G16B16A16_SFloat; ++format)
        f[format].type = halfType;
    // ETC2 decoders also read ETC1 data, so ETC textures can use the ETC2 enum wherever the
    // context is above level 1.
    f[kFormatRGB_ETC_UNorm].internalFormat = es2 ? kGLETC1RGB8OES : GL_COMPRESSED_RGB8_ETC2;

    // The order matters, since each depth format falls back to the record written just before it.
    // With neither 24-bit depth nor packed depth-stencil, D24 copies D16 and D24S8 copies D24, so
    // all three end up as 16-bit depth with GL_UNSIGNED_SHORT, and the D24S8 record then has no
    // stencil. The flags of D16 are shared by all three.
    const uint32_t depth16 = gles.hasNVDepthNonlinear ? kGLDepthComponent16NonlinearNV : GL_DEPTH_COMPONENT16;
    const uint32_t flags87 = f[kFormatD16_UNorm].flags;
    f[kFormatD16_UNorm] = {depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, flags87};
    f[kFormatD24_UNorm] = gles.hasDepth24 ? GLFormatDesc{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, flags87}
                                          : f[kFormatD16_UNorm];
    f[kFormatD24_UNorm_S8_UInt] = gles.hasPackedDepthStencil
                                      ? GLFormatDesc{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, flags87}
                                      : f[kFormatD24_UNorm];
}
} // namespace

// Settles packed types first, as their size does not depend on the pixel format, then multiplies
// component size by component count. GL_RGB with GL_HALF_FLOAT gives 3 * 2 = 6, while GL_RGBA with
// GL_UNSIGNED_INT_2_10_10_10_REV gives 4. The zero type of a compressed format's record yields 0.
size_t GetGLTexelByteSize(uint32_t format, uint32_t type)
{
    // Packed types hold the whole texel.
    switch (type)
    {
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_5_5_5_1:
        case GL_UNSIGNED_SHORT_4_4_4_4: return 2;
        case GL_UNSIGNED_INT_2_10_10_10_REV:
        case GL_UNSIGNED_INT_10F_11F_11F_REV:
        case GL_UNSIGNED_INT_5_9_9_9_REV:
        case GL_UNSIGNED_INT_24_8: return 4;
        case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 8;
        default: break;
    }
    size_t component = 0;
    switch (type)
    {
        case GL_UNSIGNED_BYTE:
        case GL_BYTE: component = 1; break;
        case GL_UNSIGNED_SHORT:
        case GL_SHORT:
        case GL_HALF_FLOAT:
        case kGLHalfFloatOES: component = 2; break;
        case GL_UNSIGNED_INT:
        case GL_INT:
        case GL_FLOAT: component = 4; break;
        default: return 0;
    }
    // GL_DEPTH_STENCIL has no case because the types it is paired with in the table are packed and
    // have already returned.
    switch (format)
    {
        case GL_RED:
        case GL_RED_INTEGER:
        case GL_ALPHA:
        case GL_DEPTH_COMPONENT:
        case GL_STENCIL_INDEX: return component;
        case GL_RG:
        case GL_RG_INTEGER: return 2 * component;
        case GL_RGB:
        case GL_RGB_INTEGER:
        case GL_BGR:
        case GL_SRGB: return 3 * component;
        case GL_RGBA:
        case GL_RGBA_INTEGER:
        case GL_BGRA:
        case GL_SRGB_ALPHA: return 4 * component;
        default: return 0;
    }
}

// Only logs and returns; the caller picks the fallback value itself. The string is held in a local
// so that its characters outlive the logging call.
void ReportGLOutOfTable(const char* what, int32_t value)
{
    const core::string message = FormatString("GL format table: %s %d is not in the table; it is treated as unsupported", what, value);
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
}

GLFormatTable::GLFormatTable() = default;
GLFormatTable::~GLFormatTable() = default;

void GLFormatTable::Init(const GpuCapabilities& caps, int32_t level)
{
    // Entries that neither of the next two steps gives an internal format must read 0 there, which
    // marks the format as unsupported.
    for (GLFormatDesc& desc : m_Formats)
        desc = {};
    FillBaseline(m_Formats);
    ApplyCapabilities(m_Formats, caps, level);

    // Rows shorter than seven types are padded with zeros by the initializer, and the loop below
    // skips those; otherwise key 0 would be entered as a sampler type. The 2D row fills all seven
    // places, so another type there needs a larger array.
    const struct
    {
        int32_t dimension;
        uint32_t types[7];
    } samplerRows[] = {
        {2,
         {GL_SAMPLER_2D, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D_MULTISAMPLE, GL_INT_SAMPLER_2D, GL_INT_SAMPLER_2D_MULTISAMPLE,
          GL_UNSIGNED_INT_SAMPLER_2D, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE}},
        {3, {GL_SAMPLER_3D, GL_INT_SAMPLER_3D, GL_UNSIGNED_INT_SAMPLER_3D}},
        {4, {GL_SAMPLER_CUBE, GL_SAMPLER_CUBE_SHADOW, GL_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_CUBE}},
        {5, {GL_SAMPLER_2D_ARRAY}},
        {6, {GL_SAMPLER_CUBE_MAP_ARRAY}},
        {7, {GL_SAMPLER_BUFFER, GL_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_SAMPLER_BUFFER}},
    };
    m_SamplerTypes.clear();
    for (const auto& row : samplerRows)
        for (uint32_t type : row.types)
            if (type != 0)
                InsertDimension(m_SamplerTypes, type, row.dimension);

    const uint32_t halfType = level == 1 ? kGLHalfFloatOES : GL_HALF_FLOAT;
    // Indexed by the vertex format value. The same GL type can appear with different flags:
    // formats 2 and 7 are both GL_UNSIGNED_BYTE, but 2 is normalized and 7 stays an integer in the
    // shader. The two float types carry no flag.
    const GLVertexFormatDesc vertexFormats[kGLVertexFormatCount] = {
        {GL_FLOAT, 0},
        {halfType, 0},
        {GL_UNSIGNED_BYTE, kGLVertexFormatNormalized},
        {GL_UNSIGNED_BYTE, kGLVertexFormatNormalized},
        {GL_BYTE, kGLVertexFormatNormalized},
        {GL_UNSIGNED_SHORT, kGLVertexFormatNormalized},
        {GL_SHORT, kGLVertexFormatNormalized},
        {GL_UNSIGNED_BYTE, kGLVertexFormatInteger},
        {GL_BYTE, kGLVertexFormatInteger},
        {GL_UNSIGNED_SHORT, kGLVertexFormatInteger},
        {GL_SHORT, kGLVertexFormatInteger},
        {GL_UNSIGNED_INT, kGLVertexFormatInteger},
        {GL_INT, kGLVertexFormatInteger},
    };
    for (int i = 0; i < kGLVertexFormatCount; ++i)
        m_VertexFormats[i] = vertexFormats[i];

    // Follows the order of GLObjectType, which is the index used in GetObjectLabelType.
    const uint32_t khrLabels[kGLObjectTypeCount] = {GL_BUFFER,  GL_SHADER,  GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY,
                                                    GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    for (int i = 0; i < kGLObjectTypeCount; ++i)
        m_ObjectLabelTypes[i] = khrLabels[i];
    // The older debug label extension has its own enums for the first five object kinds; the
    // remaining ones use the same names in both extensions and keep the values set above. This
    // relies on those five kinds coming first in GLObjectType.
    if (!caps.gles.hasKHRDebug)
    {
        const uint32_t extLabels[5] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
                                       GL_QUERY_OBJECT_EXT};
        for (int i = 0; i < 5; ++i)
            m_ObjectLabelTypes[i] = extLabels[i];
    }

    const GLFramebufferTargets targets = GetGLFramebufferTargets(caps);
    m_FramebufferTargets[0] = targets.draw;
    m_FramebufferTargets[1] = targets.read;
}

const GLFormatDesc& GLFormatTable::GetFormat(GraphicsFormat format) const
{
    // The check comes before the indexing because the value may originate in asset data. The
    // caller gets a reference into this table or to the static empty record, so it has to test
    // internalFormat, not an address.
    if (!IsValidGraphicsFormat(format))
    {
        ReportGLOutOfTable("graphics format", format);
        return kNoFormat;
    }
    return m_Formats[format];
}

// Binary search for the first entry whose key is not below the wanted one; it needs ascending
// keys. With keys 10, 20, 30, a search for 25 ends at index 2, finds 30 there and answers unknown.
// A search for 40 ends at the array size, so the size test has to precede the read. An empty array
// also answers unknown.
int32_t GLFormatTable::FindDimension(const dynamic_array<TargetDimension>& map, uint32_t key)
{
    size_t low = 0, high = map.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (map[middle].key < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low < map.size() && map[low].key == key ? map[low].dimension : kGLUnknownTextureDimension;
}

// Keeps keys ascending and unique, as FindDimension requires, so callers may insert in any order.
// A key already present only has its dimension replaced.
void GLFormatTable::InsertDimension(dynamic_array<TargetDimension>& map, uint32_t key, int32_t dimension)
{
    size_t position = 0;
    while (position < map.size() && map[position].key < key)
        ++position;
    if (position < map.size() && map[position].key == key)
    {
        map[position].dimension = dimension;
        return;
    }
    // Grows the array by one slot and moves entries up starting from the end; going the other way
    // would copy one entry over all the later ones. Inserting 15 into 10, 20, 30 moves 30 to index
    // 3 and 20 to index 2, then writes index 1.
    map.push_back(TargetDimension{});
    for (size_t i = map.size() - 1; i > position; --i)
        map[i] = map[i - 1];
    map[position] = {key, dimension};
}

int32_t GLFormatTable::GetTextureDimension(uint32_t target) const
{
    // Fixed targets are tried first, and their position gives the dimension: GL_TEXTURE_3D at
    // index 1 answers 3. Other targets are known only once registered.
    for (int i = 0; i < int(sizeof(kFixedTargets) / sizeof(kFixedTargets[0])); ++i)
        if (kFixedTargets[i] == target)
            return kGLFirstTextureDimension + i;
    return FindDimension(m_ExtraTargets, target);
}

int32_t GLFormatTable::GetSamplerDimension(uint32_t samplerType) const
{
    return FindDimension(m_SamplerTypes, samplerType);
}

int32_t GLFormatTable::GetCandidateTargetCount(int32_t dimension) const
{
    if (!IsKnownDimension(dimension))
    {
        ReportGLOutOfTable("texture dimension", dimension);
        return 0;
    }
    // The fixed target counts as one candidate, so a known dimension never answers 0.
    return 1 + int32_t(m_ExtraCandidates[dimension - kGLFirstTextureDimension].size());
}

uint32_t GLFormatTable::GetCandidateTarget(int32_t dimension, int32_t index) const
{
    // The dimension is tested first, which keeps GetCandidateTargetCount from reporting the same
    // bad dimension a second time and keeps the array indices below in range.
    if (!IsKnownDimension(dimension) || index < 0 || index >= GetCandidateTargetCount(dimension))
    {
        ReportGLOutOfTable("texture target candidate of dimension", dimension);
        return GL_NONE;
    }
    if (index == 0)
        return kFixedTargets[dimension - kGLFirstTextureDimension];
    // Index 0 is the fixed target, so registered ones are shifted by one: index 1 reads the first
    // registered target.
    return m_ExtraCandidates[dimension - kGLFirstTextureDimension][size_t(index - 1)];
}

// Both conflict checks run before anything is inserted, so a refused call leaves the table
// unchanged. Registering GL_TEXTURE_2D_MULTISAMPLE for dimension 2 with GL_SAMPLER_2D_MULTISAMPLE
// finds the sampler type already known with dimension 2, adds just the target and raises the
// candidate count of that dimension to 2.
bool GLFormatTable::RegisterTextureTarget(int32_t dimension, uint32_t target, uint32_t samplerType)
{
    if (!IsKnownDimension(dimension))
        return false;
    const int32_t samplerDimension = FindDimension(m_SamplerTypes, samplerType);
    if (samplerDimension != kGLUnknownTextureDimension && samplerDimension != dimension)
        return false;
    const int32_t targetDimension = GetTextureDimension(target);
    if (targetDimension != kGLUnknownTextureDimension && targetDimension != dimension)
        return false;
    if (samplerDimension == kGLUnknownTextureDimension)
        InsertDimension(m_SamplerTypes, samplerType, dimension);
    // A known target, fixed or registered, is not appended again, so repeating a call succeeds
    // without duplicate candidates. A further sampler type for that target has already been
    // recorded above.
    if (targetDimension != kGLUnknownTextureDimension)
        return true;
    InsertDimension(m_ExtraTargets, target, dimension);
    m_ExtraCandidates[dimension - kGLFirstTextureDimension].push_back(target);
    return true;
}

const GLVertexFormatDesc& GLFormatTable::GetVertexFormat(int32_t vertexFormat) const
{
    if (vertexFormat < 0 || vertexFormat >= kGLVertexFormatCount)
    {
        ReportGLOutOfTable("vertex format", vertexFormat);
        return kNoVertexFormat;
    }
    return m_VertexFormats[vertexFormat];
}

uint32_t GLFormatTable::GetObjectLabelType(GLObjectType type) const
{
    // Also rejects kGLObjectTypeCount itself. Unlike the format lookups, this one answers GL_NONE
    // without logging.
    return type >= 0 && type < kGLObjectTypeCount ? m_ObjectLabelTypes[type] : GL_NONE;
}

uint32_t GLFormatTable::GetFramebufferTarget(int32_t index) const
{
    return index == 0 || index == 1 ? m_FramebufferTargets[index] : GL_NONE;
}

GLFramebufferTargets GetGLFramebufferTargets(const GpuCapabilities& caps)
{
    if (caps.gles.hasSeparateDrawReadFramebuffers)
        return {GL_DRAW_FRAMEBUFFER, GL_READ_FRAMEBUFFER};
    // Draw and read then share one binding point, so binding a framebuffer for reading also
    // replaces the one bound for drawing.
    return {GL_FRAMEBUFFER, GL_FRAMEBUFFER};
}

// Not an exact inverse of the table, since several graphics formats can share one internal format.
// With swizzle kFormatA8_UNorm is stored as GL_R8, which comes back as kFormatR8_UNorm. PVRTC and
// ASTC values have no case and are searched for in their arrays after the switch.
GraphicsFormat GetGraphicsFormatFromGLInternalFormat(uint32_t internalFormat)
{
    switch (internalFormat)
    {
        case GL_SRGB8: return kFormatR8G8B8_SRGB;
        case GL_SRGB_ALPHA:
        case GL_SRGB8_ALPHA8: return kFormatR8G8B8A8_SRGB;
        case GL_R8: return kFormatR8_UNorm;
        case GL_RG8: return kFormatR8G8_UNorm;
        case GL_RGB8: return kFormatR8G8B8_UNorm;
        case GL_R16: return kFormatR16_UNorm;
        case GL_RG16: return kFormatR16G16_UNorm;
        case GL_RGB16: return kFormatR16G16B16_UNorm;
        case GL_RGBA16: return kFormatR16G16B16A16_UNorm;
        case GL_R16F: return kFormatR16_SFloat;
        case GL_RG16F: return kFormatR16G16_SFloat;
        case GL_RGB16F: return kFormatR16G16B16_SFloat;
        case GL_RGBA16F: return kFormatR16G16B16A16_SFloat;
        case GL_R32F: return kFormatR32_SFloat;
        case GL_RG32F: return kFormatR32G32_SFloat;
        case GL_RGB32F: return kFormatR32G32B32_SFloat;
        case GL_RGBA32F: return kFormatR32G32B32A32_SFloat;
        case GL_RGB565: return kFormatR5G6B5_UNormPack16;
        case GL_RGB5_A1: return kFormatR5G5B5A1_UNormPack16;
        case GL_RGBA4: return kFormatR4G4B4A4_UNormPack16;
        case GL_RGB10_A2: return kFormatA2B10G10R10_UNormPack32;
        case GL_RGB9_E5: return kFormatE5B9G9R9_UFloatPack32;
        case GL_R11F_G11F_B10F: return kFormatB10G11R11_UFloatPack32;
        case GL_ALPHA:
        case kGLAlpha8: return kFormatA8_UNorm;
        case kGLAlpha16: return kFormatA16_UNorm;
        case GL_BGRA8_EXT: return kFormatB8G8R8A8_UNorm;
        case GL_DEPTH_COMPONENT16:
        case kGLDepthComponent16NonlinearNV: return kFormatD16_UNorm;
        case GL_DEPTH_COMPONENT24: return kFormatD24_UNorm;
        case GL_DEPTH24_STENCIL8: return kFormatD24_UNorm_S8_UInt;
        case kGLSRGBDXT1: return kFormatRGBA_DXT1_SRGB;
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return kFormatRGBA_DXT1_UNorm;
        case kGLSRGBAlphaDXT3: return kFormatRGBA_DXT3_SRGB;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return kFormatRGBA_DXT3_UNorm;
        case kGLSRGBAlphaDXT5: return kFormatRGBA_DXT5_SRGB;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return kFormatRGBA_DXT5_UNorm;
        case GL_COMPRESSED_RED_RGTC1: return kFormatR_BC4_UNorm;
        case GL_COMPRESSED_RG_RGTC2: return kFormatRG_BC5_UNorm;
        case GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT: return kFormatRGB_BC6H_UFloat;
        case GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT: return kFormatRGB_BC6H_SFloat;
        case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM: return kFormatRGBA_BC7_SRGB;
        case GL_COMPRESSED_RGBA_BPTC_UNORM: return kFormatRGBA_BC7_UNorm;
        case kGLATCRGB: return kFormatRGB_ATC_UNorm;
        case kGLATCRGBA: return kFormatRGBA_ATC_UNorm;
        case kGLETC1RGB8OES:
        case GL_COMPRESSED_RGB8_ETC2: return kFormatRGB_ETC2_UNorm;
        case GL_COMPRESSED_RGBA8_ETC2_EAC: return kFormatRGBA_ETC2_SRGB;
        case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: return kFormatRGBA_ETC2_UNorm;
        case GL_COMPRESSED_R11_EAC: return kFormatR_EAC_UNorm;
        case GL_COMPRESSED_SIGNED_R11_EAC: return kFormatR_EAC_SNorm;
        case GL_COMPRESSED_RG11_EAC: return kFormatRG_EAC_UNorm;
        case GL_COMPRESSED_SIGNED_RG11_EAC: return kFormatRG_EAC_SNorm;
        default: break;
    }
    // The array index is also the offset from the first PVRTC graphics format, so 0x8C02 at index
    // 7 answers the eighth of them. The ASTC loop works the same way.
    for (int i = 0; i < 8; ++i)
        if (kGLPVRTCFormats[i] == internalFormat)
            return GraphicsFormat(kFormatRGB_PVRTC_2Bpp_SRGB + i);
    for (int i = 0; i < 12; ++i)
        if (kGLASTCFormats[i] == internalFormat)
            return GraphicsFormat(kFormatRGBA_ASTC4X4_SRGB + i);
    // GL_RGBA8 has no case of its own and gets its answer here, together with unknown values, so a
    // caller cannot tell the two apart.
    return kFormatR8G8B8A8_UNorm;
}
