/*
 * Checks how two tables keyed by id treat their entries: the texture functions working on the
 * global TextureIdMap, and VKComputeBufferTable. The texture functions are templates, so they run
 * here with a small type that counts its creations and destructions in TableTestOwner, where a
 * leak or a double destruction shows up. Since the map is global, each fixture test starts with a
 * new one.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKComputeBufferTable.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"

namespace
{
struct TableTestOwner
{
    int made = 0;
    int destroyed = 0;
};

// Stands for the device's texture class: made with its owner, counting its own life.
struct TableTestTexture
{
    explicit TableTestTexture(TableTestOwner& owner) : m_Owner(owner) { ++m_Owner.made; }
    ~TableTestTexture() { ++m_Owner.destroyed; }
    // The destructor writes to the owner, so the owner has to outlive each texture.
    TableTestOwner& m_Owner;
};

class VKTextureTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears away a map left by an earlier test. It also runs when there is none, as TearDown
        // does after a test that destroyed the map itself.
        DestroyTextureIdMap();
        CreateTextureIdMap();
    }
    void TearDown() override { DestroyTextureIdMap(); }
    TableTestOwner m_Owner;
};
} // namespace

TEST_F(VKTextureTableTest, RecordsAreMadeOnceAndDestroyedWithTheirId)
{
    EXPECT_EQ(FindTexture<TableTestTexture>(7), nullptr);
    TableTestTexture* texture = GetOrCreateTexture<TableTestTexture>(7, m_Owner);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(&texture->m_Owner, &m_Owner);
    EXPECT_EQ(GetOrCreateTexture<TableTestTexture>(7, m_Owner), texture);
    EXPECT_EQ(FindTexture<TableTestTexture>(7), texture);
    EXPECT_EQ(m_Owner.made, 1);

    RemoveTexture<TableTestTexture>(7);
    EXPECT_EQ(m_Owner.destroyed, 1);
    EXPECT_EQ(FindTexture<TableTestTexture>(7), nullptr);
    // Neither a second removal nor an id that was never stored may touch the counter.
    RemoveTexture<TableTestTexture>(7);
    RemoveTexture<TableTestTexture>(8);
    EXPECT_EQ(m_Owner.destroyed, 1) << "absent ids destroy nothing";
}

TEST_F(VKTextureTableTest, ReservedIdsHaveNoRecordAndIdZeroIsNeverStored)
{
    ReserveTexture(9);
    EXPECT_EQ(FindTexture<TableTestTexture>(9), nullptr);
    EXPECT_EQ(GetOrCreateTexture<TableTestTexture>(9, m_Owner), nullptr);
    EXPECT_EQ(m_Owner.made, 0) << "a reserved id gets no record";
    RemoveTexture<TableTestTexture>(9);
    EXPECT_EQ(m_Owner.destroyed, 0);
    EXPECT_EQ(TextureIdMap::Find(9), nullptr) << "removal erases the reservation";
    ASSERT_NE(GetOrCreateTexture<TableTestTexture>(9, m_Owner), nullptr) << "and the id can have a record again";

    // Reserving an id with a record replaces the record's entry (the surface code owns it then).
    TableTestTexture* texture = GetOrCreateTexture<TableTestTexture>(10, m_Owner);
    ReserveTexture(10);
    EXPECT_EQ(FindTexture<TableTestTexture>(10), nullptr);
    // Reserving replaced the entry without destroying the record, and RemoveTexture can no longer
    // reach it. The test therefore runs the destructor and frees the memory itself, under the
    // label it was allocated with.
    texture->~TableTestTexture();
    FreeMemory(texture, kMemGfxDevice);

    EXPECT_EQ(GetOrCreateTexture<TableTestTexture>(0, m_Owner), nullptr);
    ReserveTexture(0);
    EXPECT_EQ(TextureIdMap::Find(0), nullptr);
    EXPECT_EQ(FindTexture<TableTestTexture>(0), nullptr);

    // An id the table refuses gets no record either, and the one made for it is not leaked.
    const int made = m_Owner.made;
    const int destroyed = m_Owner.destroyed;
    // The texture is made before the table refuses the id, hence one more on each counter.
    // Differences are compared because the steps above have already moved both.
    EXPECT_EQ(GetOrCreateTexture<TableTestTexture>(0xFFFFFFFFu, m_Owner), nullptr);
    EXPECT_EQ(m_Owner.made - made, 1);
    EXPECT_EQ(m_Owner.destroyed - destroyed, 1) << "made and destroyed again";
    RemoveTexture<TableTestTexture>(9);
}

TEST_F(VKTextureTableTest, WithoutATableNothingIsStoredOrLeaked)
{
    DestroyTextureIdMap();
    EXPECT_EQ(GetOrCreateTexture<TableTestTexture>(5, m_Owner), nullptr);
    // Holds whether no texture was made or one was made and destroyed again.
    EXPECT_EQ(m_Owner.made, m_Owner.destroyed);
    EXPECT_EQ(FindTexture<TableTestTexture>(5), nullptr);
}

TEST(VKComputeBufferTable, TheFirstBufferOfAnIdStays)
{
    VKComputeBufferTable table;
    // Invented addresses suffice because the table only keeps the pointers: registering, removing
    // and clearing must not touch the buffers.
    VKBuffer* first = reinterpret_cast<VKBuffer*>(uintptr_t(0x1000));
    VKBuffer* second = reinterpret_cast<VKBuffer*>(uintptr_t(0x2000));
    EXPECT_EQ(table.Find(3), nullptr);
    table.Register(3, first);
    table.Register(3, second);
    EXPECT_EQ(table.Find(3), first);
    table.Register(4, nullptr);
    EXPECT_EQ(table.GetSize(), 1u) << "a null buffer is not stored";
    // The null registration did not occupy the id, so a real buffer can still take it.
    table.Register(4, second);
    EXPECT_EQ(table.Find(4), second);
    table.Unregister(3);
    table.Unregister(99);
    EXPECT_EQ(table.Find(3), nullptr);
    EXPECT_EQ(table.Find(4), second);
    table.Clear();
    EXPECT_EQ(table.Find(4), nullptr);
}
