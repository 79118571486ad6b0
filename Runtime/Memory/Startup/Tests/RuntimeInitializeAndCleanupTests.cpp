#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

// The table is the program's own and cannot be reset: these tests append entries whose callbacks
// only record into static storage, so the runner's final clean-up may run them harmlessly. Clean-up
// passes run in a child process, where running the program's real clean-ups does no damage. A
// repeated run of a test finds its earlier entries still in the table: every run records under a
// new generation, and entries of earlier generations record nothing.
namespace
{
// The calls one test's entries received, in order.
struct RuntimeInitRecorder
{
    int m_Inits[16];
    int m_InitCount;
    int m_Cleanups[16];
    int m_CleanupCount;
    int m_Generation;
};

// User data of one test entry.
struct RuntimeInitProbe
{
    RuntimeInitRecorder* m_Recorder;
    int m_Tag;
    int m_Generation;
};

// Empties the recorder for a new run of its test.
void BeginRecording(RuntimeInitRecorder& recorder)
{
    const int generation = recorder.m_Generation + 1;
    recorder = {};
    recorder.m_Generation = generation;
}

// A probe of the recorder's current run. It is never freed: the table keeps pointing at it until the
// runner's final clean-up calls it.
RuntimeInitProbe* MakeProbe(RuntimeInitRecorder& recorder, int tag)
{
    return new RuntimeInitProbe {&recorder, tag, recorder.m_Generation};
}

void RecordRuntimeInit(void* userData)
{
    RuntimeInitProbe& probe = *static_cast<RuntimeInitProbe*>(userData);
    RuntimeInitRecorder& recorder = *probe.m_Recorder;
    if (probe.m_Generation == recorder.m_Generation && recorder.m_InitCount < 16)
        recorder.m_Inits[recorder.m_InitCount++] = probe.m_Tag;
}

void RecordRuntimeCleanup(void* userData)
{
    RuntimeInitProbe& probe = *static_cast<RuntimeInitProbe*>(userData);
    RuntimeInitRecorder& recorder = *probe.m_Recorder;
    if (probe.m_Generation == recorder.m_Generation && recorder.m_CleanupCount < 16)
        recorder.m_Cleanups[recorder.m_CleanupCount++] = probe.m_Tag;
}

std::vector<int> RecordedInits(const RuntimeInitRecorder& recorder)
{
    return std::vector<int>(recorder.m_Inits, recorder.m_Inits + recorder.m_InitCount);
}

// Child side of a clean-up check: runs the pass and prints what this recorder saw on stderr.
void RunCleanupAndPrint(const RuntimeInitRecorder& recorder)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    fprintf(stderr, "cleanup:");
    for (int i = 0; i < recorder.m_CleanupCount; ++i)
        fprintf(stderr, " %d", recorder.m_Cleanups[i]);
    fprintf(stderr, "\n");
    fflush(stderr);
    _exit(0);
}

const RuntimeInitializeAndCleanupEntry* FindEntryFor(const void* userData)
{
    for (int i = 0; i < RegisterRuntimeInitializeAndCleanup::GetEntryCount(); ++i)
    {
        const RuntimeInitializeAndCleanupEntry& entry = RegisterRuntimeInitializeAndCleanup::GetEntry(i);
        if (entry.m_UserData == userData)
            return &entry;
    }
    return nullptr;
}

RuntimeInitRecorder g_OrderRecorder;
RuntimeInitRecorder g_RepeatRecorder;
RuntimeInitRecorder g_HalfRecorder;
RuntimeInitRecorder g_NestedRecorder;
// The entry the first nested init registers.
RuntimeInitProbe* g_NestedLateProbe = nullptr;

// Registers the nested entry with an order lower than everything else in the table.
void RecordAndRegisterNested(void* userData)
{
    RecordRuntimeInit(userData);
    RegisterRuntimeInitializeAndCleanup::Register(&RecordRuntimeInit, nullptr, -1000, g_NestedLateProbe);
}

// Counts live instances so construction and destruction are both seen.
struct LazyCounted
{
    LazyCounted() { ++s_Live; }
    ~LazyCounted() { --s_Live; }
    int m_Value = 7;
    static inline int s_Live = 0;
};

void RegisterUntilFullThenOnceMore()
{
    // The report goes to standard output; the death test reads standard error.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    while (RegisterRuntimeInitializeAndCleanup::GetEntryCount() < kMaxRuntimeInitializeAndCleanupEntries)
        RegisterRuntimeInitializeAndCleanup::Register(nullptr, nullptr, 0, nullptr);
    fprintf(stderr, "holding %d\n", RegisterRuntimeInitializeAndCleanup::GetEntryCount());
    fflush(stderr);
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, nullptr, 0, nullptr);
    fprintf(stderr, "registration past the limit returned\n");
    _exit(0);
}
}

TEST(RuntimeInitializeAndCleanup, InitsRunByAscendingOrderAndCleanupsInReverse)
{
    BeginRecording(g_OrderRecorder);
    for (int order : {1, -2, 0, -1})
        RegisterRuntimeInitializeAndCleanup registration(
            &RecordRuntimeInit, &RecordRuntimeCleanup, order, MakeProbe(g_OrderRecorder, order));
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();

    EXPECT_EQ(RecordedInits(g_OrderRecorder), (std::vector<int>{-2, -1, 0, 1}));
    EXPECT_EXIT(RunCleanupAndPrint(g_OrderRecorder), testing::ExitedWithCode(0), "cleanup: 1 0 -1 -2\n");
}

TEST(RuntimeInitializeAndCleanup, ASecondPassRunsOnlyEntriesAddedSinceTheFirst)
{
    BeginRecording(g_RepeatRecorder);
    RegisterRuntimeInitializeAndCleanup::Register(&RecordRuntimeInit, nullptr, 0, MakeProbe(g_RepeatRecorder, 10));
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_EQ(RecordedInits(g_RepeatRecorder), (std::vector<int>{10}));

    RegisterRuntimeInitializeAndCleanup::Register(&RecordRuntimeInit, nullptr, -1, MakeProbe(g_RepeatRecorder, 20));
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_EQ(RecordedInits(g_RepeatRecorder), (std::vector<int>{10, 20}));

    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_EQ(RecordedInits(g_RepeatRecorder), (std::vector<int>{10, 20}));
}

TEST(RuntimeInitializeAndCleanup, HalfEntriesAreCleanedUpByTheirCleanupAloneRegardlessOfInit)
{
    BeginRecording(g_HalfRecorder);
    RuntimeInitProbe* cleanupOnlyProbe = MakeProbe(g_HalfRecorder, 1);
    RuntimeInitProbe* initOnlyProbe = MakeProbe(g_HalfRecorder, 2);
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, &RecordRuntimeCleanup, 0, cleanupOnlyProbe);
    RegisterRuntimeInitializeAndCleanup::Register(&RecordRuntimeInit, nullptr, 0, initOnlyProbe);
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();

    const RuntimeInitializeAndCleanupEntry* cleanupOnly = FindEntryFor(cleanupOnlyProbe);
    const RuntimeInitializeAndCleanupEntry* initOnly = FindEntryFor(initOnlyProbe);
    ASSERT_NE(cleanupOnly, nullptr);
    ASSERT_NE(initOnly, nullptr);
    EXPECT_FALSE(cleanupOnly->m_Initialized);
    EXPECT_TRUE(initOnly->m_Initialized);
    EXPECT_EQ(RecordedInits(g_HalfRecorder), (std::vector<int>{2}));
    EXPECT_EXIT(RunCleanupAndPrint(g_HalfRecorder), testing::ExitedWithCode(0), "cleanup: 1\n");
}

TEST(RuntimeInitializeAndCleanup, AnEntryRegisteredByAnInitRunsInTheSamePassAfterAllEarlierEntries)
{
    BeginRecording(g_NestedRecorder);
    g_NestedLateProbe = MakeProbe(g_NestedRecorder, 3);
    RegisterRuntimeInitializeAndCleanup::Register(&RecordAndRegisterNested, nullptr, 0, MakeProbe(g_NestedRecorder, 1));
    RegisterRuntimeInitializeAndCleanup::Register(&RecordRuntimeInit, nullptr, 5, MakeProbe(g_NestedRecorder, 2));
    const int countBefore = RegisterRuntimeInitializeAndCleanup::GetEntryCount();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();

    EXPECT_EQ(RegisterRuntimeInitializeAndCleanup::GetEntryCount(), countBefore + 1);
    // Order -1000 would sort first, but it arrived during the walk and runs unsorted at its end.
    EXPECT_EQ(RecordedInits(g_NestedRecorder), (std::vector<int>{1, 2, 3}));
    const RuntimeInitializeAndCleanupEntry* nested = FindEntryFor(g_NestedLateProbe);
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(nested->m_Initialized);

    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_EQ(RecordedInits(g_NestedRecorder), (std::vector<int>{1, 2, 3}));
}

TEST(RuntimeInitializeAndCleanupDeathTest, The500thRegistrationSucceedsAndThe501stEndsTheProcess)
{
    EXPECT_EXIT(RegisterUntilFullThenOnceMore(), testing::ExitedWithCode(255),
        "holding 500\n.*RegisterRuntimeInitializeAndCleanup::Register has reached the limit 500 MaxLimit 500");
}

TEST(LazyGlobalObject, CreatesOnceAlignedAndDestroysToNull)
{
    LazyGlobalObjectSlot slot = {nullptr, kMemUtility, 64, "Counted"};

    CreateLazyGlobalObject<LazyCounted>(&slot);
    LazyCounted* first = GetLazyGlobalObject<LazyCounted>(slot);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Value, 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    CreateLazyGlobalObject<LazyCounted>(&slot);
    EXPECT_EQ(GetLazyGlobalObject<LazyCounted>(slot), first);
    EXPECT_EQ(LazyCounted::s_Live, 1);

    DestroyLazyGlobalObject<LazyCounted>(&slot);
    EXPECT_EQ(slot.m_Object, nullptr);
    EXPECT_EQ(LazyCounted::s_Live, 0);
    DestroyLazyGlobalObject<LazyCounted>(&slot);
    EXPECT_EQ(slot.m_Object, nullptr);
}
