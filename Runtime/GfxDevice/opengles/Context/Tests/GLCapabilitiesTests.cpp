/*
 * Checks the capability query in two ways. The first tests run it on a real context and compare
 * the shared record with expectations worked out from the driver's own answers, so they hold on
 * different GPUs. The vendor tests replace GL's strings and integers with scripted ones and run
 * the same query, reaching GPU families the machine does not have. Both read the one process-wide
 * capabilities record, which the next query overwrites, so a result has to be checked before
 * querying again.
 */
#include "Runtime/GfxDevice/opengles/Context/GLCapabilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatUsageBits.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/FakeGLStrings.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// Bits of the capabilities' feature word as the tests expect them. Tessellation covers two bits,
// so code that sets or clears it must use the whole mask.
constexpr uint32_t kCapsFourTargets = 0x10, kCapsInstancing = 0x800, kCapsGeometry = 0x1000, kCapsCubeArrays = 0x2000, kCapsCompute = 0x4000,
                   kCapsRandomWrite = 0x8000, kCapsTessellation = 0x30000, kCapsEightTargets = 0x200000;

// What the capabilities must hold, worked out in the test from the driver's own answers.
struct DriverFacts
{
    std::string vendor, renderer, version;
    std::set<std::string> extensions;
    // GL leaves the output untouched when it rejects a query, so a limit the context does not know
    // stays 0.
    int32_t maxVertexAttribs = 0, colorAttachments = 0, storageBindings = 0, imageUnits = 0;
};

DriverFacts ReadCapsDriver(GLApiWrapper& api)
{
    // Needs a current context and loaded entry points, which is why the core tests call it after
    // Init; a null answer could not be made into a std::string.
    DriverFacts facts;
    facts.vendor = reinterpret_cast<const char*>(api.glGetString(GL_VENDOR));
    facts.renderer = reinterpret_cast<const char*>(api.glGetString(GL_RENDERER));
    facts.version = reinterpret_cast<const char*>(api.glGetString(GL_VERSION));
    GLint count = 0;
    api.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // Read name by name, because a core profile does not accept glGetString(GL_EXTENSIONS).
    for (GLint i = 0; i < count; ++i)
        facts.extensions.insert(reinterpret_cast<const char*>(api.glGetStringi(GL_EXTENSIONS, GLuint(i))));
    api.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &facts.maxVertexAttribs);
    api.glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &facts.colorAttachments);
    api.glGetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &facts.storageBindings);
    api.glGetIntegerv(GL_MAX_IMAGE_UNITS, &facts.imageUnits);
    return facts;
}

// A second reader beside the production one, so an error there is not repeated in the expected
// value. On a machine without the file both sides give 0.
int32_t ReadCapsHex(const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return 0;
    char line[64] = {};
    if (std::fgets(line, sizeof(line) - 1, file) == nullptr)
        line[0] = '\0';
    std::fclose(file);
    return int32_t(std::strtol(line, nullptr, 16));
}

uint32_t RenderTargetBits(int32_t attachments)
{
    // The count is brought into 1 to 8 before the bits are chosen: 16 attachments count as 8 and
    // give both bits, 6 give the four-target bit alone, and 0 counts as 1 and gives neither.
    const int32_t targets = attachments < 1 ? 1 : attachments > 8 ? 8 : attachments;
    return (targets >= 4 ? kCapsFourTargets : 0u) | (targets == 8 ? kCapsEightTargets : 0u);
}

// The checks every dump shares: identity strings, limits, PCI ids and the video memory.
void ExpectIdentity(const GpuCapabilities& caps, const DriverFacts& facts)
{
    EXPECT_EQ(facts.renderer, caps.rendererString.c_str());
    EXPECT_EQ(facts.vendor, caps.vendorString.c_str());
    EXPECT_EQ(facts.version, caps.versionNumberString.c_str());
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    const bool esString = facts.version.rfind("OpenGL ES ", 0) == 0;
    EXPECT_EQ(facts.version.rfind("OpenGL ", 0) == 0 ? facts.version : "OpenGL " + facts.version, caps.fixedVersionString.c_str());
    if (esString)
    {
        // "OpenGL ES 3.2 Mesa x.y": the driver's text follows the third word.
        const size_t third = facts.version.find(' ', std::string("OpenGL ES ").size());
        EXPECT_EQ(third == std::string::npos ? "n/a" : facts.version.substr(third + 1), caps.extraInfoString.c_str());
        // The offset 10 is the length of "OpenGL ES "; atoi then stops at the dot, so "3.2" gives
        // 3.
        EXPECT_EQ(std::atoi(facts.version.c_str() + 10), caps.gles.esMajorVersion);
    }
    else
    {
        EXPECT_STREQ("n/a", caps.extraInfoString.c_str());
        EXPECT_EQ(0, caps.gles.esMajorVersion);
    }
    // The record holds at most 15 attributes: a driver that reports 16 is expected to show 15.
    EXPECT_EQ(std::min(facts.maxVertexAttribs, 15), caps.gles.maxVertexAttribs);
    EXPECT_EQ(ReadCapsHex("/sys/class/drm/card0/device/vendor"), caps.vendorID);
    EXPECT_EQ(ReadCapsHex("/sys/class/drm/card0/device/device"), caps.rendererID);
    // With one of these extensions the driver may report a real amount that the test cannot
    // predict. Without them nothing is known, and the rule for an unknown amount gives exactly
    // 512.
    if (facts.extensions.count("GL_NVX_gpu_memory_info") == 0 && facts.extensions.count("GL_ATI_meminfo") == 0 &&
        facts.extensions.count("GLX_MESA_query_renderer") == 0)
    {
        EXPECT_EQ(512.0f, caps.videoMemoryMB);
    }
    EXPECT_TRUE(caps.uvStartsAtBottom);
    EXPECT_EQ(4, caps.maxVSyncCount);
    EXPECT_EQ(134u, caps.defaultStreamChannels);
}

std::vector<int32_t> ProgramTypes(const GpuCapabilities& caps)
{
    // Copies just the counted entries, since GetGLGpuProgramTypes leaves the array beyond its
    // count unwritten.
    return std::vector<int32_t>(caps.supportedGpuProgramTypes, caps.supportedGpuProgramTypes + caps.supportedGpuProgramTypeCount);
}

class GLCoreCapabilitiesTest : public GLContextTest
{
protected:
    // The tests call Init themselves, so that the console capture and the command-line switch are
    // in place before the capability query runs.
    bool InitializesWrapper() const override { return false; }
};

TEST_F(GLCoreCapabilitiesTest, ACore45ContextReportsItsLevelAndItsDriver)
{
    ConsoleCapture console;
    m_Api.Init(nullptr, kGLContextLevelCore45);
    InstallDebugCallback(m_Api);
    const GpuCapabilities& caps = GetGpuCapabilities();
    const DriverFacts facts = ReadCapsDriver(m_Api);

    EXPECT_EQ(kGLContextLevelCore45, caps.gles.contextLevel);
    ExpectIdentity(caps, facts);
    // Level 12's base mask already holds compute; random-write follows the image units.
    uint32_t expected = GetGLContextLevelInfo(kGLContextLevelCore45).featureBits | kCapsCompute | RenderTargetBits(facts.colorAttachments) |
                        kCapsGeometry | kCapsTessellation | kCapsCubeArrays | kCapsInstancing;
    // The usable count is the smaller of the storage bindings, capped at 24, and the image units.
    // With 16 bindings and 8 units it is 8 and the bit is set; with 0 units the bit is cleared
    // even though the level's own mask 0x23FFFF contains it.
    expected = std::min(std::min(facts.storageBindings, 24), facts.imageUnits) >= 1 ? expected | kCapsRandomWrite : expected & ~kCapsRandomWrite;
    EXPECT_EQ(expected, caps.shaderCaps);
    // Level 12 passes each threshold: 6 from level 5, 7 from level 8 and 8 from level 10.
    EXPECT_EQ((std::vector<int32_t>{6, 7, 8}), ProgramTypes(caps));
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_TRUE(caps.gles.hasTextureStorage);
    EXPECT_TRUE(caps.gles.hasDirectStateAccess);
    // Dispatch limits: at least what every compute context guarantees.
    for (const uint32_t groups : caps.maxComputeWorkGroupCount)
        EXPECT_GE(groups, 65535u);

    // The identity lines, then the extension list, which starts with a blank before each name.
    const std::string text = console.Text();
    const size_t renderer = text.find("Renderer: " + facts.renderer + "\n");
    const size_t vendor = text.find("Vendor:   " + facts.vendor + "\n");
    const size_t version = text.find("Version:  " + facts.version + "\n");
    const size_t gles = text.find("GLES:     0\n");
    // A missing vendor or version line is caught by the comparisons, because npos is the largest
    // value and cannot be less than the next position. A missing GLES line passes its comparison
    // but makes the last search start at npos, which finds nothing and fails there.
    ASSERT_NE(std::string::npos, renderer);
    EXPECT_LT(renderer, vendor);
    EXPECT_LT(vendor, version);
    EXPECT_LT(version, gles);
    EXPECT_NE(std::string::npos, text.find(" " + *facts.extensions.begin(), gles));
}

TEST_F(GLCoreCapabilitiesTest, Level5WithoutExtensionsOnA45ContextKeepsOnlyTheLevel)
{
    // Must be set up before Init, since the switch is meant to affect the query that Init runs.
    ScopedTestCommandLine commandLine({"-no-extensions"});
    ConsoleCapture console;
    // Clamping lowers a level but does not raise it: on a 4.5 context the result is the smaller of
    // 5 and 12, so the request stands.
    m_Api.Init(nullptr, kGLContextLevelCore32);
    InstallDebugCallback(m_Api);
    const GpuCapabilities& caps = GetGpuCapabilities();
    const DriverFacts facts = ReadCapsDriver(m_Api);

    EXPECT_EQ(kGLContextLevelCore32, caps.gles.contextLevel);
    ExpectIdentity(caps, facts);
    // No compute, tessellation or cube arrays below 4.0 without extensions; geometry and
    // instancing come with every core level.
    const uint32_t expected = (GetGLContextLevelInfo(kGLContextLevelCore32).featureBits & ~kCapsRandomWrite) |
                              RenderTargetBits(facts.colorAttachments) | kCapsGeometry | kCapsInstancing;
    // The level's mask 0x201FFF already holds the four-target, eight-target, geometry and
    // instancing bits, so the expected word stays 0x201FFF. Compute is masked out here and tested
    // in the next line, where it must be absent along with tessellation and cube arrays.
    EXPECT_EQ(expected, caps.shaderCaps & ~kCapsCompute);
    EXPECT_EQ(0u, caps.shaderCaps & (kCapsCompute | kCapsTessellation | kCapsCubeArrays));
    // The record is shared with earlier queries that had compute: its counts must not linger.
    EXPECT_EQ(0, caps.gles.maxShaderStorageBufferBindings);
    EXPECT_EQ(0, caps.gles.maxAtomicCounterBufferBindings);
    for (const uint32_t groups : caps.maxComputeWorkGroupCount)
        EXPECT_EQ(0u, groups);
    EXPECT_EQ(std::vector<int32_t>{6}, ProgramTypes(caps));
    // Below core 4.2 immutable storage comes from an extension alone, so ignoring the extensions
    // takes it away although the real context is 4.5.
    EXPECT_FALSE(caps.gles.hasTextureStorage);
    EXPECT_FALSE(caps.gles.hasDirectStateAccess);
    EXPECT_FALSE(caps.hasMirrorOnce);
    EXPECT_EQ(1, caps.maxAnisotropy);
    EXPECT_EQ(0, caps.sparseTextureSupport);
    // The per-format words are those of the level alone.
    for (int format = kFormatRGB_BC6H_UFloat; format <= kFormatRGBA_BC7_UNorm; ++format)
        EXPECT_EQ(0u, caps.formatCaps[format]) << format;
    EXPECT_EQ(kGLFormatSample, caps.formatCaps[kFormatRGBA_DXT5_UNorm]);
    // The extension list is printed all the same.
    EXPECT_NE(std::string::npos, console.Text().find(" " + *facts.extensions.begin()));
}

class GLESCapabilitiesTest : public GLContextTest
{
protected:
    // The fixture creates an ES context for this level and initialises the wrapper, so the test
    // reads the capabilities without calling Init.
    int32_t GetContextLevel() const override { return kGLContextLevelES31AEP; }
};

TEST_F(GLESCapabilitiesTest, AnES31AEPContextReportsItsVersionAndDriverText)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const DriverFacts facts = ReadCapsDriver(m_Api);
    // Stops the test when the context is not ES 3, because the expectations below assume its
    // version string and limits.
    ASSERT_EQ(0u, facts.version.rfind("OpenGL ES 3.", 0)) << facts.version;
    EXPECT_EQ(kGLContextLevelES31AEP, caps.gles.contextLevel);
    ExpectIdentity(caps, facts);
    uint32_t expected = GetGLContextLevelInfo(kGLContextLevelES31AEP).featureBits | kCapsCompute | RenderTargetBits(facts.colorAttachments) |
                        kCapsInstancing;
    expected = std::min(std::min(facts.storageBindings, 24), facts.imageUnits) >= 1 ? expected | kCapsRandomWrite : expected & ~kCapsRandomWrite;
    const auto has = [&](const char* name) { return facts.extensions.count(name) != 0; };
    // Level 4's mask 0xCFF7 contains neither geometry, tessellation nor cube arrays, so each is
    // expected only when the driver lists one of the names tested here. Cube arrays are tied to
    // the ARB name alone.
    if (has("GL_ARB_geometry_shader4") || has("GL_OES_geometry_shader") || has("GL_EXT_geometry_shader"))
        expected |= kCapsGeometry;
    if (has("GL_ARB_tessellation_shader") || has("GL_OES_tessellation_shader") || has("GL_EXT_tessellation_shader"))
        expected |= kCapsTessellation;
    if (has("GL_ARB_texture_cube_map_array"))
        expected |= kCapsCubeArrays;
    EXPECT_EQ(expected, caps.shaderCaps);
    EXPECT_EQ((std::vector<int32_t>{4, 3, 2}), ProgramTypes(caps));
    EXPECT_EQ(1, caps.activeTier);
    EXPECT_TRUE(caps.isGLESContext);
    EXPECT_FALSE(caps.isGLES2Context);
    EXPECT_FALSE(caps.gles.isDesktopGLContext);
}

// The vendor paths on scripted strings: the same query, with GL's string and integer answers
// replaced.
class GLVendorCapabilitiesTest : public GLContextTest
{
protected:
    // Runs the query as if the scripted driver were present. The reference it returns is to the
    // shared record, so a second call changes what an earlier result shows. The level in force is
    // read from the record, and the local copy is dropped.
    const GpuCapabilities& Query(FakeGLStrings& fake, int32_t level)
    {
        fake.Install(m_Api);
        GpuCapabilities& caps = GetGpuCapabilities();
        caps.gles.contextLevel = level;
        int32_t inForce = level;
        QueryGLCaps(m_Api, caps, inForce);
        // The real entry points return before any check runs, so the fixture's later GL calls do
        // not reach the scripted answers.
        fake.Uninstall();
        return caps;
    }
};

TEST_F(GLVendorCapabilitiesTest, EachRendererStringSetsItsFamilyAndDriverFlags)
{
    struct Row
    {
        const char* renderer;
        const char* vendor;
        int32_t level;
        // A pointer to the one family flag this row must set, which lets a single loop check a
        // different member for each GPU.
        bool GpuCapabilitiesGLES::*family;
        bool tileBased;
        bool keepBufferTargets;
        bool noStorageForDXT;
        int32_t tier;
    };
    // The two Mali-400 rows differ only in level: the same low-tier renderer gives tier 0 on ES
    // 2.0 and tier 1 on ES 3.0. The Vivante row has no family name in its renderer, so the flag
    // can come from the vendor string alone.
    const Row rows[] = {
        {"Mali-400 MP", "ARM", kGLContextLevelES20, &GpuCapabilitiesGLES::isMali, true, true, false, 0},
        {"Mali-400 MP", "ARM", kGLContextLevelES30, &GpuCapabilitiesGLES::isMali, true, true, false, 1},
        {"Adreno (TM) 540", "Qualcomm", kGLContextLevelES30, &GpuCapabilitiesGLES::isAdreno, true, false, false, 1},
        {"PowerVR Rogue GE8320", "Imagination Technologies", kGLContextLevelES31, &GpuCapabilitiesGLES::isPowerVR, true, false,
         false, 1},
        {"GC7000L", "Vivante Corporation", kGLContextLevelES30, &GpuCapabilitiesGLES::isVivante, true, false, true, 1},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", "NVIDIA Corporation", kGLContextLevelCore45, &GpuCapabilitiesGLES::isNVIDIA, false,
         false, false, 2},
        {"Mesa Intel(R) UHD Graphics 620", "Intel", kGLContextLevelCore45, &GpuCapabilitiesGLES::isIntel, false, false, false, 2},
        {"ATI Radeon HD 4850", "ATI Technologies Inc.", kGLContextLevelCore43, &GpuCapabilitiesGLES::isAMD, false, false, false, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.renderer << " at level " << row.level);
        FakeGLStrings fake;
        fake.vendor = row.vendor;
        fake.renderer = row.renderer;
        // The reported versions are high enough that no row is clamped: 4.5 allows up to level 12,
        // and ES 3.2 leaves the ES levels as they are. The string and the two integers must agree,
        // since the query uses both forms.
        fake.version = IsGLESContextLevel(row.level) ? "OpenGL ES 3.2 Scripted 1.0" : "4.5 Scripted 1.0";
        fake.integers[GL_MAJOR_VERSION] = IsGLESContextLevel(row.level) ? 3 : 4;
        fake.integers[GL_MINOR_VERSION] = IsGLESContextLevel(row.level) ? 2 : 5;
        const GpuCapabilities& caps = Query(fake, row.level);
        // Member access binds tighter than the pointer-to-member operator, so this reads the row's
        // flag from caps.gles.
        EXPECT_TRUE(caps.gles.*row.family);
        EXPECT_EQ(row.tileBased, caps.isTileBasedGpu);
        EXPECT_EQ(row.keepBufferTargets, caps.gles.keepBufferTargets);
        EXPECT_EQ(row.noStorageForDXT, caps.gles.noStorageForDXT);
        // Tested as relations between flags rather than as table columns, so they are checked for
        // each row, including those where both sides are false.
        EXPECT_EQ(caps.gles.isAdreno, caps.gles.invalidateOnTargetSwitch);
        EXPECT_EQ(caps.gles.isPowerVR || caps.gles.isMali, caps.gles.clearOnTargetSwitch);
        EXPECT_EQ(row.tier, caps.activeTier);
    }
}

TEST_F(GLVendorCapabilitiesTest, OldRadeonsHaveNoSwizzleAndAMDHasNoETC2)
{
    FakeGLStrings fake;
    fake.vendor = "ATI Technologies Inc.";
    fake.renderer = "ATI Radeon HD 4850";
    fake.version = "4.3 Scripted";
    fake.integers[GL_MAJOR_VERSION] = 4;
    fake.integers[GL_MINOR_VERSION] = 3;
    const GpuCapabilities& caps = Query(fake, kGLContextLevelCore43);
    // Texture swizzle has been part of core GL since 3.3, so on this 4.3 context its absence must
    // come from the renderer string and not from the level.
    EXPECT_FALSE(caps.gles.hasTextureSwizzle);
    EXPECT_TRUE(caps.gles.requireDrawBufferNone);
    // ETC2 is likewise part of core GL 4.3; the zero shows the vendor rule winning over the level.
    EXPECT_EQ(0u, caps.formatCaps[kFormatRGB_ETC2_UNorm]);
    EXPECT_EQ(0u, caps.formatCaps[kFormatB8G8R8_UNorm]); // BGR needs swizzle
}

TEST_F(GLVendorCapabilitiesTest, AStringNoRuleMatchesChangesNothing)
{
    FakeGLStrings fake;
    fake.vendor = "Nobody";
    fake.renderer = "A software rasteriser";
    fake.version = "4.5 Scripted";
    fake.integers[GL_MAJOR_VERSION] = 4;
    fake.integers[GL_MINOR_VERSION] = 5;
    // The record is shared, so when the rows above ran earlier in the same process, this also
    // shows that a new query clears the flags they set.
    const GpuCapabilitiesGLES& gles = Query(fake, kGLContextLevelCore45).gles;
    for (bool GpuCapabilitiesGLES::*flag : {&GpuCapabilitiesGLES::isVideoCore, &GpuCapabilitiesGLES::isPowerVR, &GpuCapabilitiesGLES::isMali,
                                            &GpuCapabilitiesGLES::isAdreno, &GpuCapabilitiesGLES::isTegra, &GpuCapabilitiesGLES::isIntel,
                                            &GpuCapabilitiesGLES::isNVIDIA, &GpuCapabilitiesGLES::isAMD, &GpuCapabilitiesGLES::isVivante,
                                            &GpuCapabilitiesGLES::invalidateOnTargetSwitch, &GpuCapabilitiesGLES::clearOnTargetSwitch,
                                            &GpuCapabilitiesGLES::keepBufferTargets, &GpuCapabilitiesGLES::noStorageForDXT})
        EXPECT_FALSE(gles.*flag);
    EXPECT_FALSE(GetGpuCapabilities().isTileBasedGpu);
}

TEST_F(GLVendorCapabilitiesTest, TheLevelIsClampedToTheReportedVersionAndAnEmptyListIsReported)
{
    ConsoleCapture console;
    FakeGLStrings fake;
    fake.vendor = "Scripted";
    fake.renderer = "Scripted";
    fake.version = "4.1 Scripted";
    fake.integers[GL_MAJOR_VERSION] = 4;
    fake.integers[GL_MINOR_VERSION] = 1;
    const GpuCapabilities& caps = Query(fake, kGLContextLevelCore45);
    // Minor version 1 allows level 1 + 7 = 8, so the requested 12 comes down to 8. Program type 8
    // starts at level 10 and is therefore missing from the list below.
    EXPECT_EQ(kGLContextLevelCore41, caps.gles.contextLevel);
    EXPECT_EQ((std::vector<int32_t>{6, 7}), ProgramTypes(caps));
    // The script supplies no extensions, and the query must report that on the console while still
    // finishing.
    EXPECT_NE(std::string::npos, console.Text().find("glGetString(GL_EXTENSIONS) - failure"));
    // Changing the script and querying again shows the upper limit: 16 attachments are reported as
    // 8 targets, which sets the four-target and the eight-target bits together.
    fake.integers[GL_MAX_COLOR_ATTACHMENTS] = 16;
    EXPECT_EQ(8, Query(fake, kGLContextLevelCore45).maxMRTs);
    EXPECT_EQ(kCapsFourTargets | kCapsEightTargets, GetGpuCapabilities().shaderCaps & (kCapsFourTargets | kCapsEightTargets));
}
} // namespace
