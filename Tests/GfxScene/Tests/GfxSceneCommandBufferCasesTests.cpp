// The command buffer execution cases on the real devices: the cmdbuf scene runs them after its
// frame on GL core and on Vulkan (validation layer on), direct and threaded, and each case logs
// "cmdbuf-case NAME: ok" or "... FAILED" with what went wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
// The cases every run must report.
constexpr const char* kSceneCmdCaseNames[] = {"unknown-kind", "temporary", "viewport-stays", "builtin-past-store",
    "missing-builtin", "invalid-pass", "double-execution"};

void ExpectCommandBufferCasesPassed(const GfxSceneRun& run)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    for (const char* name : kSceneCmdCaseNames)
        EXPECT_NE(run.log.find(std::string("cmdbuf-case ") + name + ": ok"), std::string::npos) << name << "\n" << run.Report();
    EXPECT_EQ(run.log.find("cmdbuf-case"), run.log.find("cmdbuf-case unknown-kind: ok")) << "the cases run in order";
    EXPECT_EQ(run.log.find(": FAILED"), std::string::npos) << run.Report();
}

TEST(GfxSceneCommandBufferCases, ExecutionCasesPassOnGLAndVulkanInEveryThreading)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";

    for (const char* threading : {"direct", "st", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun run = RunGfxScene("cmdbuf", std::string("--device glcore --size 128x128 --threading ") + threading);
        ExpectCommandBufferCasesPassed(run);
        RemoveGfxSceneRun(run);
    }
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun run =
            RunGfxScene("cmdbuf", std::string("--device vulkan --size 128x128 --window 128x128 --threading ") + threading);
        ExpectCommandBufferCasesPassed(run);
        EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
}
} // namespace
