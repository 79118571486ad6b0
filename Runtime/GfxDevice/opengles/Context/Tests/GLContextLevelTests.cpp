/*
 * Pins down the context level table: the version and base feature bits of each level, the lookup
 * from a version back to a level, and the display names. A level is an index into that table, with
 * 0 meaning none. Out-of-range indexes are tested too, as callers get the empty entry for them
 * instead of a failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"

namespace
{
TEST(GLContextLevelTest, EachLevelHasItsVersionAndBaseFeatures)
{
    struct Row
    {
        int32_t major;
        int32_t minor;
        uint32_t features;
    };
    // The row index is the level. Levels 3 and 4 share version 3.1 and the same base bits, so a
    // lookup by version can't tell them apart.
    const Row rows[kGLContextLevelCount] = {{0, 0, 0}, {2, 0, 0xE3}, {3, 0, 0xFF7}, {3, 1, 0xCFF7}, {3, 1, 0xCFF7},
        {3, 2, 0x201FFF}, {3, 3, 0x201FFF}, {4, 0, 0x201FFF}, {4, 1, 0x233FFF}, {4, 2, 0x233FFF}, {4, 3, 0x23FFFF},
        {4, 4, 0x23FFFF}, {4, 5, 0x23FFFF}};
    for (int32_t level = 0; level < kGLContextLevelCount; ++level)
    {
        const GLContextLevelInfo& info = GetGLContextLevelInfo(level);
        EXPECT_EQ(info.major, rows[level].major) << level;
        EXPECT_EQ(info.minor, rows[level].minor) << level;
        EXPECT_EQ(info.featureBits, rows[level].features) << level;
    }
    EXPECT_EQ(GetGLContextLevelInfo(13).major, 0);
    EXPECT_EQ(GetGLContextLevelInfo(-1).featureBits, 0u);
}

TEST(GLContextLevelTest, FindingALevelSearchesOnlyTheFamilyAsked)
{
    // The last argument picks ES or desktop, so 3.0 is found as ES and not as desktop. There is no
    // rounding down: 4.6 gives none, not 4.5.
    EXPECT_EQ(FindGLContextLevel(3, 2, false), kGLContextLevelCore32);
    EXPECT_EQ(FindGLContextLevel(4, 6, false), kGLContextLevelNone);
    EXPECT_EQ(FindGLContextLevel(3, 0, true), kGLContextLevelES30);
    EXPECT_EQ(FindGLContextLevel(3, 1, true), kGLContextLevelES31) << "the first of the two 3.1 levels";
    EXPECT_EQ(FindGLContextLevel(3, 0, false), kGLContextLevelNone);
    EXPECT_EQ(FindGLContextLevel(4, 5, true), kGLContextLevelNone);
    EXPECT_EQ(FindGLContextLevel(4, 5, false), kGLContextLevelCore45);
}

TEST(GLContextLevelTest, NamesStartWithABlankAndForceClampedNamesTheClampedForm)
{
    EXPECT_STREQ(GetGLContextLevelName(12), " <OpenGL 4.5>");
    EXPECT_STREQ(GetGLContextLevelName(4), " <OpenGL ES 3.1 AEP>");
    EXPECT_STREQ(GetGLContextLevelName(0), " <OpenGL>");
    EXPECT_STREQ(GetGLContextLevelName(99), " <OpenGL>");
    // The switch applies from here to the end of the test, so the plain names have to be checked
    // above it.
    ScopedTestCommandLine commandLine({"-force-clamped"});
    EXPECT_STREQ(GetGLContextLevelName(4), " <OpenGL ES 3.1 AEP (no extensions)>");
    EXPECT_STREQ(GetGLContextLevelName(5), " <OpenGL 3.2 (no extensions)>");
    EXPECT_STREQ(GetGLContextLevelName(0), " <OpenGL>");
}
} // namespace
