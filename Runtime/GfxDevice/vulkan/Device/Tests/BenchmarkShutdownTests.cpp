// The benchmark programs' shutdown: the objects kept on the shared Vulkan context go before main
// returns, while statics made after the context (as the driver's compiler makes its tables during
// the benchmarks) still live; the exit handler kept as a backstop then finds nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkContext.h"

namespace
{
std::vector<int> g_BenchShutdownOrder;

void RecordBenchShutdownOne()
{
    g_BenchShutdownOrder.push_back(1);
}

void RecordBenchShutdownThree()
{
    g_BenchShutdownOrder.push_back(3);
}

void RecordBenchShutdownTwoAndAddThree()
{
    g_BenchShutdownOrder.push_back(2);
    AddBenchmarkShutdownStep(&RecordBenchShutdownThree);
}

TEST(BenchmarkShutdown, StepsRunNewestFirstOnceWithAStepAddedMeanwhileBeforeTheOlderOnes)
{
    g_BenchShutdownOrder.clear();
    AddBenchmarkShutdownStep(&RecordBenchShutdownOne);
    AddBenchmarkShutdownStep(&RecordBenchShutdownTwoAndAddThree);
    RunBenchmarkShutdownSteps();
    EXPECT_EQ(g_BenchShutdownOrder, (std::vector<int>{2, 3, 1}));

    RunBenchmarkShutdownSteps();
    EXPECT_EQ(g_BenchShutdownOrder, (std::vector<int>{2, 3, 1}));
    AddBenchmarkShutdownStep(&RecordBenchShutdownOne);
    RunBenchmarkShutdownSteps();
    EXPECT_EQ(g_BenchShutdownOrder, (std::vector<int>{2, 3, 1, 1}));
}

// Set by the destructor of a static made after the shared context.
bool g_BenchShutdownLateStaticGone = false;

struct BenchShutdownLateStatic
{
    ~BenchShutdownLateStatic() { g_BenchShutdownLateStaticGone = true; }
};

void MakeBenchShutdownLateStatic()
{
    static BenchShutdownLateStatic made;
    (void)made;
}

struct BenchShutdownKeptObject
{
    ~BenchShutdownKeptObject()
    {
        std::fprintf(stderr, g_BenchShutdownLateStaticGone ? "kept object destroyed after a later static\n"
                                                           : "kept object destroyed while a later static lived\n");
        std::fflush(stderr);
    }
};

// The process-wide context, empty in the child: the teardown makes no Vulkan call.
VKContext* MakeBenchShutdownContext()
{
    return &GetVulkanContext();
}

void RunBenchShutdownProgram()
{
    GetBenchmarkVulkanContext(&MakeBenchShutdownContext);
    KeepUntilBenchmarkExit(new BenchShutdownKeptObject());
    MakeBenchShutdownLateStatic();
    // What a benchmark main does after its benchmarks.
    RunBenchmarkShutdownSteps();
    std::fprintf(stderr, "main returns\n");
    std::fflush(stderr);
    std::exit(0);
}

TEST(BenchmarkShutdown, KeptVulkanObjectsGoBeforeMainReturnsAndOnlyOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunBenchShutdownProgram(), testing::ExitedWithCode(0),
        "kept object destroyed while a later static lived\nmain returns\n$");
}
} // namespace
