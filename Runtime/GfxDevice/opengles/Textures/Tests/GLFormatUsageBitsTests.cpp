/*
 * Computes, for a described context, the word of sample, render and load/store bits that each
 * graphics format gets, and checks it by format range. UsageCase holds the description: context
 * level, clamping, compute support, extensions, renderer and vendor flags. Its Run turns that into
 * capabilities and a scripted extension list and writes the words into the case's own array. The
 * pointer it returns is therefore good only while the case lives, and a second Run changes what an
 * earlier pointer shows. The last test stores the words into the capabilities instead and expects
 * the same table.
 */
#include "Runtime/GfxDevice/opengles/Textures/GLFormatUsageBits.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/ScriptedExtensions.h"

namespace
{
constexpr uint32_t kSR = kGLFormatSample | kGLFormatRender;
// Run puts this bit into shaderCaps when a case asks for compute; without it no format gets
// load/store.
constexpr uint32_t kCompute = 0x4000;

struct UsageCase
{
    int level = 12;
    bool clamped = false;
    bool compute = false;
    std::set<std::string> extensions;
    const char* renderer = "llvmpipe";
    bool amd = false;
    bool adreno = false;

    // Not cleared between runs, so a case that runs twice relies on the computation writing each
    // word anew.
    uint32_t words[kGraphicsFormatCount] = {};

    const uint32_t* Run()
    {
        GpuCapabilities caps;
        caps.shaderCaps = compute ? kCompute : 0;
        caps.rendererString = renderer;
        caps.gles.isAMD = amd;
        caps.gles.isAdreno = adreno;
        ScriptedExtensions list(extensions);
        ComputeGLFormatUsageBits(caps, level, clamped, list.Query(), words);
        return words;
    }
};

TEST(GLFormatUsageBits, ACoreContextWithoutExtensionsKeepsItsLevelsFormats)
{
    UsageCase c;
    c.compute = true;
    const uint32_t* w = c.Run();
    EXPECT_EQ(0u, w[kFormatNone]);
    // The ranges follow the order of the format enum, so a format inserted between the two ends is
    // tested as well. The mask leaves out load/store, which only some of these formats have.
    for (int format = kFormatR8_UNorm; format <= kFormatR8G8B8A8_UNorm; ++format)
        EXPECT_EQ(kSR, w[format] & kSR) << format;
    for (int format = kFormatR8_UInt; format <= kFormatR8G8B8A8_SInt; ++format)
        EXPECT_EQ(kSR, w[format] & kSR) << format;
    // Compared without a mask: compressed formats can be sampled but have neither render nor
    // load/store.
    for (int format = kFormatRGBA_DXT1_SRGB; format <= kFormatRGBA_BC7_UNorm; ++format)
        EXPECT_EQ(kGLFormatSample, w[format]) << format;
    for (int format = kFormatRGB_ETC_UNorm; format <= kFormatRG_EAC_SNorm; ++format)
        EXPECT_EQ(kGLFormatSample, w[format]) << format;
    for (int format = kFormatRGB_PVRTC_2Bpp_SRGB; format <= kFormatRGBA_ATC_UNorm; ++format)
        EXPECT_EQ(0u, w[format]) << format;
    for (int format = kFormatRGBA_ASTC4X4_SRGB; format <= kFormatRGBA_ASTC12X12_UNorm; ++format)
        EXPECT_EQ(0u, w[format]) << format;
    // Load/store only where the table adds it.
    EXPECT_EQ(kSR | kGLFormatLoadStore, w[kFormatR8G8B8A8_UNorm]);
    EXPECT_EQ(kSR | kGLFormatLoadStore, w[kFormatR8_UNorm]);
    EXPECT_EQ(kSR | kGLFormatLoadStore, w[kFormatR32_UInt]);
    EXPECT_EQ(kSR | kGLFormatLoadStore, w[kFormatR32G32B32A32_SFloat]);
    EXPECT_EQ(kSR, w[kFormatR8G8B8_UNorm]);
    EXPECT_EQ(kSR, w[kFormatR8G8B8_UInt]);
    EXPECT_EQ(0u, w[kFormatA2B10G10R10_SIntPack32]);
    EXPECT_EQ(kGLFormatRender, w[kFormatDefaultColor]);
    EXPECT_EQ(kGLFormatRender, w[kFormatDefaultShadowMap]);
}

// R8 has load/store in the core context of the test above but not at the ES 3.1 level, although
// compute is on in both; RGBA8 has it in both.
TEST(GLFormatUsageBits, LoadStoreFollowsComputeAndTheCoreOnlyRows)
{
    UsageCase es31;
    es31.level = 3;
    es31.compute = true;
    const uint32_t* w = es31.Run();
    EXPECT_EQ(0u, w[kFormatR8_UNorm] & kGLFormatLoadStore);
    EXPECT_EQ(kGLFormatLoadStore, w[kFormatR8G8B8A8_UNorm] & kGLFormatLoadStore);

    UsageCase noCompute;
    const uint32_t* n = noCompute.Run();
    for (int format = 0; format < kGraphicsFormatCount; ++format)
        EXPECT_EQ(0u, n[format] & kGLFormatLoadStore) << format;
}

TEST(GLFormatUsageBits, HalfFloatTargetsOnAnEarlyAdrenoNeedACoreContext)
{
    for (int level : {2, 12})
    {
        UsageCase c;
        c.level = level;
        c.adreno = true;
        c.renderer = "Adreno (TM) 330";
        c.extensions = {"GL_EXT_color_buffer_float"};
        const uint32_t* w = c.Run();
        // The extension makes half-float formats renderable, but this renderer loses the one- and
        // two-channel ones at level 2. At level 12 it keeps them, and the four-channel format is
        // renderable at both.
        const uint32_t expected = level == 12 ? kGLFormatRender : 0u;
        EXPECT_EQ(expected, w[kFormatR16_SFloat] & kGLFormatRender) << level;
        EXPECT_EQ(expected, w[kFormatR16G16_SFloat] & kGLFormatRender) << level;
        EXPECT_EQ(kGLFormatRender, w[kFormatR16G16B16A16_SFloat] & kGLFormatRender) << level;
    }
}

TEST(GLFormatUsageBits, ES2WithoutTextureRGHasNoRedFormats)
{
    UsageCase c;
    c.level = 1;
    const uint32_t* w = c.Run();
    EXPECT_EQ(0u, w[kFormatR8_UNorm]);
    EXPECT_EQ(0u, w[kFormatR8G8_UNorm]);
    EXPECT_EQ(kSR, w[kFormatR8G8B8A8_UNorm]);
    EXPECT_EQ(kGLFormatSample, w[kFormatA8_UNorm]); // alpha textures exist on ES 2.0 without swizzle
    EXPECT_EQ(0u, w[kFormatR8G8B8A8_SRGB]);
    EXPECT_EQ(0u, w[kFormatDefaultShadowMap]);

    // The same case runs again with two extensions added, so the changed words come from them
    // alone.
    c.extensions = {"GL_EXT_texture_rg", "GL_EXT_sRGB"};
    w = c.Run();
    EXPECT_EQ(kSR, w[kFormatR8_UNorm]);
    EXPECT_EQ(kSR, w[kFormatR8G8B8A8_SRGB]);
}

// Each row offers both extensions and varies only the level and the clamping. Clamped to level 8
// neither family is left, because the extensions no longer count; from level 9 BPTC belongs to the
// level itself and stays, while ASTC still needs its extension and goes.
TEST(GLFormatUsageBits, ClampingKeepsTheLevelsBlockFormatsOnly)
{
    struct Row
    {
        int level;
        bool clamped;
        uint32_t bptc;
        uint32_t astc;
    };
    const Row rows[] = {
        {8, true, 0, 0},                             // GL 4.1 clamped: BPTC is an extension there
        {8, false, kGLFormatSample, kGLFormatSample}, // unclamped the extensions count
        {9, true, kGLFormatSample, 0},               // GL 4.2 has BPTC itself
        {4, true, 0, kGLFormatSample},               // the extension pack still counts ASTC
        {3, true, 0, 0},
    };
    for (const Row& row : rows)
    {
        UsageCase c;
        c.level = row.level;
        c.clamped = row.clamped;
        c.extensions = {"GL_ARB_texture_compression_bptc", "GL_KHR_texture_compression_astc_ldr"};
        const uint32_t* w = c.Run();
        SCOPED_TRACE(testing::Message() << row.level << (row.clamped ? " clamped" : ""));
        for (int format = kFormatRGB_BC6H_UFloat; format <= kFormatRGBA_BC7_UNorm; ++format)
            EXPECT_EQ(row.bptc, w[format]) << format;
        for (int format = kFormatRGBA_ASTC4X4_SRGB; format <= kFormatRGBA_ASTC12X12_UNorm; ++format)
            EXPECT_EQ(row.astc, w[format]) << format;
    }
}

TEST(GLFormatUsageBits, AnAMDRendererSamplesNoETC2AtAnyLevel)
{
    for (int level : {1, 2, 12})
    {
        UsageCase c;
        c.level = level;
        c.amd = true;
        const uint32_t* w = c.Run();
        for (int format = kFormatRGB_ETC2_SRGB; format <= kFormatRG_EAC_SNorm; ++format)
            EXPECT_EQ(0u, w[format]) << level << " " << format;
        // ETC1 is otherwise sampled through ETC2, so it goes with it. Its own extension brings it
        // back, but only while the level is not clamped.
        EXPECT_EQ(0u, w[kFormatRGB_ETC_UNorm]) << level;

        c.extensions = {"GL_OES_compressed_ETC1_RGB8_texture"};
        EXPECT_EQ(kGLFormatSample, c.Run()[kFormatRGB_ETC_UNorm]) << level;
        c.clamped = true;
        EXPECT_EQ(0u, c.Run()[kFormatRGB_ETC_UNorm]) << level;
    }
}

TEST(GLFormatUsageBits, StoringReplacesTheWholeTable)
{
    GpuCapabilities caps;
    // All bits are set beforehand, so a word that the store skipped, or merged into instead of
    // replacing, would differ from the expected one.
    for (uint32_t& word : caps.formatCaps)
        word = 0xFFFFFFFFu;
    ScriptedExtensions none({});
    StoreGLFormatUsageBits(caps, 12, false, none.Query());
    UsageCase c;
    const uint32_t* expected = c.Run();
    for (int format = 0; format < kGraphicsFormatCount; ++format)
        EXPECT_EQ(expected[format], caps.formatCaps[format]) << format;
}
} // namespace
