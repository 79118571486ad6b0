// Sorting groups: the depth-first orders of a tree of groups and renderers, the limit on the
// members one root orders (counted in sorting entries), the swap-remove of the manager with the
// moved group re-ordering, an inner group becoming a root when the outer is disabled, the 16-bit
// order, the layer-ID check, and the stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sorting/SortingGroupsManager.h"
#include "Runtime/2D/Sprites/Tests/SpriteRendererTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Culling/SortingGroupRecords.h"
#include "Runtime/Rendering/Sprites/SortingGroupScriptOperations.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

/// A renderer of as many sorting entries as a test gives it, each with its own key and word.
class ManyEntriesRenderer : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(ManyEntriesRenderer, Renderer)
public:
    ManyEntriesRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererTypeNone, label, mode) {}

    // Gives every entry the default word again, dropping group IDs and orders written before. The
    // keys cycle through 11 values, so many entries tie: entries 0, 11 and 22 have 0x80008000,
    // entry 12 has 0x80008001.
    void SetEntryCount(int32_t count)
    {
        m_Words.assign(size_t(count), kDefaultSortingGroupWord);
        m_Keys.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            m_Keys[size_t(i)] = 0x80008000u + uint32_t(i % 11);
    }
    int32_t GetSortingEntryCount() const override { return int32_t(m_Words.size()); }
    // One word holds both values, the group ID above the order bits. With 12 order bits, ID 3 and
    // order 5 make 0x3005.
    uint32_t GetSortingGroupID(int32_t entry) const override { return m_Words[size_t(entry)] >> kSortingGroupIDShift; }
    void SetSortingGroupID(uint32_t id, int32_t entry) override
    {
        uint32_t& word = m_Words[size_t(entry)];
        // Each setter replaces its own part of the word and keeps the other, so IDs and orders can
        // be written in either sequence.
        word = (word & kSortingGroupOrderMask) | (id << kSortingGroupIDShift);
    }
    uint32_t GetSortingGroupOrder(int32_t entry) const override { return m_Words[size_t(entry)] & kSortingGroupOrderMask; }
    void SetSortingGroupOrder(uint32_t order, int32_t entry) override
    {
        uint32_t& word = m_Words[size_t(entry)];
        word = (word & ~kSortingGroupOrderMask) | (order & kSortingGroupOrderMask);
    }
    uint64_t GetSortingData(int32_t entry) const override
    {
        // The word goes above the key, so comparing these values sorts by group ID first, then by
        // order in the group, and by the entry's own key last.
        return (uint64_t(m_Words[size_t(entry)]) << 32) | m_Keys[size_t(entry)];
    }

private:
    // One word and one key per entry. The two vectors have the same length, which is the entry
    // count.
    std::vector<uint32_t> m_Words;
    std::vector<uint32_t> m_Keys;
};

QUELT_IMPLEMENT_OBJECT_CLASS(ManyEntriesRenderer, 1740213418, false)

namespace
{
// Adds the sorting group class to the sprite renderer fixture and checks that each test leaves the
// manager with as many groups as it found.
class SortingGroupTest : public SpriteRendererTest
{
protected:
    void RegisterHandlers(MessageHandlerTable& table) override
    {
        SpriteRendererTest::RegisterHandlers(table);
        SortingGroup::InitializeClass();
    }
    void TearDownClasses() override
    {
        // Undone in the reverse order of RegisterHandlers: the group class goes before the classes
        // of the base fixture.
        SortingGroup::CleanupClass();
        SpriteRendererTest::TearDownClasses();
    }
    void SetUp() override
    {
        SpriteRendererTest::SetUp();
        ASSERT_NE(SortingGroupsManager::Get(), nullptr);
        // The manager is not made by the fixture and may already hold groups, so tests compare
        // with this count instead of zero.
        m_GroupsBefore = SortingGroupsManager::Get()->GetGroupCount();
    }
    void TearDown() override
    {
        // Most tests end with their groups still active. The base teardown has to come first, or
        // the count would include them.
        SpriteRendererTest::TearDown();
        EXPECT_EQ(SortingGroupsManager::Get()->GetGroupCount(), m_GroupsBefore) << "a group stayed registered";
    }

    SortingGroup& AddGroup(GameObject& node, int32_t order = 0)
    {
        SortingGroup& group = *Add<SortingGroup>(node);
        // With the default of 0 this changes nothing, as a new group's order is 0 already.
        group.SetSortingOrder(order);
        return group;
    }
    SpriteRenderer& AddRendererNode(const char* name, GameObject* parent, int32_t order)
    {
        GameObject* node = MakeNode(name, parent);
        SpriteRenderer& renderer = *Add<SpriteRenderer>(*node);
        renderer.SetSortingOrder(order);
        return renderer;
    }
    // Stands in for the player-loop entry, so a test chooses the moment when pending re-orders run
    // and can look at the flags before it.
    static void Update() { SortingGroupsManager::Get()->Update(); }

    uint32_t m_GroupsBefore = 0;
};

uint32_t GroupIDOf(const Renderer& renderer)
{
    return renderer.GetSortingGroupID(0);
}

uint32_t OrderOf(const Renderer& renderer)
{
    // Reads the order out of the combined sorting data, not through the order getter, so the tests
    // check the value that takes part in sorting.
    return uint32_t(renderer.GetSortingData(0) >> 32) & kSortingGroupOrderMask;
}
} // namespace

TEST_F(SortingGroupTest, MembersAreNumberedDepthFirstByKeyWithTheRootsIndex)
{
    GameObject* root = MakeNode("G");
    SortingGroup& outer = AddGroup(*root);
    SpriteRenderer& r1 = AddRendererNode("r1", root, 5);
    SpriteRenderer& r2 = AddRendererNode("r2", root, -5);
    GameObject* innerNode = MakeNode("N", root);
    SortingGroup& inner = AddGroup(*innerNode);
    SpriteRenderer& r3 = AddRendererNode("r3", innerNode, 2);
    SpriteRenderer& r4 = AddRendererNode("r4", innerNode, 1);
    SpriteRenderer& outside = AddRendererNode("outside", nullptr, 1);
    Update();

    // By key, the root's children are r2 (-5), N (0) and r1 (5), and N's are r4 (1) and r3 (2).
    // Numbering starts at 1 and goes through N's whole subtree before moving on, so r1 gets 5
    // although it is only third among the root's children.
    EXPECT_EQ(OrderOf(r2), 1u);
    EXPECT_EQ(inner.GetOrderInParent(), 2u) << "the nested group takes one place, its members follow";
    EXPECT_EQ(OrderOf(r4), 3u);
    EXPECT_EQ(OrderOf(r3), 4u);
    EXPECT_EQ(OrderOf(r1), 5u);
    for (const Renderer* member : {&r1, &r2, &r3, &r4})
        EXPECT_EQ(GroupIDOf(*member), outer.GetIndex()) << "every member carries the root's index";
    EXPECT_EQ(inner.GetParentGroupIndex(), outer.GetIndex());
    EXPECT_EQ(outer.GetParentGroupIndex(), kSortingGroupNone);
    EXPECT_EQ(GroupIDOf(outside), kSortingGroupNone);
    EXPECT_FALSE(outer.GetNeedsUpdate());

    dynamic_array<SortingGroupRecord> records(kMemTempAlloc);
    SortingGroupsManager::Get()->CopyRecords(records);
    // The records are indexed by group index below, so a short array must end the test here.
    ASSERT_GT(records.size(), size_t(outer.GetIndex()));
    EXPECT_EQ(records[outer.GetIndex()].sortingKey, 0x80008000u) << "((L + 0x8000) << 16) | (O + 0x8000)";
    // The culling's copy is the manager's: the root's key at its Transform's place.
    dynamic_array<RenderSortingGroup> culled(kMemTempAlloc);
    CopySortingGroupRecords(culled);
    ASSERT_EQ(culled.size(), records.size());
    EXPECT_EQ(culled[outer.GetIndex()].sortingKey, 0x80008000u);
    EXPECT_EQ(culled[outer.GetIndex()].bounds.m_Center, root->GetTransform()->GetPosition());

    // A renderer's new order re-orders its group at the next update.
    r1.SetSortingOrder(-10);
    // The setter only marks the group. The orders checked below change in the Update that follows.
    EXPECT_TRUE(outer.GetNeedsUpdate());
    Update();
    // r1's -10 now sorts before r2's -5, so the two take the first places and N's subtree comes
    // after them.
    EXPECT_EQ(OrderOf(r1), 1u);
    EXPECT_EQ(OrderOf(r2), 2u);
}

TEST_F(SortingGroupTest, DisablingTheOuterGroupMakesTheInnerOneARoot)
{
    GameObject* root = MakeNode("G");
    SortingGroup& outer = AddGroup(*root);
    GameObject* innerNode = MakeNode("N", root);
    SortingGroup& inner = AddGroup(*innerNode);
    SpriteRenderer& renderer = AddRendererNode("r", innerNode, 0);
    Update();
    // At this point the inner group holds place 1 under the outer one and the renderer place 2.
    EXPECT_EQ(GroupIDOf(renderer), outer.GetIndex());
    outer.SetEnabled(false);
    Update();
    EXPECT_EQ(inner.GetParentGroupIndex(), kSortingGroupNone);
    EXPECT_EQ(GroupIDOf(renderer), inner.GetIndex());
    // The inner group now heads its own tree and takes no place in it, so its first member is
    // numbered 1 again.
    EXPECT_EQ(OrderOf(renderer), 1u);
}

TEST_F(SortingGroupTest, TheLimitCountsSortingEntriesAndGroups)
{
    struct Row
    {
        const char* what;
        int32_t firstEntries;
        int32_t secondEntries;
        bool ordered;
    };
    // The root itself is one member. Two renderers whose entries make 4094 with it 4095; one entry
    // more is past the 12-bit orders, though the renderers are only two.
    const Row rows[] = {
        {"4095 members", 2000, 2094, true},
        {"4096 members", 2000, 2095, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GameObject* root = MakeNode("G");
        SortingGroup& group = AddGroup(*root);
        auto* first = Add<ManyEntriesRenderer>(*MakeNode("first", root));
        auto* second = Add<ManyEntriesRenderer>(*MakeNode("second", root));
        first->SetEntryCount(row.firstEntries);
        second->SetEntryCount(row.secondEntries);
        // SetEntryCount tells no group about the new entries, so the test asks for the re-order
        // itself.
        group.SetNeedsUpdate(true);
        // Capturing starts right before the update, so only messages from this re-order count.
        LogCapture log;
        Update();
        // Compares two booleans: the message must be there for the row past the limit and absent
        // for the other. That is why the text can name 4096 in both rows.
        EXPECT_EQ(log.Contains("Number of renderers and sorting groups handled (4096) is greater than the limit (4095), "
                               "Sorting Group is disabled."),
            !row.ordered);
        uint32_t highest = 0;
        for (const ManyEntriesRenderer* renderer : {first, second})
            for (int32_t entry = 0; entry < renderer->GetSortingEntryCount(); ++entry)
            {
                highest = std::max(highest, renderer->GetSortingGroupOrder(entry));
                // An assertion that ends the test at the first wrong ID, where an expectation
                // could report thousands of entries.
                ASSERT_EQ(renderer->GetSortingGroupID(entry), group.GetIndex()) << "the group IDs are written either way";
            }
        // The root counts towards the limit but gets no order, so the 4094 entries of the first
        // row are numbered 1 to 4094. Past the limit no entry may have an order at all.
        EXPECT_EQ(highest, row.ordered ? uint32_t(row.firstEntries + row.secondEntries) : 0u) << "no order wraps in 12 bits";
        // The row's group leaves the manager before the next row counts. Destroying only the root
        // GameObject left its components, the group among them, registered with a freed owner.
        group.SetEnabled(false);
    }
}

TEST_F(SortingGroupTest, UnregisteringMovesTheLastGroupIntoTheFreedPlace)
{
    SortingGroup& first = AddGroup(*MakeNode("A"));
    AddGroup(*MakeNode("B"));
    SortingGroup& last = AddGroup(*MakeNode("C"));
    Update();
    // Saved now because unregistering resets the group's index to none.
    const uint32_t freed = first.GetIndex();
    // The update has cleared the flag, so finding it set further down can only come from the move.
    ASSERT_FALSE(last.GetNeedsUpdate());
    // Disabling unregisters the group. C, registered last, moves into A's place while B keeps its
    // own.
    first.SetEnabled(false);
    EXPECT_EQ(first.GetIndex(), kSortingGroupNone);
    EXPECT_EQ(last.GetIndex(), freed);
    EXPECT_TRUE(last.GetNeedsUpdate()) << "its members carry the old index";
    EXPECT_EQ(SortingGroupsManager::Get()->GetGroup(freed), &last);
}

TEST_F(SortingGroupTest, OrdersAreSixteenBitsAndLayerIDsAreChecked)
{
    SortingGroup& group = AddGroup(*MakeNode("G"));
    Update();
    struct Row
    {
        int32_t set;
        int16_t stored;
    };
    // Truncation to 16 bits wraps by 65536: 70000 - 65536 = 4464 and 40000 - 65536 = -25536.
    for (const Row& row : {Row{70000, 4464}, Row{40000, -25536}})
    {
        group.SetSortingOrder(row.set);
        EXPECT_EQ(group.GetSortingOrder(), row.stored);
        EXPECT_TRUE(group.GetNeedsUpdate());
        // Clears the flag, so that the next row's check sees only what its own setter did.
        Update();
    }
    // 40000 is stored as -25536, which the last row left behind. The comparison must therefore use
    // the truncated value, or the group would be marked again.
    group.SetSortingOrder(40000);
    EXPECT_FALSE(group.GetNeedsUpdate()) << "the same order does nothing";

    LogCapture log;
    group.SetSortingLayerID(123456);
    EXPECT_EQ(log.CountContaining("Invalid layer id. Please use the unique id of the layer"), 1u);
    // The same capture covers both calls, so a count that stays at 1 shows that this one reported
    // nothing.
    group.SetSortingLayerID(0);
    EXPECT_EQ(group.GetSortingLayer(), 0);
    EXPECT_EQ(log.CountContaining("Invalid layer id."), 1u) << "0 is the default layer";
}

TEST_F(SortingGroupTest, TheStoredFormRoundTripsAndKeepsTheLoadedLayerID)
{
    // Made as a bare object without a GameObject, so neither this group nor the one read back
    // enters the manager.
    SortingGroup& stored = *static_cast<SortingGroup*>(MakeObject(SortingGroup::GetClassTypeRecord()));
    stored.SetSortingOrder(-7);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    SortingGroup& read = *static_cast<SortingGroup*>(MakeObject(SortingGroup::GetClassTypeRecord()));
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    EXPECT_EQ(read.GetSortingOrder(), -7);
    EXPECT_EQ(read.GetIndex(), kSortingGroupNone) << "a group outside the scene is not registered";
    // Writing the loaded group again and comparing the bytes covers every stored field, including
    // those the test does not name.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
}

TEST_F(SortingGroupTest, TheScriptOperationsReachARealGroup)
{
    // These operations were installed at run-time initialisation. Calls through them take the
    // route the script bindings use.
    SortingGroupScriptOperations* operations = GetSortingGroupScriptOperations();
    ASSERT_NE(operations, nullptr);
    GameObject* root = MakeNode("G");
    SortingGroup& group = AddGroup(*root);
    GameObject* innerNode = MakeNode("N", root);
    SortingGroup& inner = AddGroup(*innerNode);
    Update();
    EXPECT_TRUE(operations->IsSortingGroup(group));
    // A GameObject is an Object too, so it can be passed in, but its class does not derive from
    // SortingGroup.
    EXPECT_FALSE(operations->IsSortingGroup(*root));
    operations->SetSortingOrder(inner, 70000);
    EXPECT_EQ(operations->GetSortingOrder(inner), 4464);
    Update();
    // The group ID is the index of the root that orders the inner group, while GetIndex below
    // gives the inner group's own place in the manager.
    EXPECT_EQ(operations->GetSortingGroupID(inner), group.GetIndex());
    // The inner group is the root's only member, so it is first whatever its order.
    EXPECT_EQ(operations->GetSortingGroupOrder(inner), 1u);
    EXPECT_EQ(operations->GetIndex(inner), int32_t(inner.GetIndex()));
}
