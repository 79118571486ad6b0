/*
 * Builds the table that turns engine graphics formats, vertex formats, texture dimensions, object
 * kinds and framebuffer slots into GL enums, and compares its answers entry by entry. No GL
 * context is made: a test fills a capability struct by hand and gives it to the table with a
 * context level. The table takes the capabilities in when it is initialised, so a test that
 * changes one has to rebuild before it looks again. The last test goes the other way, from a GL
 * internal format to an engine format, through a free function that needs no table.
 */
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"

#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"

namespace
{
// ES and vendor extension enums, spelled out because the desktop core header included above does
// not define them.
constexpr uint32_t kGLETC1RGB8OES = 0x8D64;
constexpr uint32_t kGLDepth16NonlinearNV = 0x8E2C;
constexpr uint32_t kGLTextureExternalOES = 0x8D65;
constexpr uint32_t kGLSamplerExternalOES = 0x8D66;
// Not the same value as the core GL_HALF_FLOAT, so a test can tell which of the two the table
// chose.
constexpr uint32_t kGLHalfFloatOES = 0x8D61;

// Keeps the capabilities beside the table built from them, so that a test can change one flag and
// rebuild while the others stay as they were.
struct TableCase
{
    GpuCapabilities caps;
    GLFormatTable table;

    TableCase(int32_t level, bool storage, bool swizzle)
    {
        caps.gles.hasTextureStorage = storage;
        caps.gles.hasTextureSwizzle = swizzle;
        // Both depth capabilities start on; a test of the depth fallbacks has to clear them and
        // rebuild.
        caps.gles.hasDepth24 = true;
        caps.gles.hasPackedDepthStencil = true;
        table.Init(caps, level);
    }
    // Initialises the same object again, so the tests also rely on a second Init replacing the
    // entries of the first.
    void Rebuild(int32_t level) { table.Init(caps, level); }
};

// The checks are non-fatal, so one wrong entry reports each field that differs. A failure shows a
// line in this helper, not the caller's.
void ExpectFormat(const GLFormatDesc& desc, uint32_t internal, uint32_t format, uint32_t type, uint32_t flags)
{
    EXPECT_EQ(internal, desc.internalFormat);
    EXPECT_EQ(format, desc.format);
    EXPECT_EQ(type, desc.type);
    EXPECT_EQ(flags, desc.flags);
}

TEST(GLFormatTable, ACoreContextGetsTheSizedBaseline)
{
    TableCase c(12, true, true);
    ExpectFormat(c.table.GetFormat(kFormatR8G8B8A8_UNorm), GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kGLFormatImmutableStorage);
    ExpectFormat(c.table.GetFormat(kFormatR16G16_SInt), GL_RG16I, GL_RG_INTEGER, GL_SHORT, kGLFormatImmutableStorage);
    ExpectFormat(c.table.GetFormat(kFormatR16G16B16A16_SFloat), GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, kGLFormatImmutableStorage);
    ExpectFormat(c.table.GetFormat(kFormatB5G6R5_UNormPack16), GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kGLFormatImmutableStorage);
    // With swizzle the alpha-only format is stored in the red channel; the ES 2.0 test below,
    // without swizzle, gets GL_ALPHA for the same format.
    ExpectFormat(c.table.GetFormat(kFormatA8_UNorm), GL_R8, GL_RED, GL_UNSIGNED_BYTE, kGLFormatImmutableStorage);
    ExpectFormat(c.table.GetFormat(kFormatD24_UNorm_S8_UInt), GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 kGLFormatImmutableStorage);
    // Block-compressed formats carry 0 for format and type, because GL's compressed uploads are
    // described by the internal format alone.
    ExpectFormat(c.table.GetFormat(kFormatRGBA_DXT5_UNorm), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, kGLFormatImmutableStorage);
    // ETC1 data is valid ETC2 data, so a context with ETC2 takes it under the ETC2 enum; the ES
    // 2.0 test expects the ETC1 enum instead.
    ExpectFormat(c.table.GetFormat(kFormatRGB_ETC_UNorm), GL_COMPRESSED_RGB8_ETC2, 0, 0, kGLFormatImmutableStorage);
    ExpectFormat(c.table.GetFormat(kFormatRGBA_ASTC12X12_UNorm), GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, kGLFormatImmutableStorage);
    ExpectFormat(c.table.GetFormat(kFormatDefaultShadowMap), GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, kGLFormatImmutableStorage);
    // Formats without a GL equivalent keep only their flags.
    ExpectFormat(c.table.GetFormat(kFormatA2B10G10R10_SIntPack32), 0, 0, 0, kGLFormatImmutableStorage);
    ExpectFormat(c.table.GetFormat(kFormatVideo), 0, 0, 0, kGLFormatImmutableStorage);
}

TEST(GLFormatTable, ES2WithoutStorageTakesUnsizedSRGBFormats)
{
    TableCase c(1, false, false);
    // Without linear rendering only the internal format is sRGB and the pixel format stays
    // GL_RGBA; the flags are 0 because there is no immutable storage.
    ExpectFormat(c.table.GetFormat(kFormatR8G8B8A8_SRGB), GL_SRGB_ALPHA, GL_RGBA, GL_UNSIGNED_BYTE, 0);
    ExpectFormat(c.table.GetFormat(kFormatR8G8B8_SRGB), GL_SRGB, GL_RGB, GL_UNSIGNED_BYTE, 0);
    EXPECT_EQ(kGLHalfFloatOES, c.table.GetFormat(kFormatR16_SFloat).type);
    EXPECT_EQ(kGLETC1RGB8OES, c.table.GetFormat(kFormatRGB_ETC_UNorm).internalFormat);
    ExpectFormat(c.table.GetFormat(kFormatA8_UNorm), GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0);
    EXPECT_EQ(kGLHalfFloatOES, c.table.GetVertexFormat(1).type);

    // Linear rendering turns the pixel format to sRGB as well: GL_RGBA becomes GL_SRGB_ALPHA and
    // GL_RGB becomes GL_SRGB.
    c.caps.supportsLinearRendering = true;
    c.Rebuild(1);
    ExpectFormat(c.table.GetFormat(kFormatR8G8B8A8_SRGB), GL_SRGB_ALPHA, GL_SRGB_ALPHA, GL_UNSIGNED_BYTE, 0);
    ExpectFormat(c.table.GetFormat(kFormatB8G8R8_SRGB), GL_SRGB, GL_SRGB, GL_UNSIGNED_BYTE, 0);
    EXPECT_EQ(GLenum(GL_BGRA), c.table.GetFormat(kFormatB8G8R8A8_SRGB).format); // not an sRGB pixel format
}

// With swizzle the table answers plain RGBA enums for a BGRA format, which leaves the exchange of
// red and blue to the texture's swizzle. Without it the pixel format is GL_BGRA and the internal
// format depends on the level and on storage: immutable storage needs a sized format, hence
// GL_BGRA8_EXT in the second row and unsized GL_BGRA in the third.
TEST(GLFormatTable, BGRAFollowsSwizzleAndTheLevel)
{
    struct Row
    {
        int32_t level;
        bool storage;
        bool swizzle;
        uint32_t internal;
        uint32_t format;
    };
    const Row rows[] = {
        {12, true, false, GL_RGBA8, GL_BGRA},     // core without swizzle
        {2, true, false, GL_BGRA8_EXT, GL_BGRA},  // ES 3.0 with storage, no swizzle
        {1, false, false, GL_BGRA, GL_BGRA},
        {12, true, true, GL_RGBA8, GL_RGBA},
        {1, false, true, GL_RGBA, GL_RGBA},       // ES 2.0 swizzle without storage: unsized
    };
    for (const Row& row : rows)
    {
        // The rows share the two checks below, so the trace is what tells which row failed.
        SCOPED_TRACE(testing::Message() << row.level << " storage " << row.storage << " swizzle " << row.swizzle);
        TableCase c(row.level, row.storage, row.swizzle);
        EXPECT_EQ(row.internal, c.table.GetFormat(kFormatB8G8R8A8_UNorm).internalFormat);
        EXPECT_EQ(row.format, c.table.GetFormat(kFormatB8G8R8A8_UNorm).format);
    }
}

TEST(GLFormatTable, DepthFormatsFallToWhatTheContextHas)
{
    TableCase c(1, false, false);
    c.caps.gles.hasDepth24 = false;
    c.caps.gles.hasPackedDepthStencil = false;
    c.Rebuild(1);
    // With neither 24-bit depth nor packed depth-stencil, a depth-stencil request falls to 16-bit
    // depth and loses its stencil.
    ExpectFormat(c.table.GetFormat(kFormatD24_UNorm_S8_UInt), GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0);
    c.caps.gles.hasNVDepthNonlinear = true;
    c.Rebuild(1);
    // The nonlinear 16-bit format stands in for 24-bit depth only while the latter is missing.
    EXPECT_EQ(kGLDepth16NonlinearNV, c.table.GetFormat(kFormatD24_UNorm).internalFormat);
    c.caps.gles.hasDepth24 = true;
    c.Rebuild(1);
    // The nonlinear flag is still set here, so this also shows that real 24-bit depth wins over
    // it. Packed depth-stencil is still off, so the stencil part is dropped.
    ExpectFormat(c.table.GetFormat(kFormatD24_UNorm_S8_UInt), GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0);
}

// Each workaround takes the immutable storage flag from its own family and no further: EAC goes
// with ETC2, while BC4 does not count as DXT and ASTC is untouched.
TEST(GLFormatTable, StorageWorkaroundsClearOnlyTheirFamilies)
{
    TableCase c(2, true, true);
    c.caps.gles.noStorageForDXT = true;
    c.caps.gles.noStorageForETC2 = true;
    c.Rebuild(2);
    EXPECT_EQ(0u, c.table.GetFormat(kFormatRGBA_DXT1_SRGB).flags);
    EXPECT_EQ(0u, c.table.GetFormat(kFormatRG_EAC_SNorm).flags);
    EXPECT_EQ(kGLFormatImmutableStorage, c.table.GetFormat(kFormatR_BC4_UNorm).flags);
    EXPECT_EQ(kGLFormatImmutableStorage, c.table.GetFormat(kFormatRGBA_ASTC4X4_SRGB).flags);
}

TEST(GLFormatTable, TargetsAndSamplersMapToDimensions)
{
    TableCase c(12, true, true);
    EXPECT_EQ(2, c.table.GetTextureDimension(GL_TEXTURE_2D));
    EXPECT_EQ(7, c.table.GetTextureDimension(GL_TEXTURE_BUFFER));
    // An enum the table does not know answers -1 until it is registered below.
    EXPECT_EQ(-1, c.table.GetTextureDimension(kGLTextureExternalOES));
    EXPECT_EQ(4, c.table.GetSamplerDimension(GL_SAMPLER_CUBE_SHADOW));
    EXPECT_EQ(2, c.table.GetSamplerDimension(GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE));
    EXPECT_EQ(-1, c.table.GetSamplerDimension(GL_SAMPLER_2D_ARRAY_SHADOW));
    EXPECT_EQ(1, c.table.GetCandidateTargetCount(2));

    // Registration adds the target and its sampler type to dimension 2 behind the built-in
    // GL_TEXTURE_2D, which keeps index 0.
    EXPECT_TRUE(c.table.RegisterTextureTarget(2, kGLTextureExternalOES, kGLSamplerExternalOES));
    EXPECT_EQ(2, c.table.GetTextureDimension(kGLTextureExternalOES));
    EXPECT_EQ(2, c.table.GetSamplerDimension(kGLSamplerExternalOES));
    EXPECT_EQ(2, c.table.GetCandidateTargetCount(2));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), c.table.GetCandidateTarget(2, 0));
    EXPECT_EQ(kGLTextureExternalOES, c.table.GetCandidateTarget(2, 1));
    EXPECT_TRUE(c.table.RegisterTextureTarget(2, kGLTextureExternalOES, kGLSamplerExternalOES)); // known: no second entry
    EXPECT_EQ(2, c.table.GetCandidateTargetCount(2));
    // Known with another dimension.
    EXPECT_FALSE(c.table.RegisterTextureTarget(3, kGLTextureExternalOES, 0x1234));
    // Here the target is new but the sampler type already belongs to dimension 2, which is enough
    // to refuse the pair.
    EXPECT_FALSE(c.table.RegisterTextureTarget(3, 0x4321, GL_SAMPLER_2D));
    // Both enums occur only in refused calls, so the dimension, which is out of range, is what
    // gets this one refused.
    EXPECT_FALSE(c.table.RegisterTextureTarget(9, 0x4321, 0x1234));
}

TEST(GLFormatTable, VertexFormatsAndLabelsAndFramebufferTargets)
{
    TableCase c(12, true, true);
    EXPECT_EQ(GLenum(GL_HALF_FLOAT), c.table.GetVertexFormat(1).type);
    EXPECT_EQ(kGLVertexFormatNormalized, c.table.GetVertexFormat(3).flags);
    EXPECT_EQ(GLenum(GL_INT), c.table.GetVertexFormat(12).type);
    EXPECT_EQ(kGLVertexFormatInteger, c.table.GetVertexFormat(12).flags);
    // Without KHR_debug the label types are those of the EXT label extension, which has its own
    // enum for buffers; after the rebuild below the answer is GL_BUFFER.
    EXPECT_EQ(GLenum(GL_BUFFER_OBJECT_EXT), c.table.GetObjectLabelType(kGLObjectBuffer));
    EXPECT_EQ(GLenum(GL_SAMPLER), c.table.GetObjectLabelType(kGLObjectSampler));
    // Slot 0 is the draw target and slot 1 the read target; without separate targets the draw slot
    // answers the common GL_FRAMEBUFFER.
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER), c.table.GetFramebufferTarget(0));

    c.caps.gles.hasKHRDebug = true;
    c.caps.gles.hasSeparateDrawReadFramebuffers = true;
    c.Rebuild(12);
    EXPECT_EQ(GLenum(GL_BUFFER), c.table.GetObjectLabelType(kGLObjectBuffer));
    EXPECT_EQ(GLenum(GL_DRAW_FRAMEBUFFER), c.table.GetFramebufferTarget(0));
    EXPECT_EQ(GLenum(GL_READ_FRAMEBUFFER), c.table.GetFramebufferTarget(1));
}

TEST(GLFormatTable, ValuesFromOutsideTheTablesAreRefusedWithAMessage)
{
    TableCase c(12, true, true);
    // Has to exist before the lookups, whose messages are counted at the end.
    LogCapture capture;
    // The count is one past the last format, and the message checked below shows it as 146; adding
    // a format changes that text.
    ExpectFormat(c.table.GetFormat(GraphicsFormat(kGraphicsFormatCount)), 0, 0, 0, 0);
    ExpectFormat(c.table.GetFormat(GraphicsFormat(-1)), 0, 0, 0, 0);
    EXPECT_EQ(0u, c.table.GetVertexFormat(13).type);
    EXPECT_EQ(0u, c.table.GetVertexFormat(-2).type);
    EXPECT_EQ(0, c.table.GetCandidateTargetCount(8));
    // Dimension 2 is valid but has a single candidate here, so index 1 is already past the end.
    EXPECT_EQ(GLenum(GL_NONE), c.table.GetCandidateTarget(2, 1));
    EXPECT_EQ(GLenum(GL_NONE), c.table.GetFramebufferTarget(2));
    EXPECT_EQ(1u, capture.CountContaining("graphics format 146 is not in the table"));
    EXPECT_EQ(1u, capture.CountContaining("vertex format 13 is not in the table"));
    EXPECT_EQ(1u, capture.CountContaining("texture dimension 8 is not in the table"));
}

// This is no exact inverse of the table, since several formats share an enum: with swizzle both
// the RGBA and the BGRA 8-bit formats are stored as GL_RGBA8, which comes back as the RGBA one.
// Likewise an ETC1 texture is described as ETC2.
TEST(GLFormatTable, InternalFormatsDescribeForeignTextures)
{
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, GetGraphicsFormatFromGLInternalFormat(GL_RGBA8)); // not listed
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, GetGraphicsFormatFromGLInternalFormat(GL_SRGB));
    EXPECT_EQ(kFormatR8G8B8A8_SRGB, GetGraphicsFormatFromGLInternalFormat(GL_SRGB_ALPHA));
    EXPECT_EQ(kFormatRGB_ETC2_UNorm, GetGraphicsFormatFromGLInternalFormat(kGLETC1RGB8OES));
    EXPECT_EQ(kFormatRGBA_ETC2_SRGB, GetGraphicsFormatFromGLInternalFormat(GL_COMPRESSED_RGBA8_ETC2_EAC));
    EXPECT_EQ(kFormatRGBA_ETC2_UNorm, GetGraphicsFormatFromGLInternalFormat(GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2));
    EXPECT_EQ(kFormatD16_UNorm, GetGraphicsFormatFromGLInternalFormat(kGLDepth16NonlinearNV));
    EXPECT_EQ(kFormatRGBA_ASTC12X12_UNorm, GetGraphicsFormatFromGLInternalFormat(GL_COMPRESSED_RGBA_ASTC_12x12_KHR));
    EXPECT_EQ(kFormatRGBA_PVRTC_4Bpp_UNorm, GetGraphicsFormatFromGLInternalFormat(0x8C02));
}
} // namespace
