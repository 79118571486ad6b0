/*
 * Checks how a BitField is stored and how masks of class version 1 change when they are read. The
 * first test works on plain bytes in both byte orders and then looks at the type tree. The second
 * stores a StoredMask with StoreObject and reads it into a BitField with ReadTypeChecked, so the
 * version in the stored tree decides whether bits are added.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Tags/BitField.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// A mask as an older version stored it: the same field under another class version.
struct StoredMask
{
    uint32_t m_Bits = 0;
    int32_t version = 2;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version comes from a field, so one struct can play both the version 1 and the
        // version 2 rows.
        transfer.SetVersion(version);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};
}

TEST(BitField, ALayerMaskIsStoredAsItsBits)
{
    BitField mask;
    mask.m_Bits = 0x80000021u;
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(mask), StoredBytes(false).Value<uint32_t>(0x80000021u).Bytes());
    BitField read;
    ReadStoredBytes<BinaryStreamReadTransfer>(StoredBytes(false).Value<uint32_t>(0x20u).Bytes(), read);
    EXPECT_EQ(read.m_Bits, 0x20u);
    ReadStoredBytes<SwappedBinaryStreamReadTransfer>(StoredBytes(true).Value<uint32_t>(0x12345678u).Bytes(), read);
    EXPECT_EQ(read.m_Bits, 0x12345678u);

    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &mask, static_cast<int32_t>(sizeof(mask)));
    build.TransferRoot(mask, "BitField");
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 2);
    const TypeTreeIterator bits = root.FirstChild();
    ASSERT_FALSE(bits.IsNull());
    EXPECT_STREQ(bits.Name(), "m_Bits");
    EXPECT_STREQ(bits.Type(), "unsigned int");
    EXPECT_EQ(bits.GetNode().m_MetaFlag, 0x400001u);
}

TEST(BitField, AVersionOneMaskSelectingLayerFiveGainsTheUpperUserLayers)
{
    struct Row
    {
        int32_t version;
        uint32_t stored;
        uint32_t read;
    };
    // Bit 5 (0x20) in a version 1 mask sets bits 16 to 31: 0x0020 becomes 0xFFFF0020. 0x0010 lacks
    // bit 5 and stays as it is, and so do version 2 masks.
    const Row rows[] = {
        {1, 0x0020u, 0xFFFF0020u},
        {1, 0x0010u, 0x0010u},
        {1, 0x0001FF20u, 0xFFFFFF20u},
        {2, 0x0020u, 0x0020u},
        {2, 0xFFFF0000u, 0xFFFF0000u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.stored);
        StoredMask old;
        old.m_Bits = row.stored;
        old.version = row.version;
        const StoredObject stored = StoreObject(old);
        BitField mask;
        ReadTypeChecked(stored.tree, stored.bytes, mask);
        EXPECT_EQ(mask.m_Bits, row.read);

        // Bit 5 has to be tested after the bytes are swapped: unswapped, 0x00000020 would look
        // like 0x20000000.
        const StoredObject swapped = StoreObject(old, true);
        BitField swappedMask;
        ReadTypeChecked(swapped.tree, swapped.bytes, swappedMask, kTransferSwapByteOrder);
        EXPECT_EQ(swappedMask.m_Bits, row.read);
    }
}
