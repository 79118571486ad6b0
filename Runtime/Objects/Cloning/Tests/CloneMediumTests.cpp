// The clone's medium (blocks written and read back) and its table of sources and copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Cloning/CloneMemoryWriter.h"
#include "Runtime/Objects/Cloning/CloneRemapTable.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/CacheIO/BlockListCacheReader.h"

namespace
{
// Byte i is seed + 7 * i modulo 256, so neighbours differ, and another seed changes the byte at
// every offset. Bytes left in a reused block by the case before would therefore not compare equal.
std::vector<uint8_t> CloneMediumPattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

TEST(CloneMemoryWriterTest, WritesReadBackAndKeepOneBlockMoreThanTheWholeOnes)
{
    struct Case
    {
        size_t size;
        // Expected as size / 256 + 1: 255 keeps 1, 256 already keeps 2, 1000 keeps 3 + 1 = 4 and
        // 1024 keeps 5.
        int32_t blocksKept;
    };
    // Each write reuses the blocks of the one before; a smaller one frees those beyond it.
    const Case cases[] = {{0, 1}, {255, 1}, {256, 2}, {1000, 4}, {257, 2}, {1024, 5}, {3, 1}};
    CloneMemoryWriter writer;
    uint8_t seed = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        const std::vector<uint8_t> bytes = CloneMediumPattern(c.size, seed++);
        BlockCacheWriter client;
        client.Init(writer);
        client.WriteBytes(bytes.data(), bytes.size());
        EXPECT_TRUE(client.Finish());
        // A count above 0 would mean that the client left a block pinned after finishing.
        EXPECT_EQ(writer.GetLockCount(), 0);
        EXPECT_EQ(writer.GetCompletedSize(), c.size);
        EXPECT_EQ(writer.GetBlockCount(), c.blocksKept);

        BlockListCacheReader source(writer.GetBlocks(), int32_t(c.size), CloneMemoryWriter::kBlockSize);
        BlockCacheReader reader;
        reader.Init(source, 0, c.size);
        std::vector<uint8_t> read(c.size);
        // An empty vector may answer null from data(), so nothing is read for size 0; End must
        // still answer 0 then.
        if (c.size != 0)
            reader.ReadBytes(read.data(), read.size());
        EXPECT_EQ(reader.End(), c.size);
        EXPECT_FALSE(reader.IsOutOfRange());
        EXPECT_EQ(read, bytes);
    }
    EXPECT_EQ(writer.GetPathName(), core::string("MemoryStream"));
}

TEST(CloneMemoryWriterTest, PinningABlockMakesEveryBlockBeforeIt)
{
    CloneMemoryWriter writer;
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // Nothing was written before, so blocks 0 to 3 all have to be made by this one call.
    writer.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(writer.GetBlockCount(), 4);
    EXPECT_EQ(writer.GetLockCount(), 1);
    EXPECT_EQ(end - begin, 256);
    EXPECT_EQ(begin, writer.GetBlocks()[3]);
    writer.UnlockCacheBlock(3);
    EXPECT_EQ(writer.GetLockCount(), 0);
}

TEST(CloneRemapTableTest, SortedTableAnswersCopiesAndLeavesOtherReferences)
{
    CloneRemapTable table = MakeCloneRemapTable();
    // Collection order: a GameObject, its Transform, a component, a child ...
    for (const CloneRemapPair& pair : {CloneRemapPair{-20, -120}, CloneRemapPair{-22, -122},
             CloneRemapPair{14, -124}, CloneRemapPair{-30, -126}, CloneRemapPair{6, -128}})
        ASSERT_TRUE(table.push_back(pair));
    // The pairs went in unsorted; afterwards the sources stand as -30, -22, -20, 6, 14, which the
    // lookups below depend on.
    SortCloneRemapTable(table);
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].source, table[i].source);

    CloneRemapFunctor functor(table);
    struct Case
    {
        int32_t reference;
        int32_t expected;
    };
    // The last five were not collected and try each way to miss: 0 and -24 and 7 fall between
    // sources, -1000 lies before the first and 1000 after the last, where the search ends at
    // end().
    const Case cases[] = {{-20, -120}, {-22, -122}, {14, -124}, {-30, -126}, {6, -128}, {0, 0}, {-24, -24},
        {7, 7}, {-1000, -1000}, {1000, 1000}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(functor.Remap(c.reference, 0x41), c.expected) << c.reference;
        // On a miss the two answers differ: the functor gives 7 back for 7, the lookup gives 0.
        // The expected value equal to the reference marks such a case.
        EXPECT_EQ(FindCloneOfInstanceID(table, c.reference), c.expected == c.reference ? 0 : c.expected)
            << c.reference;
    }
}
}
