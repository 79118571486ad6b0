/*
 * Covers the light probe asset: its setters and their bounds and count checks, change notices,
 * probe set lookup by hash, validation of cells, storage and remapping. The fixture registers a
 * counting callback, and its grid helper zeroes the count after loading, so a test sees only the
 * notices its own calls cause. Data goes in through the setters or the binary reader and comes out
 * through getters or through a context, which points at the asset's arrays. Cells are validated on
 * both ways in, and bad ones cost the set its cells but not its probes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// Global because the registered callback is a plain function without arguments and has no fixture
// to write to.
int g_LightProbesChangedCalls = 0;
void LightProbesTestCountChange()
{
    ++g_LightProbesChangedCalls;
}

class LightProbesTest : public RendererTest
{
protected:
    // The count is cleared before registering, so nothing carries over from an earlier test.
    void SetUp() override
    {
        RendererTest::SetUp();
        g_LightProbesChangedCalls = 0;
        GetCallbackRegistry().lightProbesChanged.Register(&LightProbesTestCountChange);
    }
    // Undoes SetUp in reverse order. The callback goes first, so the base class tears down without
    // adding to the count.
    void TearDown() override
    {
        GetCallbackRegistry().lightProbesChanged.Unregister(&LightProbesTestCountChange);
        RendererTest::TearDown();
    }
    // Makes an asset with n * n * n probes at unit spacing from the origin: 8 for n = 2 and 27 for
    // the default. The count is cleared last, because filling the asset may announce changes of
    // its own.
    LightProbes* MakeGridProbes(int n = 3)
    {
        LightProbes* probes = Make<LightProbes>();
        EXPECT_TRUE(LoadLightProbeTestGrid(*probes, MakeLightProbeTestGrid(n, n, n, 1.0f, Vector3f(0.0f, 0.0f, 0.0f))));
        g_LightProbesChangedCalls = 0;
        return probes;
    }
};

// Maps each ID to itself, so a remap runs in full without altering a reference.
class LightProbesTestRemap : public RemapFunctor
{
public:
    int32_t Remap(int32_t instanceID, uint32_t) override { return instanceID; }
};

// Sets the hash through its two 64-bit halves, the units in which the asset compares hashes; low
// is the half compared first.
Hash128 LightProbeTestHash(uint64_t low, uint64_t high)
{
    Hash128 hash;
    hash.hashData.u64[0] = low;
    hash.hashData.u64[1] = high;
    return hash;
}
} // namespace

TEST_F(LightProbesTest, NewAssetIsEmptyAndPositionsAreBoundsChecked)
{
    LightProbes* probes = Make<LightProbes>();
    EXPECT_EQ(probes->GetProbeCount(), 0);
    EXPECT_EQ(probes->GetTetrahedronCount(), 0);
    EXPECT_EQ(probes->GetDynamicProbeData(), nullptr);
    const Vector3f* position = nullptr;
    EXPECT_FALSE(probes->GetProbePosition(0, position));

    probes = MakeGridProbes(2);
    ASSERT_EQ(probes->GetProbeCount(), 8);
    // Eight probes make 7 the last valid index, the far corner of the unit cube. Both 8 and -1
    // must be refused.
    EXPECT_TRUE(probes->GetProbePosition(7, position));
    EXPECT_EQ(*position, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(probes->GetProbePosition(8, position));
    EXPECT_FALSE(probes->GetProbePosition(-1, position));
}

TEST_F(LightProbesTest, MutatorsReplaceClearAndResetAndEachNotifies)
{
    LightProbes* probes = MakeGridProbes(2);
    ASSERT_EQ(probes->GetBakedCoefficients().size(), 8u);
    // Clearing zeroes the values but keeps one entry per probe; compare the call with no
    // coefficients at the end, which empties the array.
    probes->ClearBakedProbes();
    EXPECT_EQ(g_LightProbesChangedCalls, 1);
    ASSERT_EQ(probes->GetBakedCoefficients().size(), 8u);
    for (const SphericalHarmonicsL2& sh : probes->GetBakedCoefficients())
        for (float c : sh.m_Coefficients)
            EXPECT_EQ(c, 0.0f);

    // The record differs from the neutral values in each field of slot 0, so the reset below has
    // something to undo there.
    LightProbeOcclusion record;
    record.m_ProbeOcclusionLightIndex[0] = 3;
    record.m_Occlusion[0] = 0.25f;
    record.m_OcclusionMaskChannel[0] = 2;
    probes->SetBakedOcclusion(&record, 1);
    EXPECT_EQ(g_LightProbesChangedCalls, 2);
    ASSERT_EQ(probes->GetBakedOcclusion().size(), 1u);
    EXPECT_EQ(probes->GetBakedOcclusion()[0].m_ProbeOcclusionLightIndex[0], 3);
    probes->ResetBakedOcclusion();
    EXPECT_EQ(g_LightProbesChangedCalls, 3);
    const LightProbeOcclusion& reset = probes->GetBakedOcclusion()[0];
    // Neutral means no light, fully unoccluded and no mask channel, in each of the four slots.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(reset.m_ProbeOcclusionLightIndex[i], -1);
        EXPECT_EQ(reset.m_Occlusion[i], 1.0f);
        EXPECT_EQ(reset.m_OcclusionMaskChannel[i], -1);
    }

    // No coefficients empties the array and still announces it.
    probes->SetBakedProbes(nullptr, 0);
    EXPECT_EQ(g_LightProbesChangedCalls, 4);
    EXPECT_TRUE(probes->GetBakedCoefficients().empty());
    // Whether the asset has data depends on its coefficients: the probes loaded at the start were
    // not removed.
    EXPECT_FALSE(probes->HasData());
}

TEST_F(LightProbesTest, DynamicProbeDataIsTakenOnlyWhenItsCountMatchesAndAlwaysLetGo)
{
    LightProbes* probes = MakeGridProbes(2);
    std::vector<SphericalHarmonicsL2> coefficients(8);
    // One entry short of the asset's eight probes. A refused buffer leaves the pointer as it was
    // and sends no notice.
    LightProbeDynamicData wrong{7, coefficients.data()};
    probes->SetDynamicProbeData(&wrong);
    EXPECT_EQ(probes->GetDynamicProbeData(), nullptr);
    EXPECT_EQ(g_LightProbesChangedCalls, 0);

    LightProbeDynamicData matching{8, coefficients.data()};
    probes->SetDynamicProbeData(&matching);
    // The asset keeps the caller's pointer and not a copy, so the structure and its coefficients
    // must outlive the attachment.
    EXPECT_EQ(probes->GetDynamicProbeData(), &matching);
    EXPECT_EQ(g_LightProbesChangedCalls, 1);

    // The owner detaches before it frees the records, whatever the probe count: a refused detach
    // would leave the asset reading freed memory.
    probes->SetDynamicProbeData(nullptr);
    EXPECT_EQ(probes->GetDynamicProbeData(), nullptr);
    EXPECT_EQ(g_LightProbesChangedCalls, 2);
}

TEST_F(LightProbesTest, ProbeSetLookupsCompareHashesAsTwoHalvesFirstHalfFirst)
{
    LightProbes* probes = Make<LightProbes>();
    // Byte order and half order disagree on these: byte 0 of the first is larger, its first half smaller.
    const Hash128 a = LightProbeTestHash(0x0100000000000002ull, 0);
    const Hash128 b = LightProbeTestHash(0x0000000000000003ull, 5);
    const Hash128 c = LightProbeTestHash(0x0000000000000003ull, 9);
    // Deliberately given out of order, with a different offset and size for each set, so that a
    // result identifies its set.
    const ProbeSetIndex sets[] = {{c, 10, 4}, {a, 20, 2}, {b, 30, 1}};
    // The second field is the position of the set in the array above: hash a maps to 1, where the
    // set with offset 20 is stored.
    const ProbeSetHashIndex map[] = {{c, 0, 0}, {a, 1, 0}, {b, 2, 0}};
    probes->SetProbeSets(sets, 3, map, 3);

    struct Row
    {
        Hash128 hash;
        int32_t offset;
        int32_t size;
    };
    // The last hash is not stored but would sort between b and c, so a search that stops at the
    // nearest entry would return a wrong set. A miss gives offset -1 and size 0.
    const Row rows[] = {{a, 20, 2}, {b, 30, 1}, {c, 10, 4}, {LightProbeTestHash(3, 7), -1, 0}};
    for (const Row& row : rows)
    {
        // Both outputs start at 99, so a miss has to overwrite them too.
        int32_t offset = 99;
        int32_t size = 99;
        probes->FindNonTetrahedralizedProbeSet(row.hash, offset, size);
        EXPECT_EQ(offset, row.offset);
        EXPECT_EQ(size, row.size);
    }

    dynamic_array<ProbeSetIndexEntry> index(kMemTempAlloc);
    index.push_back(ProbeSetIndexEntry{});  // emptied first
    BuildProbeSetIndex(probes->GetData(), index);
    ASSERT_EQ(index.size(), 3u);
    // b and c share the first half 3, so their second halves 5 and 9 decide. The first half of a
    // is far larger, which puts it last: offsets 30, 10, 20.
    EXPECT_EQ(index[0].m_Set.m_Offset, 30);
    EXPECT_EQ(index[1].m_Set.m_Offset, 10);
    EXPECT_EQ(index[2].m_Set.m_Offset, 20);
    EXPECT_EQ(FindProbeSetOffset(index, c), 10);
    EXPECT_EQ(FindProbeSetOffset(index, a), 20);
    EXPECT_EQ(FindProbeSetOffset(index, LightProbeTestHash(1, 1)), -1);
}

TEST_F(LightProbesTest, ProbeSetTablesOrderBytesAsTwoLittleEndianHalves)
{
    struct Row
    {
        const char* what;
        // (byte, value) pairs of the two hashes; the first is expected first in the table.
        int firstByte;
        uint8_t firstValue;
        int secondByte;
        uint8_t secondValue;
    };
    // In each row the first hash must sort lower. In the second row, for example, 0xFF in byte 0
    // is worth 255, while 1 in byte 7 is worth 2 to the power 56, so byte 7 wins although a
    // bytewise comparison would say otherwise.
    const Row rows[] = {
        {"only byte 15 differs", 15, 1, 15, 2},
        {"byte 0 against byte 7: byte 7 weighs more", 0, 0xFF, 7, 1},
        {"byte 8 against byte 0: the first half decides", 8, 0xFF, 0, 1},
        {"byte 15 against byte 8 within the second half", 8, 0xFF, 15, 1},
    };
    LightProbes* probes = Make<LightProbes>();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Hash128 first;
        Hash128 second;
        first.hashData.bytes[row.firstByte] = row.firstValue;
        second.hashData.bytes[row.secondByte] = row.secondValue;
        // Both input orders are tried, so the expected order can't come from the input already
        // being sorted.
        for (bool secondStoredFirst : {false, true})
        {
            // Offsets name the hashes: 1 goes with the first and 2 with the second, whichever is
            // stored first.
            const ProbeSetIndex sets[2] = {
                {secondStoredFirst ? second : first, secondStoredFirst ? 2 : 1, 1},
                {secondStoredFirst ? first : second, secondStoredFirst ? 1 : 2, 1}};
            const ProbeSetHashIndex map[2] = {{sets[0].m_Hash, 0, 0}, {sets[1].m_Hash, 1, 0}};
            probes->SetProbeSets(sets, 2, map, 2);
            dynamic_array<ProbeSetIndexEntry> index(kMemTempAlloc);
            BuildProbeSetIndex(probes->GetData(), index);
            ASSERT_EQ(index.size(), 2u);
            EXPECT_EQ(index[0].m_Set.m_Offset, 1);
            EXPECT_EQ(index[1].m_Set.m_Offset, 2);
            EXPECT_TRUE(index[0].m_Key == first);
            // SetProbeSets must sort the map itself, since for one of the two input orders it was
            // passed in reversed.
            EXPECT_TRUE(probes->GetData().m_NonTetrahedralizedProbeSetIndexMap[0].m_Hash == first)
                << "the map is kept in the same order";
            int32_t offset = -1;
            int32_t size = 0;
            probes->FindNonTetrahedralizedProbeSet(second, offset, size);
            EXPECT_EQ(offset, 2);
            EXPECT_EQ(FindProbeSetOffset(index, first), 1);
        }
    }
}

TEST_F(LightProbesTest, CellsNamingProbesOrCellsOutsideTheSetClearTheTetrahedralization)
{
    const LightProbeTestGrid grid = MakeLightProbeTestGrid(2, 2, 2, 1.0f, Vector3f(0.0f, 0.0f, 0.0f));
    const int32_t cellCount = int32_t(grid.tetrahedra.size());
    // Two rows below need an outer cell, whose fourth index is negative and whose fourth neighbour
    // is the inner cell behind it.
    int32_t firstOuter = 0;
    while (grid.tetrahedra[size_t(firstOuter)].indices[3] >= 0)
        ++firstOuter;
    struct Row
    {
        const char* what;
        int32_t cell;
        int field;  // 0-3 indices, 4-7 neighbours
        int32_t value;
        bool dropRays;
    };
    // Each row breaks one rule. Probe indices must be 0 to 7 here, and only the fourth may be
    // negative, as the mark of an outer cell. Neighbours must be below the cell count and not
    // below -1. Outer cells also need hull rays, since the walk reads one for each probe of the
    // face.
    const Row rows[] = {
        {"a probe index at the probe count", 0, 1, 8, false},
        {"a negative probe index of an inner cell's first vertex", 0, 0, -1, false},
        {"a neighbour at the cell count", 0, 5, cellCount, false},
        {"a neighbour below -1", 0, 6, -2, false},
        {"an outer cell's inner neighbour past the end", firstOuter, 7, cellCount + 5, false},
        {"an outer cell's face probe past the end", firstOuter, 2, 1000, false},
        {"outer cells without hull rays", 0, 0, 0, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A fresh copy for each row keeps the bad value of one row out of the next.
        std::vector<Tetrahedron> cells = grid.tetrahedra;
        if (!row.dropRays)
        {
            Tetrahedron& cell = cells[size_t(row.cell)];
            (row.field < 4 ? cell.indices[row.field] : cell.neighbors[row.field - 4]) = row.value;
        }
        LightProbes* probes = Make<LightProbes>();
        LogCapture capture;
        // The return value reports the cells only: a false result still leaves the asset with its
        // new positions.
        EXPECT_FALSE(probes->SetProbeData(grid.positions.data(), 8, cells.data(), cellCount,
            grid.hullRays.data(), row.dropRays ? 0 : 8));
        EXPECT_EQ(probes->GetTetrahedronCount(), 0);
        EXPECT_EQ(probes->GetProbeCount(), 8) << "the probes themselves stay";
        // Exactly one message, however many cells are affected: without rays each outer cell is
        // bad, yet the set is cleared once.
        ASSERT_EQ(capture.CountContaining("tetrahedralization"), 1u);
        for (const CapturedLogEntry& entry : capture.Entries())
            if (entry.message.find("tetrahedralization") != std::string::npos)
            {
                EXPECT_EQ(entry.type, kLogTypeError) << "a set cleared for bad cells is an error";
            }
    }

    // The same grid unchanged must be accepted, which shows that the rows fail because of the
    // value they alter.
    LightProbes* valid = Make<LightProbes>();
    EXPECT_TRUE(valid->SetProbeData(grid.positions.data(), 8, grid.tetrahedra.data(), cellCount,
        grid.hullRays.data(), 8));
    EXPECT_EQ(valid->GetTetrahedronCount(), cellCount);
}

TEST_F(LightProbesTest, BinaryRoundTripKeepsEverythingAndABadCellFromTheFileClears)
{
    LightProbes* probes = MakeGridProbes(2);
    const Hash128 hash = LightProbeTestHash(5, 6);
    const ProbeSetIndex set{hash, 0, 8};
    const ProbeSetHashIndex entry{hash, 0, 0};
    probes->SetProbeSets(&set, 1, &entry, 1);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*probes);

    LightProbes* read = Make<LightProbes>();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_FALSE(result.outOfRange);
    // Ending exactly at the last byte shows that reader and writer agree on the layout, with
    // nothing skipped or left over.
    EXPECT_EQ(result.endPosition, written.size());
    EXPECT_EQ(read->GetProbeCount(), 8);
    EXPECT_EQ(read->GetTetrahedronCount(), probes->GetTetrahedronCount());
    ASSERT_EQ(read->GetBakedCoefficients().size(), 8u);
    EXPECT_EQ(std::memcmp(read->GetBakedCoefficients().data(), probes->GetBakedCoefficients().data(),
                  8 * sizeof(SphericalHarmonicsL2)), 0);
    int32_t offset = -1;
    int32_t size = 0;
    read->FindNonTetrahedralizedProbeSet(hash, offset, size);
    EXPECT_EQ(size, 8);
    // Writing the copy again and comparing bytes also covers stored fields that have no check of
    // their own here.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), written);

    // The empty name (a 4-byte length), the cell count, then the first cell's first probe index.
    std::vector<uint8_t> corrupted = written;
    const int32_t badIndex = 1000;
    // The 4-byte name length and the 4-byte cell count come to 8, the offset of that index. 1000
    // is past the eight probes, so the cells must be cleared after reading just as in
    // SetProbeData.
    std::memcpy(corrupted.data() + 8, &badIndex, 4);
    LightProbes* bad = Make<LightProbes>();
    LogCapture capture;
    ReadStoredBytes<BinaryStreamReadTransfer>(corrupted, *bad);
    EXPECT_EQ(bad->GetTetrahedronCount(), 0);
    EXPECT_EQ(bad->GetProbeCount(), 8);
    EXPECT_TRUE(capture.Contains("tetrahedralization"));
    int32_t hint = 5;
    Vector4f weights(9.0f, 9.0f, 9.0f, 9.0f);
    float t = 9.0f;
    // The position is inside the grid, so it would be found if the cells had survived.
    bad->FindTetrahedron(Vector3f(0.5f, 0.5f, 0.5f), hint, weights, t);
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(weights.x, 9.0f) << "a cleared set leaves the outputs untouched";
}

TEST_F(LightProbesTest, ContextComesFromTheLightmapSettingsReference)
{
    LightProbes* probes = MakeGridProbes(2);
    LightmapSettings* settings = Make<LightmapSettings>();
    LightProbeContext context;
    // Settings without a probe asset still give a usable, empty context.
    InitLightProbeContext(context, settings, nullptr);
    EXPECT_EQ(context.m_TetrahedronCount, 0);
    EXPECT_FALSE(settings->HasLightProbesWithData());

    settings->SetLightProbes(probes);
    EXPECT_EQ(settings->GetLightProbes(), probes);
    EXPECT_TRUE(settings->HasLightProbesWithData());
    InitLightProbeContext(context, settings, nullptr);
    EXPECT_EQ(context.m_TetrahedronCount, probes->GetTetrahedronCount());
    EXPECT_EQ(context.m_ProbeCount, 8);
    // Pointer equality shows that the context refers to the asset's own array. It has to be
    // initialised again after the asset changes, as is done after each step below.
    EXPECT_EQ(context.m_Coefficients, probes->GetBakedCoefficients().data());

    // Dynamic data replaces the baked coefficients.
    std::vector<SphericalHarmonicsL2> dynamic(8);
    LightProbeDynamicData buffer{8, dynamic.data()};
    probes->SetDynamicProbeData(&buffer);
    InitLightProbeContext(context, settings, nullptr);
    EXPECT_EQ(context.m_Coefficients, dynamic.data());

    // Reading a larger set into the asset keeps the pointer but not the right to read 8 entries
    // as 27: the baked coefficients of the new set are used until a matching buffer is set.
    LightProbes* larger = MakeGridProbes(3);
    const std::vector<uint8_t> largerBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*larger);
    // Reading goes past SetDynamicProbeData and its count check, so the count has to be compared
    // again when the context is filled.
    ReadStoredBytes<BinaryStreamReadTransfer>(largerBytes, *probes);
    ASSERT_EQ(probes->GetProbeCount(), 27);
    EXPECT_EQ(probes->GetDynamicProbeData(), &buffer);
    InitLightProbeContext(context, settings, nullptr);
    EXPECT_EQ(context.m_ProbeCount, 27);
    EXPECT_EQ(context.m_Coefficients, probes->GetBakedCoefficients().data());

    EXPECT_EQ(GetCurrentLightProbes(), nullptr) << "no lightmap settings are active";
    // The table of manager types is filled before the settings are entered as the active ones.
    FillGlobalManagerTableTypes();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, settings));
    EXPECT_EQ(GetCurrentLightProbes(), probes);
    // Takes the settings out of the global table again, so that no later test finds them there.
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, nullptr);

    // Destroyed while the dynamic buffer is still in scope, as the asset holds a pointer to it
    // until now.
    DestroyNow(probes);
    EXPECT_EQ(settings->GetLightProbes(), nullptr) << "a destroyed asset is no longer referred to";
}

// The notice is sent even though the remap changes no ID, so listeners can't take a notice as
// proof that the data differs.
TEST_F(LightProbesTest, ARemapAnnouncesAChangeAndLeavesTheData)
{
    LightProbes* probes = MakeGridProbes(2);
    const int32_t cells = probes->GetTetrahedronCount();
    LightProbesTestRemap remap;
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, true);
    transfer.SetRemapFunctor(&remap);
    transfer.TransferRoot(*probes, "LightProbes");
    EXPECT_EQ(g_LightProbesChangedCalls, 1);
    // A remap visits the asset through the same kind of transfer as a read, but must not clear or
    // replace the cells and probes.
    EXPECT_EQ(probes->GetTetrahedronCount(), cells);
    EXPECT_EQ(probes->GetProbeCount(), 8);
}
