/*
 * Checks how an InstanceIDRemapper pairs stored locations (file index and local ID) with instance
 * IDs in both directions. Ordinary IDs are handed out in steps of two above the highest one so
 * far, while a reserved block computes the IDs of one file from its local IDs without storing
 * entries. The tests build a fresh remapper each time, so the literal IDs they expect follow from
 * the order of calls within a test. They also cover the upper limit of the ID range and the
 * removal or replacement of mappings, after which a freed ID is not handed out again.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"

namespace
{
StoredObjectLocation RemapperLocation(int32_t fileIndex, int64_t localID)
{
    return StoredObjectLocation{fileIndex, localID};
}
} // namespace

TEST(InstanceIDRemapper, NewLocationsGetAscendingEvenIDsAndKnownOnesKeepTheirs)
{
    InstanceIDRemapper remapper;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(0, 7)), 2);
    // The same local ID in another file is a different location, so it gets the next ID rather
    // than 2.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(1, 7)), 4);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(0, 7)), 2);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 4);

    StoredObjectLocation location;
    ASSERT_TRUE(remapper.Lookup(4, location));
    EXPECT_EQ(location, RemapperLocation(1, 7));
}

TEST(InstanceIDRemapper, NoFileGivesIDZeroAndUnknownIDsGiveNoLocation)
{
    InstanceIDRemapper remapper;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(-1, 5)), 0);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 0);

    for (int32_t id : {0, 2, -12, 7})
    {
        SCOPED_TRACE(id);
        // Starts with a valid-looking location, so the check below proves that a failed lookup
        // resets it to file -1 and local ID 0.
        StoredObjectLocation location{3, 9};
        EXPECT_FALSE(remapper.Lookup(id, location));
        EXPECT_EQ(location, RemapperLocation(-1, 0));
    }
}

TEST(InstanceIDRemapper, ReservedBlockMapsLocalIDsWithoutEntriesAndOrdinaryIDsContinueAfterIt)
{
    InstanceIDRemapper remapper;
    remapper.SetHighestInstanceID(40);
    int32_t first = 0;
    int32_t last = 0;
    // The block covers local IDs 0 to 10 and starts at the next ID after 40: first is 42, last is
    // 42 + 2 * 10 = 62.
    ASSERT_TRUE(remapper.ReserveBlock(10, 5, first, last));
    EXPECT_EQ(first, 42);
    EXPECT_EQ(last, 62);
    EXPECT_EQ(remapper.GetBlockFileIndex(), 5);

    // 42 + 2 * 3 = 48 is computed from the block, which is why the mapped count stays 0.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(5, 3)), 48);
    EXPECT_EQ(remapper.GetMappedCount(), 0u);
    StoredObjectLocation location;
    ASSERT_TRUE(remapper.Lookup(48, location));
    EXPECT_EQ(location, RemapperLocation(5, 3));
    EXPECT_TRUE(remapper.IsInBlock(42));
    EXPECT_TRUE(remapper.IsInBlock(62));
    EXPECT_FALSE(remapper.IsInBlock(64));

    // Another file, and a local ID beyond the block, get ordinary IDs after the block.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(6, 3)), 64);
    // Local ID 11 would land on 64, past the block's last ID of 62, so this location is stored as
    // an ordinary mapping.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(5, 11)), 66);
    ASSERT_TRUE(remapper.Lookup(66, location));
    EXPECT_EQ(location, RemapperLocation(5, 11));

    // Clearing the block takes its computed IDs with it but does not lower the highest ID, so the
    // next new ID is 68 and not 48 again.
    remapper.ClearBlock();
    EXPECT_EQ(remapper.GetBlockFileIndex(), -1);
    EXPECT_FALSE(remapper.IsInBlock(48));
    EXPECT_FALSE(remapper.Lookup(48, location));
    // After the block, the same location is an ordinary one.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(5, 3)), 68);
}

TEST(InstanceIDRemapper, BlocksAndOrdinaryIDsNeverPassTheLargestEvenID)
{
    struct Row
    {
        const char* name;
        int32_t highest;
        int64_t blockHighestLocalID;
        bool reserved;
        int32_t expectedLast;
    };
    // A block's last ID is highest + 2 + 2 * local ID. With highest 22 below the limit, local ID
    // 10 ends exactly on the limit and 11 ends two above it. The rows with huge local IDs need the
    // sum checked in more than 32 bits, since 2 * 2^31 alone no longer fits.
    const Row rows[] = {
        {"block ending exactly at the largest ID", InstanceIDRemapper::kLargestInstanceID - 22, 10, true,
            InstanceIDRemapper::kLargestInstanceID},
        {"block one local ID too long", InstanceIDRemapper::kLargestInstanceID - 22, 11, false, 0},
        {"block past the end of 32 bits", 1000, int64_t(1) << 31, false, 0},
        {"block of a huge local ID", 0, int64_t(1) << 40, false, 0},
        {"negative local ID", 0, -1, false, 0},
        {"no room for a single ID", InstanceIDRemapper::kLargestInstanceID, 0, false, 0},
        {"a single ID at the top", InstanceIDRemapper::kLargestInstanceID - 2, 0, true,
            InstanceIDRemapper::kLargestInstanceID},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        InstanceIDRemapper remapper;
        remapper.SetHighestInstanceID(row.highest);
        // A value no block can yield here, so a refused reservation that still wrote its outputs
        // would show.
        int32_t first = -7;
        int32_t last = -7;
        EXPECT_EQ(remapper.ReserveBlock(row.blockHighestLocalID, 3, first, last), row.reserved);
        if (row.reserved)
        {
            EXPECT_EQ(last, row.expectedLast);
            EXPECT_EQ(remapper.GetHighestInstanceID(), row.expectedLast);
        }
        else
        {
            // A refused block leaves the remapper as it was.
            EXPECT_EQ(first, -7);
            EXPECT_EQ(last, -7);
            EXPECT_EQ(remapper.GetHighestInstanceID(), row.highest);
            EXPECT_EQ(remapper.GetBlockFileIndex(), -1);
            EXPECT_EQ(remapper.GetBlockFirst(), 0);
            EXPECT_EQ(remapper.GetBlockLast(), 0);
        }
    }
}

TEST(InstanceIDRemapper, ExhaustedOrdinaryIDsAreReportedAndGiveZero)
{
    InstanceIDRemapper remapper;
    // Leaves room for exactly one more ordinary ID.
    remapper.SetHighestInstanceID(InstanceIDRemapper::kLargestInstanceID - 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(0, 1)), InstanceIDRemapper::kLargestInstanceID);

    // Capturing starts after the last successful call, so the single entry expected below belongs
    // to the failing one.
    LogCapture capture;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(0, 2)), 0);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, kLogTypeError);
    EXPECT_EQ(entries[0].message,
        "Out of instance IDs for stored objects: no new stored location can be given an instance ID.");
    EXPECT_EQ(remapper.GetHighestInstanceID(), InstanceIDRemapper::kLargestInstanceID);
    StoredObjectLocation location;
    // The refused location must not have been stored under ID 0.
    EXPECT_FALSE(remapper.Lookup(0, location));
    // The known location still answers.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(0, 1)), InstanceIDRemapper::kLargestInstanceID);
}

TEST(InstanceIDRemapper, SetMappingReplacesTheMappingsOfBothTheIDAndTheLocation)
{
    InstanceIDRemapper remapper;
    const int32_t a = remapper.GetOrCreateInstanceID(RemapperLocation(0, 1));  // 2
    const int32_t b = remapper.GetOrCreateInstanceID(RemapperLocation(0, 2));  // 4
    // Moves a from local ID 1 to local ID 2, which b held. Both old pairs have to go, otherwise b
    // would still find a location that now answers with a; one mapping is left.
    remapper.SetMapping(a, RemapperLocation(0, 2));

    StoredObjectLocation location;
    ASSERT_TRUE(remapper.Lookup(a, location));
    EXPECT_EQ(location, RemapperLocation(0, 2));
    EXPECT_FALSE(remapper.Lookup(b, location));
    EXPECT_EQ(remapper.GetMappedCount(), 1u);
    // The location a used to have is free again and gets a new ID.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(0, 1)), 6);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(0, 2)), a);
}

TEST(InstanceIDRemapper, RemoveFileFreesExactlyThatFilesIDs)
{
    InstanceIDRemapper remapper;
    // The files on either side, 0 and 2, hold one mapping each to show that the removal stops at
    // the bounds of file 1.
    const int32_t before = remapper.GetOrCreateInstanceID(RemapperLocation(0, 9));
    const int32_t x = remapper.GetOrCreateInstanceID(RemapperLocation(1, 5));
    // A negative local ID sorts before the others of its file, so a removal that began at local ID
    // 0 would miss it.
    const int32_t y = remapper.GetOrCreateInstanceID(RemapperLocation(1, -3));
    const int32_t z = remapper.GetOrCreateInstanceID(RemapperLocation(1, 100));
    const int32_t after = remapper.GetOrCreateInstanceID(RemapperLocation(2, 0));

    LogCapture capture;
    dynamic_array<int32_t> freed(kMemTempAlloc);
    remapper.RemoveFile(1, freed);
    EXPECT_TRUE(capture.Empty());
    ASSERT_EQ(freed.size(), 3u);
    // In location order.
    EXPECT_EQ(freed[0], y);
    EXPECT_EQ(freed[1], x);
    EXPECT_EQ(freed[2], z);

    StoredObjectLocation location;
    for (int32_t id : {x, y, z})
        EXPECT_FALSE(remapper.Lookup(id, location));
    EXPECT_TRUE(remapper.Lookup(before, location));
    EXPECT_TRUE(remapper.Lookup(after, location));

    freed.clear();
    // A file without mappings frees nothing.
    remapper.RemoveFile(7, freed);
    EXPECT_TRUE(freed.empty());
}

TEST(InstanceIDRemapper, RemoveInstanceIDErasesBothDirections)
{
    InstanceIDRemapper remapper;
    const int32_t id = remapper.GetOrCreateInstanceID(RemapperLocation(0, 1));
    remapper.RemoveInstanceID(id);
    // An ID that was never mapped is ignored.
    remapper.RemoveInstanceID(12345);
    StoredObjectLocation location;
    EXPECT_FALSE(remapper.Lookup(id, location));
    // Getting a new ID proves that the entry from location to ID is gone too; had it stayed, the
    // old ID would come back.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(RemapperLocation(0, 1)), id + 2);
}
