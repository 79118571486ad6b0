/*
 * Pins the rules of the capability record with tables of inputs and expected results, so no real
 * GPU is needed. Most tests build a record of their own and set just the fields the rule under
 * test reads, leaving the rest at the defaults. Three reach shared state: the start-up check swaps
 * the thread's device and the colour-space hook, the announcement test registers in the
 * process-wide callback list, and the string test writes to the process record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/ColorUtilities.h"

namespace
{
// Goes through GetGraphicsShaderLevel, so a row covers both the class rules and the table that
// turns a class into a level.
TEST(GraphicsCaps, ShaderLevelFollowsTheCapabilityClasses)
{
    struct Row
    {
        uint32_t caps;
        int level;
    };
    // The last row is 0x21811. Bit 0 gives class 0, 0x10 lifts it to 2, 0x800 to 3 and 0x1000 to
    // 4; 0x4000 is absent, yet 0x20000 accepts any class up to 5 and lifts it straight to 6, level
    // 46.
    const Row rows[] = {
        {0x0, 30},      // no class at all counts as class 2
        {0x1, 20},      // bit 0 alone: class 0
        {0x21, 25},     // class 1
        {0xE3, 30},     // the null device's set: class 2
        {0x1FF7, 40},   // class 4
        {0x40000, 50},  // a single top bit returns class 7
        {0x3DFF7, 50},  // the full set returns class 7 at once
        {0x24000, 50},  // compute with the top feature returns class 7
        {0xCFF7, 45},   // class 5 from its set
        {0x1FF7 | 0xC000, 45}, // class 4 skips the set tests, then bit 0x4000 raises it to 5
        {0x31FF7, 46},  // class 4 skips the class-6 set, but its bit 0x20000 still raises it to 6
        {0x11, 30},     // class 0 raised to 2 by bit 0x10
        {0x400, 35},    // no class, raised to 3 by a texture-array bit
        {0x1 | 0x10 | 0x800 | 0x1000 | 0x20000, 46}, // each single bit raises one more step
    };
    for (const Row& row : rows)
    {
        // Prints the set in hex with a failure, since the expected level alone would not tell
        // which row broke.
        SCOPED_TRACE(testing::Message() << "caps 0x" << std::hex << row.caps);
        EXPECT_EQ(row.level, GetGraphicsShaderLevel(row.caps));
    }
}

// An empty message means the device passes. Messages are compared in full, so a change of wording
// in the check has to be made here as well.
TEST(GraphicsCaps, RequirementCheckNamesTheFirstMissingFeature)
{
    struct Row
    {
        const char* what;
        int32_t deviceType;
        int32_t glesLevel;
        int32_t major;
        int32_t minor;
        bool linearSupport;
        int32_t colorSpace;
        const char* message;
    };
    // The rows sit on the edges of the rules: 3.1 against 3.2 for GL core, and 3.0 against 3.1 for
    // ES level 3. The ES level 7 matches no case and therefore passes even with version 0.
    const Row rows[] = {
        {"GL core 3.1 is refused", 17, 0, 3, 1, true, 0,
            "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
        {"GL core 3.2 passes", 17, 0, 3, 2, true, 0, ""},
        {"ES 3.0 level reporting version 0", 11, 2, 0, 0, true, 0, "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {"ES 3.0 level with a 2.0 context", 11, 2, 2, 0, true, 0,
            "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {"ES 2.0 level with a 1.1 context", 8, 1, 1, 1, true, 0,
            "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {"ES 2.0 level with a 2.0 context", 8, 1, 2, 0, true, 0, ""},
        {"ES 3.1 level with a 3.0 context", 11, 3, 3, 0, true, 0,
            "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {"ES 3.1 with AEP and a 3.1 context", 11, 4, 3, 1, true, 0, ""},
        {"unknown ES level", 11, 7, 0, 0, true, 0, ""},
        {"linear colour space without sRGB", 17, 0, 4, 5, false, 1,
            "Your GPU (TestGPU) or driver doesn't support linear rendering"},
        {"the linear check comes before the version", 17, 0, 3, 1, false, 1,
            "Your GPU (TestGPU) or driver doesn't support linear rendering"},
        {"null device with a linear colour space", 4, 0, 0, 0, false, 1, ""},
        {"gamma colour space needs no sRGB", 17, 0, 4, 5, false, 0, ""},
        {"Vulkan has no version rule", 21, 0, 0, 0, true, 1, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A fresh record for each row keeps one row's fields from leaking into the next.
        GpuCapabilities caps;
        caps.rendererString = "TestGPU";
        caps.glesLevel = row.glesLevel;
        caps.glMajorVersion = row.major;
        caps.glMinorVersion = row.minor;
        caps.supportsLinearRendering = row.linearSupport;
        EXPECT_STREQ(row.message, CheckGraphicsRequirements(caps, row.deviceType, row.colorSpace).c_str());
    }
}

// The 449 and 450 MB rows fix the limit as strictly greater than 449. The other rows each take
// away one condition: 0x77 lacks bit 0x80, which 0x1FF7 contains, and three targets fail the "more
// than 3" rule of the deferred path alone.
TEST(GraphicsCaps, DeferredPathsNeedDeferredCapsAndMoreThan449MB)
{
    struct Row
    {
        const char* what;
        uint32_t shaderCaps;
        bool renderTextureFormat1;
        int32_t maxMRTs;
        int64_t memoryMB;
        bool prePass;
        bool deferred;
    };
    const Row rows[] = {
        {"449 MB is too little", 0x1FF7, true, 4, 449, false, false},
        {"450 MB with four targets has both", 0x1FF7, true, 4, 450, true, true},
        {"unknown memory counts as enough", 0x1FF7, true, 4, 0, true, true},
        {"three targets give only the legacy path", 0x1FF7, true, 3, 4096, true, false},
        {"no render-texture format 1", 0x1FF7, false, 4, 4096, false, false},
        {"caps without bit 0x80", 0x77, true, 4, 4096, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GpuCapabilities caps;
        caps.shaderCaps = row.shaderCaps;
        caps.supportsRenderTextureFormat[1] = row.renderTextureFormat1;
        caps.maxMRTs = row.maxMRTs;
        // A stale flag from an earlier device must not survive.
        caps.hasPrePassRenderLoop = true;
        caps.hasDeferredRenderLoop = true;
        // The memory size is passed in, so the result does not depend on the machine that runs the
        // test. The call also runs the callbacks registered in the process at that moment.
        caps.PostInitialize(row.memoryMB);
        EXPECT_EQ(row.prePass, caps.hasPrePassRenderLoop);
        EXPECT_EQ(row.deferred, caps.hasDeferredRenderLoop);
    }
}

// The record breaks two rules at once for GL core: it has version 3.1, and linear support is off
// by default. Which message comes back therefore shows whether the colour space was read as
// linear.
TEST(GraphicsCaps, StartUpCheckReadsTheThreadsDeviceAndTheColorSpace)
{
    GpuCapabilities caps;
    caps.rendererString = "TestGPU";
    caps.glMajorVersion = 3;
    caps.glMinorVersion = 1;
    SetActiveColorSpaceHook([]() { return 1; });
    // Kept so that the thread gets its own device back at the end.
    GfxDevice* previous = GetGfxDevice();

    SetThreadGfxDevice(nullptr); // no device: judged as the null device, which needs nothing
    EXPECT_STREQ("", CheckGraphicsRequirements(caps).c_str());
    {
        TracingGfxDevice device(kGfxRendererOpenGLCore);
        SetThreadGfxDevice(&device);
        // With the hook returning 1 the linear rule fails first and hides the version error.
        EXPECT_STREQ("Your GPU (TestGPU) or driver doesn't support linear rendering", CheckGraphicsRequirements(caps).c_str());
        SetActiveColorSpaceHook(nullptr); // no player settings: not linear
        EXPECT_STREQ("OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1",
            CheckGraphicsRequirements(caps).c_str());
        // Must happen before the block ends, because the device is a local and the thread would
        // otherwise keep a pointer to a destroyed object.
        SetThreadGfxDevice(previous);
    }
}

// The callbacks below are plain functions without captures, so they record their calls through
// this shared list.
std::vector<std::string>& CapsKnownCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

TEST(GraphicsCaps, PostInitializeAnnouncesTheCapabilitiesInRegistrationOrder)
{
    // The list outlives a single run, so a repeated test would otherwise see the earlier calls.
    CapsKnownCalls().clear();
    static const char kUserData[] = "with user data";
    auto plain = []() { CapsKnownCalls().push_back("plain"); };
    auto withData = [](const void* userData) { CapsKnownCalls().push_back(static_cast<const char*>(userData)); };
    CallbackArray<>& list = GetCallbackRegistry().gfxDeviceInitialized;
    // The unary plus turns the lambda into a plain function pointer, the same value that
    // Unregister is given later.
    ASSERT_TRUE(list.Register(+plain));
    ASSERT_TRUE(list.Register(+withData, kUserData));
    GpuCapabilities caps;
    caps.PostInitialize(1024);
    // The registry belongs to the process; callbacks left in it would run at every later
    // PostInitialize.
    list.Unregister(+plain);
    list.Unregister(+withData, kUserData);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string> {"plain", "with user data"}), CapsKnownCalls());
}

// Reads a record no device has touched, mainly the tables the constructor fills by hand.
TEST(GraphicsCaps, DefaultsAreConservative)
{
    const GpuCapabilities caps;
    EXPECT_EQ(1u, caps.shaderCaps);
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_FLOAT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(64, caps.maxCubemapSize);
    EXPECT_EQ(128, caps.maxRenderTextureSize);
    EXPECT_EQ(1, caps.maxMRTs);
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        SCOPED_TRACE(format);
        // Only formats 7 and 9 start as supported, while the secondary table starts true
        // throughout.
        EXPECT_EQ(format == 7 || format == 9, caps.supportsRenderTextureFormat[format]);
        EXPECT_TRUE(caps.supportsRenderTextureFormatSecondary[format]);
    }
    for (uint8_t entry : caps.formatLookupA)
        ASSERT_EQ(0xFF, entry);
    for (uint8_t entry : caps.formatLookupB)
        ASSERT_EQ(0xFF, entry);
    for (int64_t value : caps.deviceValue64)
        EXPECT_EQ(-1, value);
    EXPECT_TRUE(caps.supportsRenderToCubemap);
    EXPECT_TRUE(caps.supportsRawShadowDepthSampling);
    EXPECT_FALSE(caps.supportsLinearRendering);
    // No format has a usage bit until a device reports one, so format queries on a default record
    // find nothing.
    EXPECT_EQ(0u, caps.formatCaps[kFormatR8G8B8A8_UNorm]);
}

TEST(GraphicsCaps, TheProcessRecordExistsAndClearingEmptiesItsStrings)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    // Copied because the record is shared with the rest of the process; the renderer name is put
    // back at the end.
    const core::string saved = caps.rendererString;
    caps.rendererString = "a renderer name long enough to live on the heap, not inline";
    caps.vendorString = "vendor";
    caps.extraInfoString = "(null)";
    ClearGpuCapabilitiesStrings();
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_TRUE(caps.vendorString.empty());
    EXPECT_TRUE(caps.extraInfoString.empty());
    // An empty string could still hold its heap block. Being inline again shows that the long
    // name's memory was released, which plain assignment would not ensure.
    EXPECT_TRUE(caps.rendererString.IsInline());
    caps.rendererString = saved;
}

// Only two formats are usable in this record: RGBA8 for sampling and rendering, and D16 for
// rendering alone. Any other format can succeed only by reaching one of them through its fallback
// chain.
TEST(GraphicsCaps, FormatQueriesWalkTheFallbackChain)
{
    const uint32_t sample = GetFormatUsageBit(kFormatUsageSample);
    const uint32_t render = GetFormatUsageBit(kFormatUsageRender);
    ASSERT_EQ(2u, sample);
    ASSERT_EQ(8u, render);

    GpuCapabilities caps;
    caps.formatCaps[kFormatR8G8B8A8_UNorm] = sample | render;
    caps.formatCaps[kFormatD16_UNorm] = render;

    struct Row
    {
        GraphicsFormat format;
        GraphicsFormat fallback;
    };
    const Row rows[] = {
        {kFormatR8G8B8A8_UNorm, kFormatR8G8B8A8_UNorm},     // supported itself
        {kFormatRGBA_ASTC4X4_UNorm, kFormatR8G8B8A8_UNorm}, // one step down its chain
        {kFormatB5G6R5_UNormPack16, kFormatR8G8B8A8_UNorm}, // two steps down its chain
        {kFormatR8_UNorm, kFormatR8G8B8A8_UNorm},
        {kFormatR16G16B16A16_SFloat, kFormatNone},          // its chain ends unsupported
        {kFormatD24_UNorm_S8_UInt, kFormatNone},            // depth formats render but do not sample here
        {kFormatNone, kFormatNone},
        {GraphicsFormat(-5), kFormatNone},                  // numbers from bad data name nothing
        {GraphicsFormat(999), kFormatNone},
        {GraphicsFormat(146), kFormatNone},
    };
    // The numbers -5, 999 and 146 must come back as kFormatNone, without being used as an index
    // into the table.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(int(row.format));
        EXPECT_EQ(row.fallback, FindSupportedFormatFallback(caps, row.format));
    }

    EXPECT_TRUE(IsFormatSampleSupported(caps, kFormatR8G8B8A8_UNorm, kFormatQueryExact));
    EXPECT_FALSE(IsFormatSampleSupported(caps, kFormatRGBA_DXT5_UNorm, kFormatQueryExact));
    EXPECT_TRUE(IsFormatSampleSupported(caps, kFormatRGBA_DXT5_UNorm, kFormatQueryWithFallback));
    EXPECT_TRUE(IsFormatRenderSupported(caps, kFormatD16_UNorm, kFormatQueryExact));
    // The format has no bits of its own, so the exact query fails, while the next one succeeds by
    // walking down to RGBA8.
    EXPECT_FALSE(IsFormatRenderSupported(caps, kFormatR5G6B5_UNormPack16, kFormatQueryExact));
    EXPECT_TRUE(IsFormatRenderSupported(caps, kFormatR5G6B5_UNormPack16, kFormatQueryWithFallback));
    // D16 has just the render bit, so a sampling query must fail even when the chain may be
    // followed.
    EXPECT_FALSE(IsFormatSampleSupported(caps, kFormatD16_UNorm, kFormatQueryWithFallback));
    EXPECT_FALSE(IsFormatRenderSupported(caps, kFormatD24_UNorm_S8_UInt, kFormatQueryWithFallback)); // no chain
    // RGBA8 was given no blend bit: support for one usage says nothing about another.
    EXPECT_FALSE(IsFormatUsageSupported(caps, kFormatR8G8B8A8_UNorm, kFormatUsageBlend, kFormatQueryWithFallback));
    EXPECT_FALSE(IsFormatRenderSupported(caps, GraphicsFormat(-1), kFormatQueryWithFallback));
}
} // namespace
