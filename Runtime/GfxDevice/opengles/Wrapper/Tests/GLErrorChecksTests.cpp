/*
 * Checks how CheckGLErrors reads, words and logs pending GL errors, and what CheckGLContext
 * records and reports. The first fixture needs no context: Script fills a global queue and points
 * the wrapper's glGetError at a function that pops one code per call and counts the calls, so
 * tests can check the number of reads as well as the log. The queue and counter are global because
 * a plain GL function pointer carries no state. The second fixture runs the checks against a real
 * driver.
 */
#include "Runtime/GfxDevice/opengles/Wrapper/GLErrorChecks.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLDebugOutput.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// A GL error queue of any length (a driver keeps at most one error per flag, Mesa one in all).
std::deque<GLenum> gScriptedErrors;
// Counts every call, including those that find the queue empty.
int32_t gScriptedErrorReads = 0;

GLenum APIENTRY ScriptedGetError()
{
    ++gScriptedErrorReads;
    // Answers as GL does when nothing is pending, which is what ends a drain.
    if (gScriptedErrors.empty())
        return GL_NO_ERROR;
    const GLenum code = gScriptedErrors.front();
    gScriptedErrors.pop_front();
    return code;
}

class GLErrorChecksTest : public ::testing::Test
{
protected:
    // Replaces whatever an earlier test left in the globals, which outlive the fixture, and
    // restarts the count.
    void Script(std::vector<GLenum> codes)
    {
        gScriptedErrors.assign(codes.begin(), codes.end());
        gScriptedErrorReads = 0;
        m_Api.glGetError = &ScriptedGetError;
    }

    GLApiWrapper m_Api;
};

// The check itself puts ": " between this prefix and the error text.
const char* const kGLErrorCheckPrefix = "OPENGL NATIVE PLUG-IN ERROR";
} // namespace

TEST(GLErrorNamesTest, EveryCodeHasItsFixedText)
{
    // The known codes are 0 and 0x500 to 0x506. The last two rows try the next code and the
    // largest 32-bit value, which both get the fallback text.
    const struct
    {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, "GL_NO_ERROR: No error occurred"},
        {0x500, "GL_INVALID_ENUM: enum argument out of range"},
        {0x501, "GL_INVALID_VALUE: Numeric argument out of range"},
        {0x502, "GL_INVALID_OPERATION: Operation illegal in current state"},
        {0x503, "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow"},
        {0x504, "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"},
        {0x505, "GL_OUT_OF_MEMORY: Not enough memory left to execute command"},
        {0x506, "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"},
        {0x507, "Unknown error"},
        {0xFFFFFFFFu, "Unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, GetGLErrorString(c.code)) << std::hex << c.code;
}

TEST_F(GLErrorChecksTest, NoPendingErrorReadsOnceAndReportsNothing)
{
    Script({});
    LogCapture log;
    EXPECT_TRUE(CheckGLErrors(m_Api, kGLErrorCheckPrefix, "file.cpp", 7));
    EXPECT_EQ(1, gScriptedErrorReads);
    EXPECT_TRUE(log.Empty());
}

TEST_F(GLErrorChecksTest, WithoutTheEntryPointEveryCheckSucceeds)
{
    m_Api.glGetError = nullptr;
    LogCapture log;
    EXPECT_TRUE(CheckGLErrors(m_Api, kGLErrorCheckPrefix, "file.cpp", 7));
    EXPECT_TRUE(log.Empty());
}

TEST_F(GLErrorChecksTest, OneErrorIsOneAssertEntryWithThePrefixAndTheCallersPlace)
{
    Script({GL_INVALID_OPERATION});
    LogCapture log;
    EXPECT_FALSE(CheckGLErrors(m_Api, kGLErrorCheckPrefix, "plugin.cpp", 42));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_OPERATION: Operation illegal in current state", entries[0].message);
    EXPECT_EQ(uint32_t(kLogModeAssert), entries[0].mode);
    EXPECT_EQ("plugin.cpp", entries[0].file);
    EXPECT_EQ(42, entries[0].line);
    // One read fetches the error and a second finds the queue empty.
    EXPECT_EQ(2, gScriptedErrorReads);
}

TEST_F(GLErrorChecksTest, ANullPrefixReportsTheTextAlone)
{
    // Two different codes show that each gets an entry of its own, in queue order, and that the
    // separator goes away together with the prefix.
    Script({0x503, 0x504});
    LogCapture log;
    EXPECT_FALSE(CheckGLErrors(m_Api, nullptr, "", 1));
    EXPECT_EQ((std::vector<std::string> {"GL_STACK_OVERFLOW_KHR: OpenGL stack overflow", "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"}),
        log.Messages());
}

TEST_F(GLErrorChecksTest, ACheckReportsElevenErrorsThenTheNoticeAndLeavesTheRestQueued)
{
    const struct
    {
        size_t pending;
        // Errors still queued after the check: of 20 pending, 11 are reported and 9 stay.
        size_t left;
    } cases[] = {{10, 0}, {11, 0}, {20, 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pending);
        Script(std::vector<GLenum>(c.pending, GL_INVALID_VALUE));
        LogCapture log;
        ConsoleCapture console;
        EXPECT_FALSE(CheckGLErrors(m_Api, kGLErrorCheckPrefix, "f", 1));
        EXPECT_EQ(std::min<size_t>(c.pending, 11), log.CountContaining("GL_INVALID_VALUE: Numeric argument out of range"));
        // The notice comes with the eleventh error, so 10 pending errors do not raise it and 11
        // do. It is looked for in the console text, while the errors themselves are counted in the
        // log.
        const bool notice = c.pending >= 11;
        EXPECT_EQ(notice, console.Text().find("GLES: error count exceeds 10, stop reporting errors\n") != std::string::npos)
            << console.Text();
        EXPECT_EQ(c.left, gScriptedErrors.size());
        // Ten errors end on the eleventh read, which finds the queue empty; the eleventh error ends
        // the check without another read.
        EXPECT_EQ(notice ? 11 : int32_t(c.pending) + 1, gScriptedErrorReads);
    }
}

class GLErrorChecksContextTest : public GLContextTest
{
};

TEST_F(GLErrorChecksContextTest, ADriversErrorIsDrainedByTheCheck)
{
    // Announces the error to the fixture beforehand; the last line of the test confirms that
    // exactly one was seen.
    ExpectGLErrors(1);
    // 0xFFFF is no GL capability, so the driver raises GL_INVALID_ENUM.
    m_Api.glEnable(0xFFFF);
    LogCapture log;
    EXPECT_FALSE(CheckGLErrors(m_Api, kGLErrorCheckPrefix, "f", 3));
    EXPECT_EQ((std::vector<std::string> {"OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range"}), log.Messages());
    // The first check took the error out of the driver, so the same check now succeeds.
    EXPECT_TRUE(CheckGLErrors(m_Api, kGLErrorCheckPrefix, "f", 3));
    EXPECT_EQ(1, ExpectedGLErrorsSeen());
}

TEST_F(GLErrorChecksContextTest, TheContextCheckRecordsTheCallSiteAndReportsAMissingContext)
{
    LogCapture log;
    CheckGLContext(m_Api, "glDrawArrays", "draw.cpp", 12);
    EXPECT_TRUE(log.Empty());
    const GLCallSite& site = m_Api.m_DebugOutput->GetCallSite();
    EXPECT_STREQ("glDrawArrays", site.function);
    EXPECT_STREQ("draw.cpp", site.file);
    EXPECT_EQ(12, site.line);

    // Leaves this thread without a context, the state in which the next two checks have to report.
    ASSERT_TRUE(m_Display.MakeCurrentOnThread(nullptr));
    CheckGLContext(m_Api, "glClear", "clear.cpp", 5);
    // Without a function name the message loses its "glClear: " part.
    CheckGLContext(m_Api, nullptr, "clear.cpp", 6);
    // The context is made current again before the entries are examined, so a failed assertion
    // below does not leave the fixture without one.
    ASSERT_TRUE(m_Display.MakeCurrentOnThread(GetMaster()));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("glClear: no current context", entries[0].message);
    EXPECT_EQ(uint32_t(kLogModeAssert), entries[0].mode);
    EXPECT_EQ("clear.cpp", entries[0].file);
    EXPECT_EQ(5, entries[0].line);
    EXPECT_EQ("no current context", entries[1].message);
}
