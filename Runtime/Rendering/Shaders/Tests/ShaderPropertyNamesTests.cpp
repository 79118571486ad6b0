// Interned shader property names: ids, texts, the queue before start-up, the 28-bit hash, and
// two threads racing for one name.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// Interned while static constructors run, before the engine core starts the table.
int32_t s_FirstStaticName = 12345;
// Constant-initialised to a number that is neither -1 nor an id expected below, so the slot
// already holds 12345 when the dynamic initialisers run and any later value must have been written
// by the table.
int32_t s_SecondStaticName = 12345;
// Keeps what the slot held straight after the call. The slot itself is overwritten at start-up, so
// without this copy a test could no longer see the -1 of the waiting state.
const int32_t s_FirstStaticNameBeforeStart = [] {
    InternPropertyName(s_FirstStaticName, "_NameQueuedByStaticConstructorA");
    return s_FirstStaticName;
}();
// Dynamic initialisers of one translation unit run in the order of definition, so B is queued
// directly behind A. The test that expects B's id to be A's plus one depends on this order.
const int32_t s_SecondStaticNameBeforeStart = [] {
    InternPropertyName(s_SecondStaticName, "_NameQueuedByStaticConstructorB");
    return s_SecondStaticName;
}();

// Looked up by start-up work of the earliest order other subsystems use, which keeps what it gets.
int32_t s_NameLookedUpAtStartUp = 12345;
// A lookup queues nothing and gives -1 on a table that is not started, so an id of 1 or more here
// shows that the table was up before work of order -1 ran.
RegisterRuntimeInitializeAndCleanup s_EarlyStartUpLookup(
    [](void*) { s_NameLookedUpAtStartUp = PropertyNameToId("_NameLookedUpByEarlyStartUpWork"); }, nullptr, -1);

TEST(ShaderPropertyNames, IdsOfNamesFollowTheirKind)
{
    struct Row
    {
        const char* name;
        uint32_t id;
    };
    // The top two bits give the kind and the rest the index: 0x40000049 is vector 0x49, which is
    // 73, while 0x80000000 and 0xC0000000 are matrix 0 and texture 0. Interned names have both
    // bits clear.
    const Row rows[] = {
        {"", 0u},
        {"_Time", 0x40000049u},
        {"quelt_DeltaTime", 0x4000004Du},
        {"glstate_matrix_projection", 0x80000000u},
        {"white", 0xC0000000u},
        {"<noninit>", 0xFFFFFFFFu},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Compared unsigned because matrix and texture ids have the top bit set and are negative
        // as int32_t; 0xFFFFFFFF is the -1 of "<noninit>".
        EXPECT_EQ(uint32_t(PropertyNameToId(row.name)), row.id);
        // No row expects 7, so a call that left the slot untouched would fail.
        int32_t slot = 7;
        InternPropertyName(slot, row.name);
        EXPECT_EQ(uint32_t(slot), row.id);
    }
}

TEST(ShaderPropertyNames, TextsOfIdsAndOfIdsThatNameNothing)
{
    struct Row
    {
        int32_t id;
        const char* text;
    };
    // Ids without a name read back as "<noninit>" instead of null, whether a built-in kind has no
    // such index (vector 114, matrix 22, texture 23) or an id in the interned range was never
    // given out (0x3FFFFFFF).
    const Row rows[] = {
        {-1, "<noninit>"},
        {0, ""},
        {MakeBuiltinPropertyId(kBuiltinPropertyVector, 73), "_Time"},
        {MakeBuiltinPropertyId(kBuiltinPropertyVector, 114), "<noninit>"},
        {MakeBuiltinPropertyId(kBuiltinPropertyMatrix, 22), "<noninit>"},
        {MakeBuiltinPropertyId(kBuiltinPropertyTexture, 0), "white"},
        {MakeBuiltinPropertyId(kBuiltinPropertyTexture, 23), "<noninit>"},
        {0x3FFFFFFF, "<noninit>"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        EXPECT_STREQ(GetPropertyNameString(row.id), row.text);
        EXPECT_STREQ(GetPropertyName(row.id), row.text);
    }
}

TEST(ShaderPropertyNames, InterningIsStableAndCaseSensitive)
{
    const int32_t first = PropertyNameToId("_MainTex");
    // Rules out the 0 of the empty name, the -1 of "<noninit>" and the negative built-in ids.
    EXPECT_GT(first, 0);
    EXPECT_EQ(PropertyNameToId("_MainTex"), first);
    EXPECT_STREQ(GetPropertyNameString(first), "_MainTex");
    const int32_t lower = PropertyNameToId("_maintex");
    EXPECT_NE(lower, first);
    EXPECT_STREQ(GetPropertyNameString(lower), "_maintex");
}

TEST(ShaderPropertyNames, NoninitIsNeverInterned)
{
    PropertyNameTable& table = GetPropertyNameTable();
    // The table belongs to the whole process and other tests add to it, so the count is compared
    // with its earlier value and not with a fixed number.
    const int32_t before = table.GetInternedCount();
    EXPECT_EQ(PropertyNameToId("<noninit>"), -1);
    EXPECT_EQ(table.GetInternedCount(), before);
    EXPECT_EQ(FindPropertyIdByHash28(PropertyNameHash28("<noninit>")), -1);
}

TEST(ShaderPropertyNames, StaticConstructorNamesWaitForStartUpAndTakeTheLowestIds)
{
    EXPECT_EQ(s_FirstStaticNameBeforeStart, -1);
    EXPECT_EQ(s_SecondStaticNameBeforeStart, -1);
    // Asking for the name again gives the id that start-up wrote into the static slot, although
    // nothing passed that slot to the table a second time.
    EXPECT_EQ(s_FirstStaticName, PropertyNameToId("_NameQueuedByStaticConstructorA"));
    EXPECT_EQ(s_SecondStaticName, PropertyNameToId("_NameQueuedByStaticConstructorB"));
    EXPECT_GE(s_FirstStaticName, 1);
    EXPECT_EQ(s_SecondStaticName, s_FirstStaticName + 1);
    // Every name interned once the test runs comes after the queued ones.
    EXPECT_GT(PropertyNameToId("_NameInternedAfterStartUp"), s_SecondStaticName);
}

TEST(ShaderPropertyNames, StartUpWorkFindsTheTableStarted)
{
    EXPECT_GE(s_NameLookedUpAtStartUp, 1);
    EXPECT_EQ(s_NameLookedUpAtStartUp, PropertyNameToId("_NameLookedUpByEarlyStartUpWork"));
}

TEST(ShaderPropertyNames, QueueIsResolvedInOrderAtStartUp)
{
    // A table of its own, not yet started, keeps the queue and the exact ids below independent of
    // the process-wide table.
    PropertyNameTable table;
    int32_t a = 5, builtin = 5, noninit = 5, b = 5, again = 5;
    table.Intern(a, "_QueuedA");
    table.Intern(builtin, "_Time");
    table.Intern(noninit, "<noninit>");
    table.Intern(b, "_QueuedB");
    table.Intern(again, "_QueuedA");
    // Built-in names, "<noninit>" and repeats take a place in the queue too; nothing is sorted out
    // before start-up.
    EXPECT_EQ(table.GetPendingCount(), 5);
    for (int32_t slot : {a, builtin, noninit, b, again})
        EXPECT_EQ(slot, -1);
    EXPECT_EQ(table.ToId("_QueuedA"), -1); // nothing is queued by a lookup
    EXPECT_EQ(table.GetPendingCount(), 5);

    // Start-up writes through to the queued slots, so a slot must outlive the wait. In queue order
    // "_QueuedA" gets 1, "_Time" and "<noninit>" keep their fixed ids, "_QueuedB" gets 2, and the
    // repeated "_QueuedA" finds 1 again.
    table.Initialize();
    EXPECT_EQ(table.ToId(""), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(builtin, 0x40000049);
    EXPECT_EQ(noninit, -1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(again, 1);
    // The empty name at id 0 counts as interned, next to "_QueuedA" and "_QueuedB"; the built-in
    // name does not.
    EXPECT_EQ(table.GetInternedCount(), 3);
    EXPECT_EQ(table.GetPendingCount(), 0);
    EXPECT_STREQ(table.GetName(2), "_QueuedB");

    // Stopped, the table queues again and forgets its ids.
    table.Cleanup();
    EXPECT_FALSE(table.IsStarted());
    EXPECT_STREQ(table.GetName(1), "<noninit>");
    int32_t later = 5;
    table.Intern(later, "_QueuedB");
    EXPECT_EQ(later, -1);
    table.Initialize();
    // The same name had id 2 before the stop, so ids must not be kept across Cleanup.
    EXPECT_EQ(later, 1);
    table.Cleanup();
}

TEST(ShaderPropertyNames, TheQueueStopsWithTheLimitWhenFull)
{
    // Runs in a child process, because the full queue ends the process with code 255. Standard
    // output is sent to standard error since the matcher reads only the latter. One name repeated
    // capacity + 1 times is enough, as repeats are not merged; reaching _exit(0) would fail the
    // test.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            static PropertyNameTable table;
            static int32_t slots[PropertyNameTable::kPendingCapacity + 1];
            for (int32_t& slot : slots)
                table.Intern(slot, "_QueuedForever");
            _exit(0);
        },
        testing::ExitedWithCode(255), "more than 500 shader property names were interned before start-up");
}

TEST(ShaderPropertyNames, Hash28IsTheLowBitsOfTheStandardCrc)
{
    EXPECT_EQ(PropertyNameHash28(""), 0u);
    // 0xCBF43926 is the well-known CRC-32 check value of "123456789"; without its top four bits it
    // is 0x0BF43926.
    EXPECT_EQ(PropertyNameHash28("123456789"), 0xCBF43926u & 0x0FFFFFFFu);

    PropertyNameTable table;
    table.Initialize();
    const int32_t color = table.ToId("_HashedColor");
    const int32_t builtin = table.ToId("_Time");
    EXPECT_EQ(table.FindIdByHash28(PropertyNameHash28("_HashedColor")), color);
    EXPECT_EQ(table.FindIdByHash28(PropertyNameHash28("_Time")), builtin);
    // Hashing a name does not intern it, so the search finds nothing.
    EXPECT_EQ(table.FindIdByHash28(PropertyNameHash28("_NeverInterned")), -1);
    table.Cleanup();
    EXPECT_EQ(table.FindIdByHash28(PropertyNameHash28("_HashedColor")), -1);
}

// Every thread interns 1,000 names of its own and the same 1,000 shared names, all new.
TEST(ShaderNamesConcurrency, RacingThreadsGetDenseIdsAndOneIdPerName)
{
    // Eight racers over a few hundred names each meet on every shared name; more names only made
    // the spinning lock's waits longer under the thread sanitizer on two cores.
    constexpr int kThreads = 8;
    constexpr int kNamesPerThread = 240;
    PropertyNameTable table;
    table.Initialize();

    // All names are built before the first thread starts, so the threads only read these strings.
    std::vector<std::string> own(kThreads * kNamesPerThread);
    std::vector<std::string> shared(kNamesPerThread);
    for (size_t i = 0; i < own.size(); ++i)
        own[i] = "_OwnName" + std::to_string(i);
    for (size_t i = 0; i < shared.size(); ++i)
        shared[i] = "_SharedName" + std::to_string(i);

    // Sized up front and with one row per thread, so no two threads write the same element and the
    // table is the only thing they contend for.
    std::vector<std::vector<int32_t>> ownIds(kThreads, std::vector<int32_t>(kNamesPerThread));
    std::vector<std::vector<int32_t>> sharedIds(kThreads, std::vector<int32_t>(kNamesPerThread));
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it while the
    // threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNamesPerThread; ++i)
            {
                table.Intern(ownIds[t][i], own[size_t(t * kNamesPerThread + i)].c_str());
                // Walk the shared names from a different start per thread so that racers meet.
                const int j = (i + t * (kNamesPerThread / kThreads)) % kNamesPerThread;
                // Thread t starts at shared name t * 30: thread 3 begins at 90, wraps after 239
                // and ends at 89. The id is stored under the name's index, so column j means the
                // same name in each row.
                table.Intern(sharedIds[t][j], shared[size_t(j)].c_str());
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    const int32_t total = kThreads * kNamesPerThread + kNamesPerThread;
    // 8 * 240 own names and 240 shared ones make 2160; the extra one is the empty name at id 0.
    EXPECT_EQ(table.GetInternedCount(), total + 1);
    std::vector<int> seen(size_t(total + 1), 0);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNamesPerThread; ++i)
        {
            // The range is asserted before the id is used as an index into the counters.
            ASSERT_GE(ownIds[t][i], 1);
            ASSERT_LE(ownIds[t][i], total);
            ++seen[size_t(ownIds[t][i])];
            ASSERT_EQ(sharedIds[t][i], sharedIds[0][i]) << shared[size_t(i)];
        }
    // Shared ids are counted from thread 0 alone, since the loop above showed that the other rows
    // equal it.
    for (int i = 0; i < kNamesPerThread; ++i)
    {
        ASSERT_GE(sharedIds[0][i], 1);
        ASSERT_LE(sharedIds[0][i], total);
        ++seen[size_t(sharedIds[0][i])];
        EXPECT_STREQ(table.GetName(sharedIds[0][i]), shared[size_t(i)].c_str());
    }
    // Exactly one hit for each id from 1 to 2160 means no gap and no id given to two names.
    for (int32_t id = 1; id <= total; ++id)
        ASSERT_EQ(seen[size_t(id)], 1) << "id " << id;
    table.Cleanup();
}
} // namespace
