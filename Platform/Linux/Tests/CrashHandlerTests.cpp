// The crash handler in a child process of its own: a native fault is reported with its frames
// and aborts; a fault in script code stays the runtime's, which turns it into a managed exception.
// The same program shows the log's native trace naming the frames of compiled script code.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>

#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Tests/TestPaths.h"

namespace
{
class CrashHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Scratch.Path().empty());
        ManagedRuntimeFolderOptions options;
        options.extraAssembly = "QueltMonoTestScripts.dll";
        std::string error;
        ASSERT_TRUE(WriteManagedRuntimeFolder(m_Scratch.Path() + "/Game_Data", TestProgramPath("ManagedRuntime"), options, &error))
            << error;
    }

    // The sanitizer's own fault handler stays out of the way: the faults are the engine's to report.
    ProgramRun Run(const char* mode)
    {
        return RunProgram("ASAN_OPTIONS=handle_segv=0:handle_abort=0:detect_leaks=0 '" + TestProgramPath("ManagedRuntimeCrashProgram") +
            "' '" + m_Scratch.Path() + "/Game_Data' " + mode);
    }

    ScratchFolder m_Scratch{"QueltCrashHandler"};
};

using ManagedFrameTraceTest = CrashHandlerTest;
} // namespace

TEST_F(CrashHandlerTest, ANativeFaultPrintsTheReportWithItsFramesAndAborts)
{
    const ProgramRun run = Run("native");
    // popen's shell reports a child killed by a signal as status 128 + the signal.
    const bool aborted = (WIFSIGNALED(run.waitStatus) && WTERMSIG(run.waitStatus) == SIGABRT) ||
        (WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 128 + SIGABRT);
    EXPECT_TRUE(aborted) << run.waitStatus << "\n" << run.output;
    const size_t report = run.output.find("Receiving unhandled NULL exception\n");
    ASSERT_NE(report, std::string::npos) << run.output;
    const size_t firstFrame = run.output.find("\n#0  ", report);
    ASSERT_NE(firstFrame, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("CrashProgramWriteThroughNull", firstFrame), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n#1  ", firstFrame), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" in main\n", firstFrame), std::string::npos) << run.output;
}

TEST_F(CrashHandlerTest, AManagedNullDereferenceBecomesAManagedExceptionAndNoCrashReport)
{
    const ProgramRun run = Run("managed");
    ASSERT_TRUE(WIFEXITED(run.waitStatus)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.waitStatus), 0) << run.output;
    EXPECT_NE(run.output.find("managed: caught NullReferenceException\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Receiving unhandled NULL exception"), std::string::npos) << run.output;
}

TEST_F(ManagedFrameTraceTest, FramesOfCompiledScriptCodeAreNamedByTheRuntimeInTheLogTraceAndAsScriptLocations)
{
    const ProgramRun run = Run("trace");
    ASSERT_TRUE(WIFEXITED(run.waitStatus)) << run.output;
    ASSERT_EQ(WEXITSTATUS(run.waitStatus), 0) << run.output;
    const size_t begin = run.output.find("trace:\n");
    const size_t end = run.output.find("end of trace\n");
    ASSERT_NE(begin, std::string::npos) << run.output;
    ASSERT_NE(end, std::string::npos) << run.output;
    const std::string trace = run.output.substr(begin, end - begin);
    // The unnamed line keeps its first four characters, then the label, then the runtime's name.
    const std::string managedLine = "\n??? [Mono JITed code]                  ";
    const size_t script = trace.find(managedLine);
    ASSERT_NE(script, std::string::npos) << trace;
    // The compiled code that called into the engine: the internal call's wrapper.
    EXPECT_NE(trace.find("QueltTests.NativeCalls:PrintNativeStackTrace", script), std::string::npos) << trace;
    // No frame of compiled code is left unnamed.
    EXPECT_EQ(trace.find("\n??? [0x"), std::string::npos) << trace;

    // The same frames as script locations (the program runs without debug information: no file).
    EXPECT_NE(run.output.find("script frame: PrintNativeStackTrace | (wrapper managed-to-native) "
                              "QueltTests.NativeCalls:PrintNativeStackTrace () | QueltMonoTestScripts | :0\n"),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("native frame: not described untouched\n"), std::string::npos) << run.output;
}
