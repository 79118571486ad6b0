/*
 * Runs the playable asset calls against small managed test classes in a real script runtime, and
 * checks the exposed reference table against real objects. The fixture starts the runtime for each
 * test and collects the IDs of the assets made, so that TearDown can destroy them. What
 * LastingAsset hands out as its playable is chosen from native code through SetNextPlayable, which
 * lets one asset class play both the good and the bad cases.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptableObject.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Playables/Assets/Tests/TestScriptAssets.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Assets/ExposedReferenceTable.h"
#include "Runtime/Playables/Assets/PlayableAssetCalls.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
class PlayableAssetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Mono.Start()); }
    // Looks the IDs up again instead of keeping pointers, because a test may already have
    // destroyed an object, as the exposed reference test does. The fixture's members outlive this
    // call, so the runtime is still up while the assets go.
    void TearDown() override
    {
        for (const int32_t id : m_Assets)
            if (Object* object = FindRegisteredObject(id))
                DestroyObject(object);
    }

    int32_t MakeAsset(const char* className) { return MakeTestScriptAsset(className, m_Assets); }

    // Stores the handle in the script class itself, not in one asset, so it stays in force until
    // the next call. The array holds a pointer to the argument's value, as the runtime's invoke
    // expects for a struct.
    static void SetNextPlayable(PlayableHandle handle)
    {
        void* arguments[] = {&handle};
        CallTestScript("LastingAsset", "SetNext", arguments);
    }

    MonoManagerTestScope m_Mono;
    std::vector<int32_t> m_Assets;
};

// Sends the same four IDs through the class test and the duration call, which must agree on what a
// playable asset is.
TEST_F(PlayableAssetTest, OnlyScriptAssetsOfAPlayableAssetClassArePlayableAssets)
{
    const int32_t lasting = MakeAsset("LastingAsset");
    const int32_t plain = MakeAsset("PlainScriptAsset");
    struct Case
    {
        const char* what;
        int32_t id;
        bool asset;
    };
    const Case cases[] = {{"an asset class", lasting, true}, {"another script asset", plain, false}, {"none", 0, false},
        {"no such object", 0x7FFFFFF0, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(IsPlayableAsset(test.id), test.asset);
        // The -1 shows whether the call wrote anything: a refused ID must leave it as it was,
        // while LastingAsset reports 2.5.
        double duration = -1.0;
        EXPECT_EQ(GetPlayableAssetDuration(test.id, duration), test.asset);
        EXPECT_EQ(duration, test.asset ? 2.5 : -1.0);
    }
}

TEST_F(PlayableAssetTest, AnAssetWithoutADurationLastsForEverAndOneThatThrowsToo)
{
    const int32_t endless = MakeAsset("EndlessAsset");
    const int32_t throwing = MakeAsset("ThrowingAsset");
    // Starts at 0, so the infinity below must have come from the call.
    double duration = 0.0;
    EXPECT_TRUE(GetPlayableAssetDuration(endless, duration));
    EXPECT_EQ(duration, std::numeric_limits<double>::infinity());
    // Capturing begins after the endless asset was asked, so the count covers the throwing one
    // alone.
    LogCapture capture;
    duration = 0.0;
    EXPECT_TRUE(GetPlayableAssetDuration(throwing, duration));
    EXPECT_EQ(duration, std::numeric_limits<double>::infinity());
    int logged = 0;
    for (const CapturedLogEntry& entry : capture.Entries())
        logged += entry.message.find("no duration on purpose") != std::string::npos ? 1 : 0;
    // Exactly one entry proves that the exception is neither swallowed nor reported twice;
    // unrelated entries are not counted.
    EXPECT_EQ(logged, 1);
}

// One good handle is accepted first, then each way of failing is tried against the same graph.
TEST_F(PlayableAssetTest, TheAssetsPlayableIsTakenOnlyWhenItIsAValidPlayable)
{
    PlayablesTestScope scope;
    PlayableGraph& graph = scope.NewGraph();
    const int32_t lasting = MakeAsset("LastingAsset");
    const int32_t endless = MakeAsset("EndlessAsset");
    const int32_t throwing = MakeAsset("ThrowingAsset");
    const int32_t plain = MakeAsset("PlainScriptAsset");
    Playable& playable = *CreatePlayable<Playable>(graph, kPlayableKindScript);

    // This handle remains set for the call with the null graph, so the null result there comes
    // from the graph check and not from the asset having nothing to give.
    SetNextPlayable(playable.Handle());
    EXPECT_EQ(CreatePlayableFromAsset(lasting, graph.Handle(), nullptr), playable.Handle());
    // No graph, no asset: the asset's code is not asked.
    EXPECT_EQ(CreatePlayableFromAsset(lasting, kNullPlayableGraphHandle, nullptr), kNullPlayableHandle);
    EXPECT_EQ(CreatePlayableFromAsset(plain, graph.Handle(), nullptr), kNullPlayableHandle);
    EXPECT_EQ(CreatePlayableFromAsset(0, graph.Handle(), nullptr), kNullPlayableHandle);

    // Whatever else the asset's code gives is the null handle: a playable of another graph, a
    // default value, a stale handle, an exception (logged once).
    PlayableGraph& other = scope.NewGraph();
    // The handle itself is valid here; the playable is refused because it belongs to the other
    // graph.
    SetNextPlayable(CreatePlayable<Playable>(other, kPlayableKindScript)->Handle());
    EXPECT_EQ(CreatePlayableFromAsset(lasting, graph.Handle(), nullptr), kNullPlayableHandle);
    EXPECT_EQ(CreatePlayableFromAsset(endless, graph.Handle(), nullptr), kNullPlayableHandle);
    // Copied before the destruction, since the reference to the playable must not be used once the
    // graph has let it go.
    const PlayableHandle stale = playable.Handle();
    graph.DestroyPlayable(stale);
    // Destruction is deferred, so the flush is what makes the handle stale.
    graph.FlushPendingDestroys();
    SetNextPlayable(stale);
    EXPECT_EQ(CreatePlayableFromAsset(lasting, graph.Handle(), nullptr), kNullPlayableHandle);
    LogCapture capture;
    EXPECT_EQ(CreatePlayableFromAsset(throwing, graph.Handle(), nullptr), kNullPlayableHandle);
    int logged = 0;
    for (const CapturedLogEntry& entry : capture.Entries())
        logged += entry.message.find("no playable on purpose") != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 1);
    // Leaves no handle from this test's graphs behind in the script class.
    SetNextPlayable(kNullPlayableHandle);
}

// Covers the table's life in order: filling, lookup, rebinding, removal, a destroyed object, and
// entries assigned out of order.
TEST_F(PlayableAssetTest, ExposedReferencesKeepTheirKeysSortedAndTellUnboundFromMissing)
{
    const int32_t first = MakeAsset("PlainScriptAsset");
    const int32_t second = MakeAsset("PlainScriptAsset");
    Object* firstObject = FindRegisteredObject(first);
    Object* secondObject = FindRegisteredObject(second);
    ASSERT_NE(firstObject, nullptr);

    ExposedReferenceTable table;
    // The extremes and the negative keys would expose an unsigned comparison or one done by
    // subtraction. The lowest value is written as a difference because 2147483648 does not fit an
    // int.
    const int32_t keys[] = {PropertyNameOf("root"), 5, -7, PropertyNameOf("camera"), 0, -2147483647 - 1, 2147483647};
    for (const int32_t key : keys)
        table.Set(key, key % 2 == 0 ? firstObject : nullptr);
    ASSERT_EQ(table.GetEntries().size(), std::size(keys));
    // Strictly less, so this rules out duplicates as well as disorder.
    for (size_t i = 1; i < table.GetEntries().size(); ++i)
        EXPECT_LT(table.GetEntries()[i - 1].m_Key, table.GetEntries()[i].m_Key);
    for (const int32_t key : keys)
    {
        SCOPED_TRACE(key);
        bool found = false;
        // The remainder decides the binding as it did above: 0 and the lowest key are bound to the
        // object, while 5 and -7, with remainders 1 and -1, are bound to nothing.
        EXPECT_EQ(table.Get(key, found), key % 2 == 0 ? firstObject : nullptr);
        EXPECT_TRUE(found);
    }
    // Starts true, so the false expected below has to be written by Get.
    bool found = true;
    EXPECT_EQ(table.Get(6, found), nullptr);
    EXPECT_FALSE(found);

    // Replacing keeps one entry; null keeps the entry bound to nothing.
    table.Set(5, secondObject);
    EXPECT_EQ(table.Get(5, found), secondObject);
    table.Set(5, nullptr);
    EXPECT_EQ(table.Get(5, found), nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(table.GetEntries().size(), std::size(keys));
    table.Remove(5);
    // Removing a missing key changes nothing, so the size drops by one and not by two.
    table.Remove(6);
    EXPECT_EQ(table.Get(5, found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(table.GetEntries().size(), std::size(keys) - 1);

    // An object that went stays in the table and resolves to nothing.
    table.Set(8, secondObject);
    DestroyObject(secondObject);
    EXPECT_EQ(table.Get(8, found), nullptr);
    // The entry keeps its instance ID after the object is gone, so the key still counts as found.
    EXPECT_TRUE(found);

    // Entries read out of order and with a repeated key come back sorted, the last one winning.
    ExposedReferenceTable read;
    dynamic_array<ExposedReference> stored(kMemTempAlloc);
    // Key 9 is first bound to an object, then overwritten with 0, and -100 moves to the front, so
    // four inputs leave three entries.
    for (const ExposedReference entry : {ExposedReference{9, first}, ExposedReference{-3, 0}, ExposedReference{9, 0},
             ExposedReference{-100, first}})
        stored.push_back(entry);
    read.Assign(stored);
    ASSERT_EQ(read.GetEntries().size(), 3u);
    EXPECT_EQ(read.GetEntries()[0].m_Key, -100);
    EXPECT_EQ(read.GetEntries()[1].m_Key, -3);
    EXPECT_EQ(read.GetEntries()[2].m_Key, 9);
    EXPECT_EQ(read.GetEntries()[2].m_InstanceID, 0);
    // Pins the id of a known name, since a change of hash would cut stored keys off from their
    // names.
    EXPECT_EQ(PropertyNameOf("root"), int32_t(0x16F4F95B));
}
} // namespace
