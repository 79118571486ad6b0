/*
 * Tests the wrapper's extension lookups, driver strings, submit call and query objects, mostly by
 * asking the driver the same question through the raw entry points and comparing answers.
 * Extension lookup has two paths, picked by the context level in the global capabilities: ES 2.0
 * searches one space-separated string, the others compare indexed entries. Both paths run on a
 * real context and on a scripted fake that can hold lists no driver would give. Where the number
 * of driver calls matters, a counter is placed over a single entry point of the wrapper.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/FakeGLStrings.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
class GLQueriesTest : public GLContextTest
{
protected:
    // The driver's own extension list, read straight through the entry points.
    std::vector<std::string> DriverExtensions()
    {
        // If the driver rejects the count query, count stays 0 and the list comes back empty,
        // which is why the first test asserts that it is not.
        std::vector<std::string> extensions;
        GLint count = 0;
        m_Api.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            extensions.push_back(reinterpret_cast<const char*>(m_Api.glGetStringi(GL_EXTENSIONS, i)));
        return extensions;
    }
};

TEST_F(GLQueriesTest, ExtensionTestsAnswerWhatTheDriverListsExactly)
{
    const std::vector<std::string> extensions = DriverExtensions();
    ASSERT_FALSE(extensions.empty());
    for (const std::string& extension : extensions)
        EXPECT_TRUE(m_Api.HasExtension(extension.c_str())) << extension;
    EXPECT_FALSE(m_Api.HasExtension("GL_QUELT_no_such_extension"));
    // A prefix of a listed name is not that extension.
    const std::string prefix = extensions.front().substr(0, extensions.front().size() - 1);
    // Cutting one character can produce another real name: with "GL_X_ab" in front and "GL_X_a"
    // further on, the prefix is listed. The expected answer is therefore looked up, not assumed to
    // be false.
    bool prefixListed = false;
    for (const std::string& extension : extensions)
        prefixListed = prefixListed || extension == prefix;
    EXPECT_EQ(m_Api.HasExtension(prefix.c_str()), prefixListed) << prefix;
}

TEST_F(GLQueriesTest, NoExtensionsOnTheCommandLineFailsEveryExtensionTest)
{
    const std::vector<std::string> extensions = DriverExtensions();
    ScopedTestCommandLine commandLine({"-no-extensions"});
    for (const std::string& extension : extensions)
        EXPECT_FALSE(m_Api.HasExtension(extension.c_str())) << extension;
}

TEST_F(GLQueriesTest, TheExtensionStringStartsWithASpaceAndListsEveryEntry)
{
    // Each entry brings its own space in front, so entries A and B give " A B" with no space at
    // the end.
    std::string expected;
    for (const std::string& extension : DriverExtensions())
        expected += " " + extension;
    EXPECT_EQ(std::string(GetGLExtensionsString(m_Api).c_str()), expected);
}

TEST_F(GLQueriesTest, SubmitFlushesOrFinishesAndIgnoresOtherValues)
{
    GLCallCounter<&GLApiWrapper::glFlush> flushes(m_Api);
    GLCallCounter<&GLApiWrapper::glFinish> finishes(m_Api);
    m_Api.Submit(0);
    EXPECT_EQ(flushes.Count(), 1);
    EXPECT_EQ(finishes.Count(), 0);
    m_Api.Submit(1);
    EXPECT_EQ(finishes.Count(), 1);
    // The counts run on from the calls above, so 1 and 1 below mean that neither 2 nor -1 reached
    // an entry point.
    m_Api.Submit(2);
    m_Api.Submit(-1);
    EXPECT_EQ(flushes.Count(), 1);
    EXPECT_EQ(finishes.Count(), 1);
}

TEST_F(GLQueriesTest, StringsAndIntegersComeFromTheDriver)
{
    EXPECT_STREQ(m_Api.GetString(0), reinterpret_cast<const char*>(m_Api.glGetString(GL_VENDOR)));
    EXPECT_STREQ(m_Api.GetString(1), reinterpret_cast<const char*>(m_Api.glGetString(GL_RENDERER)));
    // An index that selects no string answers a null pointer, not an empty string, so a caller
    // must test the result before using it.
    EXPECT_EQ(m_Api.GetString(4), nullptr);
    EXPECT_EQ(m_Api.GetString(-1), nullptr);
    GLint attributes = 0;
    m_Api.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    EXPECT_EQ(m_Api.GetInteger(GL_MAX_VERTEX_ATTRIBS), attributes);
}

TEST_F(GLQueriesTest, AQueryOfThisContextIsDeletedAndAnotherContextsIsNotTouched)
{
    GLObjectHandle query = m_Api.CreateQuery();
    EXPECT_NE(query.name, 0u);
    EXPECT_EQ(query.context, m_Api.m_Context);
    // Kept apart because DeleteQuery overwrites the handle, while the raw calls below still need
    // the name.
    const uint32_t name = query.name;

    // The same GL name under another context's id. Names are only meaningful within their context,
    // so deleting by name alone would destroy this context's query. The handle is still cleared.
    GLObjectHandle foreign = {name, m_Api.m_Context + 16};
    m_Api.DeleteQuery(foreign);
    EXPECT_EQ(foreign, (GLObjectHandle{kGLInvalidName, kNoGLContext}));
    // The query was not deleted: it can still be used.
    m_Api.glBeginQuery(GL_SAMPLES_PASSED, name);
    m_Api.glEndQuery(GL_SAMPLES_PASSED);

    m_Api.DeleteQuery(query);
    EXPECT_EQ(query, (GLObjectHandle{kGLInvalidName, kNoGLContext}));
    ExpectGLErrors(1);
    m_Api.glBeginQuery(GL_SAMPLES_PASSED, name);
    EXPECT_EQ(ExpectedGLErrorsSeen(), 1) << "a deleted query cannot be begun";
}

// The ES 2.0 path searches the one extension string; the fake driver scripts it.
class GLExtensionStringTest : public ::testing::Test
{
protected:
    // The capabilities are global and the tests below change their context level. Without the
    // restore, later tests would take the wrong extension path.
    void SetUp() override { m_SavedCaps = GetGpuCapabilities(); }
    void TearDown() override { GetGpuCapabilities() = m_SavedCaps; }

    GLApiWrapper m_Api;
    FakeGLStrings m_Fake;
    GpuCapabilities m_SavedCaps;
};

TEST_F(GLExtensionStringTest, OnES2AnExtensionMatchesOnlyAWholeEntry)
{
    GetGpuCapabilities().gles.contextLevel = kGLContextLevelES20;
    m_Fake.Install(m_Api);
    struct Case
    {
        const char* list;
        const char* name;
        bool expected;
    };
    // The first row puts the longer name in front, so the search must go on after rejecting a
    // partial hit. The others place the name at the start, before a trailing space, and behind a
    // leading X that makes it part of another word.
    const Case cases[] = {
        {"GL_EXT_sRGB_write_control GL_EXT_sRGB", "GL_EXT_sRGB", true},
        {"GL_EXT_sRGB_write_control", "GL_EXT_sRGB", false},
        {"GL_EXT_sRGB GL_OES_depth24", "GL_EXT_sRGB", true},
        {"GL_OES_depth24 GL_EXT_sRGB ", "GL_EXT_sRGB", true},
        {"XGL_EXT_sRGB", "GL_EXT_sRGB", false},
        {"", "GL_EXT_sRGB", false},
    };
    for (const Case& c : cases)
    {
        m_Fake.extensionString = c.list;
        // The indexed list holds the name too, but ES 2.0 never reads it.
        m_Fake.extensions = {};
        if (c.list[0] != '\0')
            m_Fake.extensions = {"GL_EXT_sRGB"};
        EXPECT_EQ(m_Api.HasExtension(c.name), c.expected) << "\"" << c.list << "\"";
    }
    EXPECT_EQ(m_Fake.indexedQueries, 0) << "ES 2.0 has no indexed extension query";
    // On this path the driver's string is handed over unchanged, without the leading space that
    // the indexed path puts before each entry.
    m_Fake.extensionString = "GL_OES_a GL_OES_b";
    EXPECT_STREQ(GetGLExtensionsString(m_Api).c_str(), "GL_OES_a GL_OES_b");
}

TEST_F(GLExtensionStringTest, OtherLevelsCompareEachIndexedEntryExactly)
{
    GetGpuCapabilities().gles.contextLevel = kGLContextLevelES30;
    m_Fake.Install(m_Api);
    m_Fake.extensionString = "GL_EXT_sRGB";
    m_Fake.extensions = {"GL_EXT_sRGB_write_control", "gl_ext_srgb"};
    EXPECT_FALSE(m_Api.HasExtension("GL_EXT_sRGB")) << "the string is not searched and case counts";
    m_Fake.extensions.push_back("GL_EXT_sRGB");
    EXPECT_TRUE(m_Api.HasExtension("GL_EXT_sRGB"));
    EXPECT_GT(m_Fake.indexedQueries, 0);
    m_Fake.extensions.clear();
    EXPECT_STREQ(GetGLExtensionsString(m_Api).c_str(), "") << "no entries give an empty list";
}
} // namespace

namespace
{
// An ES 2.0 level reads the one extension string of the context, as a real ES 2.0 driver has.
class GLES2QueriesTest : public GLContextTest
{
protected:
    int32_t GetContextLevel() const override { return kGLContextLevelES20; }
};

TEST_F(GLES2QueriesTest, EveryEntryOfTheDriversExtensionStringIsFoundAsAWholeWord)
{
    const char* list = reinterpret_cast<const char*>(m_Api.glGetString(GL_EXTENSIONS));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(GetGLExtensionsString(m_Api).c_str(), list);
    std::string entries = list;
    size_t found = 0;
    for (size_t begin = 0; begin < entries.size();)
    {
        // Traced on "AB CD", size 5: the pieces are 0 to 2 and 3 to 5, where the missing last
        // space is replaced by the size, then begin becomes 6 and the loop ends. Two spaces in a
        // row give an empty piece, which is skipped.
        size_t end = entries.find(' ', begin);
        end = end == std::string::npos ? entries.size() : end;
        if (end > begin)
        {
            const std::string entry = entries.substr(begin, end - begin);
            EXPECT_TRUE(m_Api.HasExtension(entry.c_str())) << entry;
            EXPECT_FALSE(m_Api.HasExtension((entry + "_more").c_str())) << "a longer name is no entry: " << entry;
            ++found;
        }
        begin = end + 1;
    }
    // Keeps the test from passing on a string that held no entries at all.
    EXPECT_GT(found, 0u);
}

} // namespace

namespace
{
class GLCallCounterTest : public GLContextTest
{
};

TEST_F(GLCallCounterTest, CountsOnlyItsMemberAndPutsTheDriverFunctionBack)
{
    const auto driverFlush = m_Api.glFlush;
    {
        GLCallCounter<&GLApiWrapper::glFlush> outer(m_Api);
        {
            GLCallCounter<&GLApiWrapper::glFlush> inner(m_Api);
            m_Api.Submit(0);
            m_Api.Submit(1);
            EXPECT_EQ(inner.Count(), 1);
        }
        // The outer counter must still be in place after the inner one is gone: one flush inside
        // the inner scope and this one make 2. Submit(1) finishes and adds nothing.
        m_Api.Submit(0);
        EXPECT_EQ(outer.Count(), 2) << "a nested counter shares the count";
    }
    EXPECT_EQ(m_Api.glFlush, driverFlush);
}
} // namespace
