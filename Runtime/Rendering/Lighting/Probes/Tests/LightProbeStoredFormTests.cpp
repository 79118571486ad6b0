// The stored form of the light probe set: its nodes, the byte layout of an empty set and of a
// cell (matrix rows in the stream, columns in memory), the occlusion record's counted arrays read
// up to four entries, probe-set ranges checked after a read, and the one announcement every
// transfer makes (flagged off the main thread and announced by the main thread's update).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

namespace
{
// Both counters are atomic because the listener can run on a loader thread while the main thread
// reads them.
std::atomic<int> g_ProbeAnnouncements {0};
std::atomic<int> g_ProbeAnnouncementsOffMainThread {0};
// The registry is given a plain function address, which cannot carry a fixture pointer, so the
// counts live in namespace variables. Off-thread calls are counted in both variables, which lets a
// test tell "announced too often" from "announced on the wrong thread".
void ProbeStoredFormHeardChange()
{
    ++g_ProbeAnnouncements;
    if (!CurrentThread::IsMainThread())
        ++g_ProbeAnnouncementsOffMainThread;
}

// Listens for probe changes for the length of each test. The counts start at zero after SetUp, so
// the tests compare them with absolute numbers; making an empty set announces nothing and leaves
// them alone.
class LightProbeStoredFormTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        GetCallbackRegistry().lightProbesChanged.Register(&ProbeStoredFormHeardChange);
        // A change flagged by earlier work may still be waiting. It is delivered here, before the
        // counters are cleared; with the two steps swapped, the leftover would count as this
        // test's first announcement.
        ApplyPendingLightProbesChanges();
        g_ProbeAnnouncements = 0;
        g_ProbeAnnouncementsOffMainThread = 0;
    }
    void TearDown() override
    {
        // Unregistering comes before the base teardown, so nothing done to the probes there can
        // still reach the counters.
        GetCallbackRegistry().lightProbesChanged.Unregister(&ProbeStoredFormHeardChange);
        RendererTest::TearDown();
    }
    LightProbes& MakeProbes() { return *Make<LightProbes>(); }
    // Gives n probes along each axis, spaced 1.0 from the origin: 8 probes for the default of 2,
    // and 27 for 3. The load is checked with EXPECT because a fatal ASSERT cannot be used in a
    // function that returns a value.
    LightProbes& MakeGrid(int n = 2)
    {
        LightProbes& probes = MakeProbes();
        EXPECT_TRUE(LoadLightProbeTestGrid(probes, MakeLightProbeTestGrid(n, n, n, 1.0f, Vector3f(0.0f, 0.0f, 0.0f))));
        return probes;
    }
};

/// A stored occlusion array: a "staticvector" of any count.
template<class T>
struct StoredOcclusionSlots
{
    std::vector<T> values;
    // Matches the type string the real record's arrays have in the type tree, so a type-checked
    // read sees the same kind of node whatever the count.
    static const char* GetTypeString() { return "staticvector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(values);
    }
};

// Stands in for the real occlusion record on the writing side, but with arrays of free length, so
// that counts other than four can be stored. Its field names and type string must stay in step
// with the real record, or the type-checked cases stop matching.
struct StoredOcclusionRecord
{
    StoredOcclusionSlots<int32_t> lights;
    StoredOcclusionSlots<float> occlusion;
    StoredOcclusionSlots<int8_t> channels;
    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The plain stream carries no field names, so the order of these three calls is what
        // places each array where the streamed read looks for it.
        transfer.Transfer(lights, "m_ProbeOcclusionLightIndex");
        transfer.Transfer(occlusion, "m_Occlusion");
        transfer.Transfer(channels, "m_OcclusionMaskChannel");
    }
};

/// Light probes holding only occlusion records whose three arrays hold `count` entries each:
/// light i, occlusion 0.1 i, channel i mod 4.
struct StoredOcclusionProbes
{
    std::vector<StoredOcclusionRecord> records;
    StoredOcclusionProbes(int recordCount, int count)
    {
        for (int r = 0; r < recordCount; ++r)
        {
            StoredOcclusionRecord record;
            for (int i = 0; i < count; ++i)
            {
                // The record number goes into the light index, so record 1 holds 10, 11, 12 and so
                // on. A reader that lost its place between records would show a wrong value here,
                // while the other two arrays repeat from record to record.
                record.lights.values.push_back(10 * r + i);
                record.occlusion.values.push_back(0.1f * float(i));
                record.channels.values.push_back(int8_t(i % 4));
            }
            records.push_back(record);
        }
    }
    static const char* GetTypeString() { return "LightProbes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This is the one list stored. A type-checked read therefore meets a tree in which the
        // probes' other fields are absent.
        transfer.Transfer(records, "m_BakedLightOcclusion");
    }
};
} // namespace

TEST_F(LightProbeStoredFormTest, TheNodesNameTheMatrixRowsTheCoefficientsAndTheCountedOcclusionArrays)
{
    LightProbes& probes = MakeGrid();
    TypeTree tree(kMemTempAlloc);
    BuildStoredTree(tree, probes, "LightProbes");
    struct Row
    {
        const char* path;
        const char* type;
    };
    // Numbered runs are probed at their ends, such as sh[ 0] and sh[26] for the 27 coefficients. A
    // one-digit coefficient index is padded with a space in the node's name, so the path has to
    // carry that space too.
    const Row rows[] = {
        {"m_Data.m_Tetrahedralization", "ProbeSetTetrahedralization"},
        {"m_Data.m_Tetrahedralization.m_Tetrahedra.Array.data.matrix", "Matrix3x4f"},
        {"m_Data.m_Tetrahedralization.m_Tetrahedra.Array.data.matrix.e01", "float"},
        {"m_Data.m_Tetrahedralization.m_Tetrahedra.Array.data.matrix.e23", "float"},
        {"m_Data.m_ProbeSets.Array.data.m_Hash.bytes[15]", "UInt8"},
        {"m_Data.m_NonTetrahedralizedProbeSetIndexMap", "map"},
        {"m_BakedCoefficients.Array.data.sh[ 0]", "float"},
        {"m_BakedCoefficients.Array.data.sh[26]", "float"},
        {"m_BakedLightOcclusion.Array.data.m_ProbeOcclusionLightIndex", "staticvector"},
        {"m_BakedLightOcclusion.Array.data.m_ProbeOcclusionLightIndex.Array.data", "int"},
        {"m_BakedLightOcclusion.Array.data.m_Occlusion.Array.data", "float"},
        {"m_BakedLightOcclusion.Array.data.m_OcclusionMaskChannel.Array.data", "SInt8"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        // Fatal, because the next line reads the node's type and there is none to read when the
        // path was not found.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
    }
    // The occlusion record pads nothing inside: its arrays add up to whole words.
    const TypeTreeIterator channels =
        FindTypeTreeNodeByPath(tree.Root(), "m_BakedLightOcclusion.Array.data.m_OcclusionMaskChannel");
    // With four entries the channel array takes 4 bytes of count and 4 of data, so it ends on a
    // word boundary without padding. An alignment flag here would change how shorter arrays are
    // laid out.
    EXPECT_EQ(channels.GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
}

TEST_F(LightProbeStoredFormTest, AnEmptySetIsItsNameAndSevenZeroCountsAndEveryTransferAnnouncesOnce)
{
    LightProbes& probes = MakeProbes();
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(probes);
    // Eight 4-byte numbers make the 32 bytes: the length of the empty name and seven list counts,
    // each of them zero.
    EXPECT_EQ(written, std::vector<uint8_t>(32, 0));
    EXPECT_EQ(g_ProbeAnnouncements, 1) << "the write";

    LightProbes& read = MakeProbes();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
    EXPECT_EQ(g_ProbeAnnouncements, 2) << "the read";
    EXPECT_EQ(read.GetProbeCount(), 0);
    EXPECT_TRUE(read.GetBakedOcclusion().empty());

    TypeTree tree(kMemTempAlloc);
    // Building the layout runs over the object like any other transfer, so it is announced as
    // well, though it changes no value. The same holds for the remap below.
    BuildStoredTree(tree, read, "LightProbes");
    EXPECT_EQ(g_ProbeAnnouncements, 3) << "the layout's build";
    ReadTypeChecked(tree, written, read, 0, GetFieldRenameRegistry(), "LightProbes");
    EXPECT_EQ(g_ProbeAnnouncements, 4) << "the type-checked read";
    PPtrRemapTransfer remap;
    remap.Init(kNoTransferOptions, true);
    remap.TransferRoot(read, "LightProbes");
    EXPECT_EQ(g_ProbeAnnouncements, 5) << "the remap";
}

TEST_F(LightProbeStoredFormTest, ACellsMatrixIsStoredRowByRowAndReadBackIntoColumns)
{
    LightProbes& probes = MakeProbes();
    const LightProbeTestGrid cell = MakeLightProbeTestUnitCell();
    // A copy is changed, so the matrix can hold twelve different numbers, 1 to 12. Any swapped
    // pair of elements then shows up.
    Tetrahedron tetrahedron = cell.tetrahedra[0];
    for (int i = 0; i < 12; ++i)
        tetrahedron.matrix[i] = float(i + 1);
    probes.SetProbeData(cell.positions.data(), 4, &tetrahedron, 1, nullptr, 0);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(probes);
    // The name's length and the cell count, then the cell's eight indices, then e00, e01, ...
    ASSERT_GE(written.size(), 88u);
    float stored[12];
    // The matrix starts at byte 40: 4 for the name's length, 4 for the cell count and 8 * 4 for
    // the indices. Its own 48 bytes end at 88, the size checked above.
    std::memcpy(stored, written.data() + 40, sizeof(stored));
    // Memory holds columns of three, so element (row, column) is at column * 3 + row. Row 0 is
    // taken from places 0, 3, 6 and 9, and the stream must start with 1, 4, 7, 10.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
        {
            SCOPED_TRACE(testing::Message() << "e" << row << column);
            EXPECT_EQ(stored[row * 4 + column], tetrahedron.matrix[column * 3 + row]);
        }
    LightProbes& read = MakeProbes();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
    ASSERT_EQ(read.GetTetrahedronCount(), 1);
    EXPECT_EQ(std::memcmp(read.GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix, tetrahedron.matrix,
                  sizeof(tetrahedron.matrix)), 0);
}

TEST_F(LightProbeStoredFormTest, OcclusionRecordsStoreFourCountedEntriesAndReadAtMostFour)
{
    LightProbes& probes = MakeGrid();
    LightProbeOcclusion record;
    // One slot differs from the defaults in each array, and at a different position each time, so
    // mixing up arrays or slots cannot go unnoticed.
    record.m_ProbeOcclusionLightIndex[3] = 7;
    record.m_Occlusion[2] = 0.5f;
    record.m_OcclusionMaskChannel[1] = 2;
    const std::vector<LightProbeOcclusion> records(8, record);
    probes.SetBakedOcclusion(records.data(), 8);
    LightProbes& empty = MakeGrid();
    // The same grid without occlusion gives the base size. The list's own count is written in both
    // cases, so the difference is the records alone.
    empty.SetBakedOcclusion(nullptr, 0);
    const size_t withoutOcclusion = WriteStoredBytes<BinaryStreamWriteTransfer>(empty).size();
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(probes);
    // A record takes 48 bytes: 4 + 16 for the light indices, 4 + 16 for the occlusion values and 4
    // + 4 for the one-byte channels.
    EXPECT_EQ(written.size(), withoutOcclusion + 8 * 48);
    LightProbes& read = MakeProbes();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
    ASSERT_EQ(read.GetBakedOcclusion().size(), 8u);
    EXPECT_EQ(read.GetBakedOcclusion()[5].m_ProbeOcclusionLightIndex[3], 7);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), written);

    struct Case
    {
        const char* what;
        int count;
        bool typeChecked;
        int expectedRead;
    };
    const Case cases[] = {
        {"two entries, type-checked", 2, true, 2},
        {"six entries, type-checked", 6, true, 4},
        {"two entries, streamed", 2, false, 2},
        {"six entries, streamed: the rest is skipped", 6, false, 4},
        {"none", 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredOcclusionProbes stored(2, c.count);
        // The stored object carries both its tree and its bytes. The type-checked cases use the
        // two together, the streamed cases the bytes alone.
        const StoredObject object = StoreObject(stored);
        LightProbes& target = MakeProbes();
        if (c.typeChecked)
            ReadTypeChecked(object.tree, object.bytes, target, 0, GetFieldRenameRegistry(), "LightProbes");
        else
        {
            // The stream of a set whose other lists are empty: the name and six zero counts first.
            std::vector<uint8_t> bytes(28, 0);
            // The 28 zero bytes are the empty set's 32 less the last count. That count, for the
            // occlusion list, is the first thing in the appended bytes, here 2.
            bytes.insert(bytes.end(), object.bytes.begin(), object.bytes.end());
            const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, target);
            EXPECT_FALSE(result.outOfRange);
            // Ending exactly at the last byte shows that entries five and six were stepped over.
            // Left in the stream, they would be taken for the next array's count.
            EXPECT_EQ(result.endPosition, bytes.size());
        }
        ASSERT_EQ(target.GetBakedOcclusion().size(), 2u);
        for (int r = 0; r < 2; ++r)
        {
            const LightProbeOcclusion& read = target.GetBakedOcclusion()[size_t(r)];
            for (int i = 0; i < 4; ++i)
            {
                SCOPED_TRACE(testing::Message() << "record " << r << " slot " << i);
                // Slots beyond the stored count keep the record's defaults: -1, 1.0 and -1. With
                // two entries stored, record 1 reads as lights 10, 11, -1, -1.
                const bool set = i < c.expectedRead;
                EXPECT_EQ(read.m_ProbeOcclusionLightIndex[i], set ? 10 * r + i : -1);
                EXPECT_EQ(read.m_Occlusion[i], set ? 0.1f * float(i) : 1.0f);
                EXPECT_EQ(read.m_OcclusionMaskChannel[i], set ? int8_t(i % 4) : int8_t(-1));
            }
        }
    }
}

TEST_F(LightProbeStoredFormTest, ProbeSetsReachingPastTheProbesAreDroppedWithOneError)
{
    LightProbes& probes = MakeGrid();
    Hash128 hashes[4];
    for (int i = 0; i < 4; ++i)
        hashes[i].hashData.u64[0] = uint64_t(i + 1);
    // The grid has 8 probes. Ranges 0 + 4 and 4 + 4 fit, the second ending exactly at 8; 4 + 5
    // reaches 9 and offset -1 starts before the first probe, so those two are dropped.
    const ProbeSetIndex sets[] = {{hashes[0], 0, 4}, {hashes[1], 4, 5}, {hashes[2], -1, 2}, {hashes[3], 4, 4}};
    // Entries refer to sets by position. Once two sets are dropped, the set of hashes[3] moves
    // from position 3 to 1, and the lookup below must still find it.
    const ProbeSetHashIndex map[] = {{hashes[3], 3, 0}, {hashes[1], 1, 0}, {hashes[0], 0, 0}};
    probes.SetProbeSets(sets, 4, map, 3);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(probes);
    LightProbes& read = MakeProbes();
    LogCapture log;
    ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
    // Two sets are dropped, yet one error is logged for the whole read.
    EXPECT_EQ(log.CountContaining("Light probe sets reach past the probes"), 1);
    ASSERT_EQ(read.GetData().m_ProbeSets.size(), 2u);
    EXPECT_EQ(read.GetData().m_ProbeSets[1].m_Hash, hashes[3]);
    int32_t offset = 0;
    int32_t size = 0;
    read.FindNonTetrahedralizedProbeSet(hashes[3], offset, size);
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(size, 4);
    read.FindNonTetrahedralizedProbeSet(hashes[1], offset, size);
    // The variable still held 4 from the lookup before, so -1 shows that a failed lookup writes
    // its answer instead of leaving the output alone.
    EXPECT_EQ(offset, -1) << "the dropped set is found no more";
    read.FindNonTetrahedralizedProbeSet(hashes[0], offset, size);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(read.GetTetrahedronCount(), probes.GetTetrahedronCount()) << "the cells are fine";
}

using ProbeLoadConcurrency = LightProbeStoredFormTest;

TEST_F(ProbeLoadConcurrency, AReadOffTheMainThreadIsAnnouncedOnceByTheMainThread)
{
    LightProbes& probes = MakeGrid(3);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(probes);
    // The write above has announced itself, so the count starts again here and covers just the
    // loader's reads.
    g_ProbeAnnouncements = 0;
    LightProbes& read = MakeProbes();
    std::atomic<bool> done {false};
    // The lambda uses the test's locals by reference, so the thread must be joined before they go
    // out of scope.
    std::thread loader([&] {
        for (int i = 0; i < 8; ++i)
            ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
        done = true;
    });
    // The main thread's frames run on meanwhile.
    while (!done)
        ApplyPendingLightProbesChanges();
    loader.join();
    // The last read may raise its flag after the loop's final pass, so one more update is needed
    // to deliver it.
    ApplyPendingLightProbesChanges();
    EXPECT_EQ(g_ProbeAnnouncementsOffMainThread, 0);
    EXPECT_GE(g_ProbeAnnouncements, 1);
    // Eight reads give between one and eight announcements: reads that finish between two updates
    // share one flag.
    EXPECT_LE(g_ProbeAnnouncements, 8);
    const int heard = g_ProbeAnnouncements;
    ApplyPendingLightProbesChanges();
    EXPECT_EQ(g_ProbeAnnouncements, heard) << "a flag is announced once";
    EXPECT_EQ(read.GetProbeCount(), 27);
}
