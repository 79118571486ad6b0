// The kit's memory budget per holder: the budget table, the processor bytes, the computing and
// idle budgets applied to a real kit handle, escalation, and the owner's hand-over and release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Kit/KitInterface.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"
#include "Runtime/Procedural/System/SubstanceBudget.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"

namespace
{
// File-wide because the budget calls its start hook as a plain function that takes only the handle
// and a number. SetUp resets it so that counts do not carry over between tests.
int g_Starts = 0;
int32_t CountingStart(KitHandle*, uint32_t)
{
    ++g_Starts;
    return kKitOk;
}
// A fixed count keeps the budget's processor share the same on every machine that runs the tests.
int32_t EightProcessors()
{
    return 8;
}

// Forgets holders in the budget as the processing system does.
struct BudgetOwnerStandIn : SubstanceHolderOwner
{
    explicit BudgetOwnerStandIn(SubstanceBudget& b) : budget(b) {}
    // Runs when a holder goes away. Without it the budget would keep a pointer to a freed holder
    // as its owner.
    void ForgetHolder(SubstanceHandleHolder* holder) override { budget.ForgetOwner(holder); }
    void ReleaseKitHandle(KitHandle* handle) override { KitReleaseHandle(handle); }
    SubstanceBudget& budget;
};

class SubstanceBudgetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the context or any holder exists, so TearDown can compare against a state in
        // which the fixture has allocated nothing.
        m_LiveBefore = GetMemoryLabelLiveBytes(kMemSubstance);
        g_Starts = 0;
        m_Budget.m_Start = &CountingStart;
        m_Budget.m_ProcessorCount = &EightProcessors;
        SetSubstanceHolderOwner(&m_Owner);
        ASSERT_EQ(kKitOk, KitCreateContext(&m_Context, nullptr, kKitEngineVersion, 0));
    }
    void TearDown() override
    {
        // The installed owner is a member of this fixture, so it is withdrawn before the fixture
        // dies. Tests must have released their holders by now, because their kit handles are
        // released through that owner and belong to the context released next.
        SetSubstanceHolderOwner(nullptr);
        KitReleaseContext(m_Context);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemSubstance), m_LiveBefore);
    }

    /// A holder with one reference over a real handle of the three-output graph.
    SubstanceHandleHolder* MakeHolder()
    {
        dynamic_array<uint8_t> package(kMemSubstance);
        WriteProceduralPackage(kittest::MakeThreeOutputGraph(4), package);
        KitLinkerContext* context = nullptr;
        KitLinkerHandle* linker = nullptr;
        KitCreateLinkerContext(&context, kKitLinkerVersion, kKitLinkerPlatform);
        KitCreateLinkerHandle(&linker, context);
        substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
        substanceLinkerHandleSelectOutputs(linker, 1, kittest::kMaskOutput);
        const void* data = nullptr;
        size_t size = 0;
        substanceLinkerHandleLink(linker, &data, &size);
        SubstanceHandleHolder* holder = SubstanceHandleHolder::Create();
        // The holder gets its own copy, made before the linker handle that handed out the data is
        // released. The kit handle is initialised from this same copy, so the two must stay
        // together.
        void* copy = AllocateMemory(size, 32, kMemSubstance);
        std::memcpy(copy, data, size);
        holder->m_LinkedBuffer = copy;
        holder->m_LinkedSize = size;
        KitReleaseLinkerHandle(linker);
        KitReleaseLinkerContext(context);
        // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in
        // a function that returns one.
        EXPECT_EQ(kKitOk, substanceHandleInit(&holder->m_KitHandle, m_Context, copy, size, nullptr));
        // Create leaves the count at zero. This is the reference that the test's own Release
        // drops.
        holder->AddRef();
        return holder;
    }

    SubstanceBudget m_Budget;
    // Declared after m_Budget because it binds a reference to it, and members are constructed in
    // declaration order.
    BudgetOwnerStandIn m_Owner{m_Budget};
    KitContext* m_Context = nullptr;
    int64_t m_LiveBefore = 0;
};
}

TEST(SubstanceBudgetTable, CacheSizesGiveTheirBudgets)
{
    // Indices 0 to 2 double from 128 MiB, and 3 gives 0, which means unlimited. Any other index,
    // negative ones included, falls back to one byte.
    const struct
    {
        int32_t index;
        uint64_t bytes;
    } rows[] = {{0, 134217728u}, {1, 268435456u}, {2, 536870912u}, {3, 0}, {4, 1}, {5, 1}, {-1, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(CacheSizeToBudget(row.index), row.bytes) << row.index;
}

TEST(SubstanceBudgetTable, ProcessorBytesFollowTheUsage)
{
    // Eight processors: usage 1 frees all but the first, usage 2 the upper half, others none.
    const struct
    {
        int32_t usage;
        int32_t firstUsed;
    } rows[] = {{1, 1}, {2, 4}, {3, 32}, {0, 32}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.usage);
        const KitResourceSettings settings = MakeKitResourceSettings(8, row.usage, 77);
        // Slot i is byte 4 + i. For usage 2, eight processors give a limit of 4, so slots 0 to 3
        // hold 9 and slots 4 to 31 hold 1. A limit of 32 lies past the last slot, so all of them
        // hold 9.
        for (int32_t i = 0; i < 32; ++i)
            EXPECT_EQ(settings.bytes[4 + i], i >= row.firstUsed ? 1 : 9) << i;
        uint64_t budget = 0;
        std::memcpy(&budget, settings.bytes + 72, 8);
        EXPECT_EQ(budget, 77u);
        // Bytes next to the fields must stay zero: 3 and 36 enclose the 32 processor slots, 71 and
        // 80 the eight budget bytes.
        for (int b : {0, 1, 2, 3, 36, 71, 80, 111})
            EXPECT_EQ(settings.bytes[b], 0) << b;
    }
    // One processor: half is still 1.
    const KitResourceSettings one = MakeKitResourceSettings(1, 2, 0);
    // Halving one processor in integers gives 0, so the result is raised to 1 and slot 0 still
    // holds 9.
    EXPECT_EQ(one.bytes[4], 9);
    EXPECT_EQ(one.bytes[5], 1);
}

TEST(SubstanceBudgetTable, SettingTheCacheSizeDerivesTheComputingLevel)
{
    SubstanceHandleHolder* holder = SubstanceHandleHolder::Create();
    holder->AddRef();
    EXPECT_EQ(holder->m_CacheSize, 4);
    const struct
    {
        int32_t cacheSize, level;
    } rows[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {7, 0}, {-2, 0}};
    for (const auto& row : rows)
    {
        // Sizes 0 to 2 compute one level higher, 3 is already unlimited and stays, and sizes
        // outside the table give level 0. The size itself is stored as given, even when it is out
        // of range.
        holder->SetCacheSize(row.cacheSize);
        EXPECT_EQ(holder->m_BudgetLevel, row.level) << row.cacheSize;
        EXPECT_EQ(holder->m_CacheSize, row.cacheSize);
    }
    holder->Release();
}

TEST_F(SubstanceBudgetTest, AFreshHolderComputesWith128MiBAndIdlesWithOneByte)
{
    SubstanceHandleHolder* holder = MakeHolder();
    m_Budget.SetBudgetOwner(holder);
    // The computing budget comes from the level, 0 on a fresh holder and so 128 MiB. The idle
    // budget below comes from the cache size, 4 on a fresh holder and so one byte.
    EXPECT_EQ(KitGetMemoryBudget(holder->m_KitHandle), 134217728u);
    EXPECT_EQ(g_Starts, 1);
    m_Budget.SetMemoryBudget(holder, false, false);
    EXPECT_EQ(KitGetMemoryBudget(holder->m_KitHandle), 1u);
    holder->Release();
}

TEST_F(SubstanceBudgetTest, TheOwnerHandsTheBudgetOverOnlyToAnotherHandle)
{
    SubstanceHandleHolder* first = MakeHolder();
    SubstanceHandleHolder* second = MakeHolder();
    m_Budget.SetBudgetOwner(first);
    m_Budget.SetBudgetOwner(first);
    // Twice on one holder: no idle budget in between, one start each.
    EXPECT_EQ(g_Starts, 2);
    EXPECT_EQ(KitGetMemoryBudget(first->m_KitHandle), 134217728u);
    m_Budget.SetBudgetOwner(second);
    // The hand-over adds two starts to the earlier two: one when the first holder gets its idle
    // budget, one when the second gets its computing budget.
    EXPECT_EQ(g_Starts, 4);
    EXPECT_EQ(KitGetMemoryBudget(first->m_KitHandle), 1u);
    EXPECT_EQ(KitGetMemoryBudget(second->m_KitHandle), 134217728u);
    EXPECT_EQ(m_Budget.GetBudgetOwner(), second);
    first->Release();
    second->Release();
}

TEST_F(SubstanceBudgetTest, EscalationRaisesTheLevelToUnlimitedAndThenStops)
{
    SubstanceHandleHolder* holder = MakeHolder();
    const uint64_t expected[] = {268435456u, 536870912u, 0, 0};
    for (int call = 0; call < 4; ++call)
    {
        m_Budget.OnBudgetExceeded(holder);
        EXPECT_EQ(KitGetMemoryBudget(holder->m_KitHandle), expected[call]) << call;
        // Calls 0, 1 and 2 raise the level to 1, 2 and 3. Call 3 finds it at 3 and leaves it
        // there, so the budget stays 0, unlimited.
        EXPECT_EQ(holder->m_BudgetLevel, call < 3 ? call + 1 : 3);
    }
    // Escalation during a computation never starts another.
    EXPECT_EQ(g_Starts, 0);
    // A null holder must be accepted and ignored.
    m_Budget.OnBudgetExceeded(nullptr);
    holder->Release();
}

TEST_F(SubstanceBudgetTest, AKitThatRefusesTheBudgetIsLogged)
{
    SubstanceHandleHolder* holder = SubstanceHandleHolder::Create();
    holder->AddRef();
    // This holder was given no kit handle, so the real start call is put back to refuse it;
    // CountingStart would report success. Both texts are expected, which shows that the start is
    // still tried after the budget was refused.
    m_Budget.m_Start = &KitStart;
    LogCapture capture;
    m_Budget.SetMemoryBudget(holder, true, false);
    EXPECT_TRUE(capture.Contains("Failed to set substance memory budget"));
    EXPECT_TRUE(capture.Contains("Failed to update substance memory budget"));
    holder->Release();
}

TEST_F(SubstanceBudgetTest, ReleasingTheOwnersLastReferenceLeavesNoOwner)
{
    SubstanceHandleHolder* holder = MakeHolder();
    m_Budget.SetBudgetOwner(holder);
    ASSERT_EQ(m_Budget.GetBudgetOwner(), holder);
    holder->Release();
    // The holder is freed by now, so the budget has to answer null and not the old address.
    EXPECT_EQ(m_Budget.GetBudgetOwner(), nullptr);
}
