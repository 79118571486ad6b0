/*
 * Feeds literal versions, strings, extension sets and small files to the GL detection helpers and
 * compares what comes back, without making a GL context. Context levels are plain integers
 * throughout: 1 to 4 are the ES levels, 5 to 12 the desktop ones from 3.2 to 4.5. Most tests walk
 * a table of rows and attach the row's input to a failure, so a new case is usually one more row.
 * The tests share no state, and the PCI id test is the one that writes to disk, in a temporary
 * folder it removes again.
 */
#include "Runtime/GfxDevice/opengles/Context/GLCapsDetection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Caps/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/ScriptedExtensions.h"

namespace
{
TEST(GLCapsDetection, TheLevelIsClampedToTheContextThatWasCreated)
{
    struct Row
    {
        // The level asked for, the version the driver reported, and the level to run at. In these
        // rows the result is never above the request: level 5 on a 3.3 context stays 5, while
        // level 12 on the same context drops to 6.
        int32_t requested, major, minor, expected;
    };
    const Row rows[] = {
        {12, 4, 1, 8},  // 4.5 asked, 4.1 got
        {12, 3, 1, 5},  // 3.1 runs as 3.2
        {12, 4, 6, 12}, // 4.6 keeps the request
        {12, 3, 3, 6},
        {5, 3, 3, 5},
        {7, 3, 0, 5},
        {9, 2, 1, 9},   // another major keeps the request
        {3, 3, 0, 2},   // ES 3.1 asked, ES 3.0 got
        {4, 2, 0, 1},
        {3, 3, 1, 3},
        {1, 3, 2, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, ClampGLContextLevel(row.requested, row.major, row.minor))
            << row.requested << " on " << row.major << "." << row.minor;
}

TEST(GLCapsDetection, VersionStringsGiveTheESVersionAndTheDriverText)
{
    // The words after the ES version become the driver text, while the device text keeps the whole
    // string.
    GLVersionInfo es = ParseGLVersionString("OpenGL ES 3.2 Mesa 24.2");
    EXPECT_EQ(3, es.esMajorVersion);
    EXPECT_STREQ("Mesa 24.2", es.driverVersion.c_str());
    EXPECT_STREQ("OpenGL ES 3.2 Mesa 24.2", es.deviceVersion.c_str());

    GLVersionInfo desktop = ParseGLVersionString("4.5 (Core Profile) Mesa 24.2");
    // Without the "OpenGL ES" prefix the ES major is 0, no driver text is split off, and "OpenGL "
    // is put in front of the device text.
    EXPECT_EQ(0, desktop.esMajorVersion);
    EXPECT_STREQ("n/a", desktop.driverVersion.c_str());
    EXPECT_STREQ("OpenGL 4.5 (Core Profile) Mesa 24.2", desktop.deviceVersion.c_str());

    GLVersionInfo bare = ParseGLVersionString("OpenGL  ES   2.0"); // runs of spaces make no empty words
    EXPECT_EQ(2, bare.esMajorVersion);
    EXPECT_STREQ("n/a", bare.driverVersion.c_str());

    // Empty and null input behave alike: the prefix is still added, with nothing after it.
    EXPECT_STREQ("OpenGL ", ParseGLVersionString("").deviceVersion.c_str());
    EXPECT_STREQ("OpenGL ", ParseGLVersionString(nullptr).deviceVersion.c_str());
}

TEST(GLCapsDetection, TheGpuFamilyComesFromTheRendererAndTheVendor)
{
    struct Row
    {
        const char* renderer;
        const char* vendor;
        // A pointer to member lets each row name the family flag it expects, which the loop reads
        // with gles.*row.flag.
        bool GpuCapabilitiesGLES::*flag;
        bool tileBased;
    };
    const Row rows[] = {
        {"Broadcom VideoCore IV HW", "Broadcom", &GpuCapabilitiesGLES::isVideoCore, false},
        {"PowerVR Rogue GE8320", "Imagination Technologies", &GpuCapabilitiesGLES::isPowerVR, true},
        {"Mali-G76", "ARM", &GpuCapabilitiesGLES::isMali, true},
        {"Adreno (TM) 640", "Qualcomm", &GpuCapabilitiesGLES::isAdreno, true},
        {"NVIDIA Tegra X1", "NVIDIA Corporation", &GpuCapabilitiesGLES::isTegra, false},
        {"Mesa Intel(R) UHD Graphics 620", "Intel", &GpuCapabilitiesGLES::isIntel, false},
        {"NVIDIA GeForce GTX 1060", "NVIDIA Corporation", &GpuCapabilitiesGLES::isNVIDIA, false},
        {"AMD Radeon RX 580", "X.Org", &GpuCapabilitiesGLES::isAMD, false},
        {"Radeon HD 4850 (ATI)", "X.Org", &GpuCapabilitiesGLES::isAMD, false},
        {"GC7000", "Vivante Corporation", &GpuCapabilitiesGLES::isVivante, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.renderer);
        GpuCapabilitiesGLES gles;
        // A fresh reset for each row keeps a flag set by an earlier renderer from satisfying a
        // later one.
        ResetGpuCapabilitiesGLES(gles);
        DetectGLGpuFamily(row.renderer, row.vendor, gles);
        EXPECT_TRUE(gles.*row.flag);
        // The two target-switch hints follow from the family: invalidating goes with Adreno,
        // clearing with PowerVR and Mali, and the remaining rows must have both off.
        EXPECT_EQ(gles.isAdreno, gles.invalidateOnTargetSwitch);
        EXPECT_EQ(gles.isPowerVR || gles.isMali, gles.clearOnTargetSwitch);
    }

    // A string no rule matches changes nothing, and Vivante counts only in the vendor string.
    GpuCapabilitiesGLES before;
    ResetGpuCapabilitiesGLES(before);
    GpuCapabilitiesGLES after = before;
    DetectGLGpuFamily("llvmpipe (LLVM 19.1.7, 256 bits)", "Mesa", after);
    DetectGLGpuFamily("Vivante GC1000", "Someone", after);
    // Comparing the whole object catches a change in fields this test doesn't name.
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before)));
}

TEST(GLCapsDetection, LowTierRenderersAreFoundBySubstring)
{
    EXPECT_TRUE(IsLowTierRenderer("ARM Mali-400 MP"));
    // The family name alone isn't enough for a match: Adreno 205 is low tier, Adreno 305 below is
    // not.
    EXPECT_TRUE(IsLowTierRenderer("Adreno (TM) 205"));
    EXPECT_TRUE(IsLowTierRenderer("Bluestacks"));
    EXPECT_FALSE(IsLowTierRenderer("Adreno (TM) 305"));
    EXPECT_FALSE(IsLowTierRenderer("mali-400")); // case matters
    EXPECT_FALSE(IsLowTierRenderer(""));
}

TEST(GLCapsDetection, ImmutableStorageByLevelAndExtension)
{
    struct Row
    {
        int32_t esMajor, level;
        // When set, the level alone decides and extensions are ignored: level 8 with
        // GL_ARB_texture_storage gives false clamped and true unclamped.
        bool clamped;
        std::set<std::string> extensions;
        bool expected;
    };
    // On an ES 2 driver GL_EXT_texture_storage counts only together with
    // GL_APPLE_texture_max_level. A driver that reports ES 3 needs just the first, even at level
    // 1.
    const Row rows[] = {
        {0, 9, true, {}, true},                                   // GL 4.2 has it
        {3, 2, true, {}, true},                                   // ES 3 has it
        {0, 8, true, {"GL_ARB_texture_storage"}, false},          // clamped below 4.2
        {0, 8, false, {"GL_ARB_texture_storage"}, true},
        {0, 5, false, {"GL_EXT_texture_storage"}, true},
        {0, 5, false, {}, false},
        {2, 1, false, {"GL_EXT_texture_storage"}, false},
        {2, 1, false, {"GL_EXT_texture_storage", "GL_APPLE_texture_max_level"}, true},
        {3, 1, false, {"GL_EXT_texture_storage"}, true},          // an ES 3 driver on an ES 2.0 context
    };
    for (const Row& row : rows)
    {
        ScriptedExtensions list(row.extensions);
        EXPECT_EQ(row.expected, HasTextureStorage(row.esMajor, row.level, row.clamped, list.Query())) << row.level;
    }
}

TEST(GLCapsDetection, ProgramTypesGrowWithTheLevel)
{
    struct Row
    {
        int32_t level;
        std::vector<int32_t> types;
    };
    const Row rows[] = {{1, {5}}, {2, {4}}, {3, {4, 3}}, {4, {4, 3, 2}}, {5, {6}}, {8, {6, 7}}, {10, {6, 7, 8}}, {12, {6, 7, 8}}, {0, {}}};
    for (const Row& row : rows)
    {
        // Three slots fit the longest list, which levels 4, 10 and 12 fill completely.
        int32_t types[3] = {};
        const int32_t count = GetGLGpuProgramTypes(row.level, types);
        // Building a vector from the first count entries checks the number of types and their
        // order at once; level 0 has to report none.
        EXPECT_EQ(row.types, std::vector<int32_t>(types, types + count)) << row.level;
    }
}

TEST(GLCapsDetection, VideoMemoryHasAFloor)
{
    // Zero and negative sizes count as unknown and give 512, whereas a small positive size is
    // raised to 128, so 64 becomes 128. Larger values pass through.
    EXPECT_EQ(512.0f, ClampGLVideoMemoryMB(0));
    EXPECT_EQ(512.0f, ClampGLVideoMemoryMB(-4));
    EXPECT_EQ(128.0f, ClampGLVideoMemoryMB(64));
    EXPECT_EQ(2048.0f, ClampGLVideoMemoryMB(2048));
}

TEST(GLCapsDetection, PciIdsAreReadAsHexAndMissingFilesGiveZero)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/GLCapsDetectionPciXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string folder = pattern;
    const std::string device = folder + "/device", vendor = folder + "/vendor";
    FILE* file = std::fopen(device.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("0x1c02\n", file);
    std::fclose(file);
    file = std::fopen(vendor.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("0x10de\n", file);
    std::fclose(file);
    GpuPciIds ids = ReadGPUPciIdsFrom(device.c_str(), vendor.c_str());
    EXPECT_EQ(0x1c02, ids.deviceID);
    EXPECT_EQ(0x10de, ids.vendorID);

    // The two files are read independently: a missing device file zeroes its own id and leaves the
    // vendor id intact.
    ids = ReadGPUPciIdsFrom((folder + "/none").c_str(), vendor.c_str());
    EXPECT_EQ(0, ids.deviceID);
    EXPECT_EQ(0x10de, ids.vendorID);
    // The files go first because a folder can be removed only once it is empty.
    std::remove(device.c_str());
    std::remove(vendor.c_str());
    std::remove(folder.c_str());
}
} // namespace
