// The occlusion culling interface over the project's back end: loading, portals, visibility
// objects, the split camera query and its merge, box, sphere and shadow-caster tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingContexts.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Rendering/Occlusion/OcclusionVisibility.h"
#include "Runtime/Rendering/Occlusion/Tests/OcclusionTestRoom.h"

namespace
{
// Gives each test an initialised module and checks at the end that the culling label is back where
// it began. Data loaded through Load belongs to the fixture and must not be unloaded by the test;
// portal states and shadow buffers are the test's own to free.
class OcclusionCullingInterfaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeOcclusionCullingModule();
        // Measured after initialisation, so memory the module itself may hold is left out of the
        // comparison.
        m_CullingBytes = GetMemoryLabelLiveBytes(kMemCulling);
    }
    void TearDown() override
    {
        // Loaded data goes first, so that a remaining difference points to something the test
        // forgot to free. The module is cleaned up last because unloading still needs its back
        // end.
        for (const void* data : m_Loaded)
            Interface().UnloadOcclusionData(data);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemCulling), m_CullingBytes);
        CleanupOcclusionCullingModule();
    }
    // Fetched on each call instead of being stored, since initialising and cleaning up the module
    // change which interface is published.
    static OcclusionCullingInterface& Interface() { return GetOcclusionCullingInterface(); }
    // A refused blob gives null and is not recorded, so TearDown unloads just what was really
    // loaded.
    const void* Load(const std::vector<uint8_t>& blob)
    {
        const void* data = Interface().LoadOcclusionData(blob.data(), static_cast<int32_t>(blob.size()));
        if (data != nullptr)
            m_Loaded.push_back(data);
        return data;
    }
    // Runs the camera query in `jobs` parts and merges them into the first, as scene culling does.
    std::vector<int32_t> Query(const void* data, void* portalState, const Vector3f& camera, int32_t jobs,
        bool* notCompleted = nullptr, std::vector<int32_t>* clusters = nullptr)
    {
        OcclusionCullingInterface& occlusion = Interface();
        const int32_t objects = occlusion.GetObjectCount(data);
        CullingOutput output;
        // Room for each object in the data, since a merged list holds an object at most once.
        AllocateIndexList(output.m_Visible[0], objects);
        std::vector<void*> parts;
        // The first part writes straight into the output's index list, so the merge can gather the
        // result there. The other parts receive null and bring lists of their own.
        parts.push_back(occlusion.CreateVisibility(data, output.m_Visible[0].m_Indices, kMemTempJobAlloc));
        for (int32_t j = 1; j < jobs; ++j)
            parts.push_back(occlusion.CreateVisibility(data, nullptr, kMemTempJobAlloc));
        const CullingParameters parameters = OcclusionTestCamera(camera, data, portalState);
        bool failed = false;
        // The query stands on the left of the `||` so that it runs for each part; the other way
        // round, one failure would skip the remaining parts.
        for (int32_t j = 0; j < jobs; ++j)
            failed = occlusion.QueryCameraVisibility(parts[j], parameters, 0, j, jobs) || failed;
        // The parts are merged only when all of them completed, so after a failure the returned
        // objects mean nothing and callers look at `notCompleted` instead.
        if (!failed)
            occlusion.MergeVisibility(output, data, parts.data(), jobs);
        if (notCompleted != nullptr)
            *notCompleted = failed;
        if (clusters != nullptr)
        {
            // Merging gathers the clusters in the first record. They are copied here because that
            // record is destroyed below.
            const auto* first = static_cast<const OcclusionVisibilityRecord*>(parts[0]);
            clusters->assign(first->clusters->entries, first->clusters->entries + first->clusters->count);
        }
        // Copied out before FreeIndexList gives the buffer back.
        std::vector<int32_t> visible(output.m_Visible[0].m_Indices, output.m_Visible[0].m_Indices + output.m_Visible[0].m_Size);
        // `true` also frees the object list, which these parts own. The first part gets `false`
        // because its list belongs to the output and is freed with it; freeing it twice would
        // break the heap.
        for (int32_t j = 1; j < jobs; ++j)
            occlusion.DestroyVisibility(parts[j], true, kMemTempJobAlloc);
        occlusion.DestroyVisibility(parts[0], false, kMemTempJobAlloc);
        FreeIndexList(output.m_Visible[0]);
        return visible;
    }

    int64_t m_CullingBytes = 0;
    std::vector<const void*> m_Loaded;
};

// Fills a visibility object's object list directly, as a query part would.
void OcclusionBackEndFillObjects(void* visibility, std::initializer_list<int32_t> objects)
{
    // Works on the record behind the opaque pointer. There is no capacity check, so the list may
    // not be longer than the number of objects the visibility object was made for.
    auto* record = static_cast<OcclusionVisibilityRecord*>(visibility);
    record->objects->count = 0;
    for (int32_t object : objects)
        record->objects->entries[record->objects->count++] = object;
}
} // namespace

TEST(OcclusionCullingModule, PublishesItsBackEndOnlyBetweenInitialiseAndCleanup)
{
    const std::vector<uint8_t> blob = BakeOcclusionData(OcclusionTestRoomInput());
    // An interface can be fetched even without the module: it reports itself absent and loads
    // nothing, so callers need no null check on it.
    EXPECT_FALSE(GetOcclusionCullingInterface().IsModulePresent());
    EXPECT_EQ(GetOcclusionCullingInterface().LoadOcclusionData(blob.data(), int32_t(blob.size())), nullptr);

    // Taken before initialisation, unlike the fixture's baseline, so the module's own memory has
    // to be returned as well.
    const int64_t before = GetMemoryLabelLiveBytes(kMemCulling);
    InitializeOcclusionCullingModule();
    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    EXPECT_TRUE(occlusion.IsModulePresent());
    // The published object must sit on a 16-byte boundary, as the loaded data and the shadow
    // buffer must in the tests below.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&occlusion) % 16, 0u);
    const void* data = occlusion.LoadOcclusionData(blob.data(), int32_t(blob.size()));
    EXPECT_NE(data, nullptr);
    occlusion.UnloadOcclusionData(data);
    CleanupOcclusionCullingModule();
    EXPECT_FALSE(GetOcclusionCullingInterface().IsModulePresent());
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemCulling), before);
}

TEST_F(OcclusionCullingInterfaceTest, NullOrEmptyBlobsLoadNothingSilently)
{
    const std::vector<uint8_t> blob = BakeOcclusionData(OcclusionTestRoomInput());
    // One capture spans all four calls, so a message from any of them fails the test. Null data
    // with a real size and real data with size 0 are tried apart, as either alone must be enough
    // to load nothing.
    LogCapture capture;
    EXPECT_EQ(Interface().LoadOcclusionData(nullptr, int32_t(blob.size())), nullptr);
    EXPECT_EQ(Interface().LoadOcclusionData(blob.data(), 0), nullptr);
    Interface().UnloadOcclusionData(nullptr);
    Interface().DestroyVisibility(nullptr, true, kMemTempJobAlloc);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(OcclusionCullingInterfaceTest, ABlobOfAnotherVersionWarnsOnceAndKeepsNothing)
{
    OcclusionBakeInput input = OcclusionTestRoomInput();
    input.version = 7;
    const std::vector<uint8_t> blob = BakeOcclusionData(input);
    LogCapture capture;
    EXPECT_EQ(Load(blob), nullptr);
    EXPECT_EQ(capture.CountContaining(kOcclusionDeprecatedWarning), 1u);
    // The count above looks for the warning's text; this one shows that nothing else was logged
    // beside it.
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, kLogTypeWarning);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemCulling), m_CullingBytes);
}

TEST_F(OcclusionCullingInterfaceTest, StoredBytesLoadAgainToTheSameCountsAndWriteBackIdentically)
{
    for (bool otherByteOrder : {false, true})
    {
        OcclusionBakeInput input = OcclusionTestRoomInput();
        input.otherByteOrder = otherByteOrder;
        const std::vector<uint8_t> blob = BakeOcclusionData(input);
        const void* data = Load(blob);
        ASSERT_NE(data, nullptr) << otherByteOrder;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
        const int32_t size = Interface().GetOcclusionDataSize(data);
        EXPECT_EQ(size, int32_t(blob.size()));
        // The loaded pointer is the start of the blob itself, so copying `size` bytes from it
        // gives something that can be stored and loaded again.
        const std::vector<uint8_t> stored(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        // The loaded copy is in this machine's order: the same bytes as a bake in that order.
        EXPECT_EQ(stored, BakeOcclusionData(OcclusionTestRoomInput())) << otherByteOrder;
        // The second load starts from bytes already in this machine's order, so a conversion that
        // ran regardless of the byte-order mark would fail here.
        const void* again = Load(stored);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Interface().GetObjectCount(again), 3);
        EXPECT_EQ(GetOcclusionPortalCount(again), 1);
        EXPECT_EQ(GetOcclusionClusterCount(again), 2);
        EXPECT_EQ(std::memcmp(again, data, size_t(size)), 0);
        EXPECT_EQ(Interface().GetObjectUserIndex(again, 1), 1u);
        EXPECT_EQ(GetOcclusionPortalUserIndex(again, 0), 3u);
    }
}

TEST_F(OcclusionCullingInterfaceTest, UserIndicesAreMissingOutsideTheDataOrWhenNotBaked)
{
    OcclusionBakeInput input = OcclusionTestRoomInput();
    const void* with = Load(BakeOcclusionData(input));
    // The same room, baked without user indices, separates an index that was never stored from one
    // out of range; both answer 0xFFFFFFFF.
    input.userIndices = false;
    const void* without = Load(BakeOcclusionData(input));
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(Interface().GetObjectUserIndex(with, 2), 2u);
    // The valid objects are 0 to 2, so -1 and 3 are the nearest misses on either side.
    EXPECT_EQ(Interface().GetObjectUserIndex(with, -1), 0xFFFFFFFFu);
    EXPECT_EQ(Interface().GetObjectUserIndex(with, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Interface().GetObjectUserIndex(without, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetOcclusionPortalUserIndex(without, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetOcclusionPortalUserIndex(nullptr, 0), 0xFFFFFFFFu);
}

TEST_F(OcclusionCullingInterfaceTest, PortalBitsPadWithOpenBitsAndRefuseIndicesOutsideTheData)
{
    OcclusionBakeInput input = OcclusionTestRoomInput();
    // Forty portals need two words: 32 bits fill the first, the other 8 go into the second and
    // leave 24 bits of padding. The portals are copies of the room's single one, as only their
    // number matters here.
    input.portals.assign(40, input.portals[0]);
    const void* data = Load(BakeOcclusionData(input));
    ASSERT_NE(data, nullptr);
    uint32_t* state = AllocateOcclusionPortalState(GetOcclusionPortalCount(data));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state[0], 0xFFFFFFFFu);
    EXPECT_EQ(state[1], 0xFFFFFFFFu); // portals 32-39 and the 24 padding bits
    // Without portals there is nothing to allocate, and a query treats a null state as all open.
    EXPECT_EQ(AllocateOcclusionPortalState(0), nullptr);

    // Portal 39 is word 39 / 32 = 1 and bit 39 % 32 = 7; portal 3 is bit 3 of word 0. The two
    // words show that closing one portal leaves the others as they were.
    Interface().SetPortalOpen(data, state, 39, false);
    Interface().SetPortalOpen(data, state, 3, false);
    EXPECT_EQ(state[0], ~(1u << 3));
    EXPECT_EQ(state[1], ~(1u << 7));
    Interface().SetPortalOpen(data, state, 3, true);
    EXPECT_EQ(state[0], 0xFFFFFFFFu);

    // Portal 40 would still fall into the padding of the second word, so a check against the word
    // count alone would accept it. Portal 64 would fall in a third word, past the allocation, and
    // -1 lies before the first.
    for (int32_t bad : {-1, 40, 64})
    {
        LogCapture capture;
        Interface().SetPortalOpen(data, state, bad, false);
        EXPECT_EQ(capture.CountContaining("Invalid portal index"), 1u) << bad;
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
    }
    // The refused calls changed nothing: portal 3 is open again and portal 39 is still closed from
    // above.
    EXPECT_EQ(state[0], 0xFFFFFFFFu);
    EXPECT_EQ(state[1], ~(1u << 7));
    // Null data or a null state is ignored without a message, unlike a bad index, which is logged
    // as an error.
    LogCapture quiet;
    Interface().SetPortalOpen(nullptr, state, 0, false);
    Interface().SetPortalOpen(data, nullptr, 0, false);
    EXPECT_TRUE(quiet.Messages().empty());
    EXPECT_EQ(state[0], 0xFFFFFFFFu);
    // Allocated under the culling label, so leaving it out would upset the balance TearDown
    // checks.
    FreeMemory(state, kMemCulling);
}

TEST_F(OcclusionCullingInterfaceTest, TheDoorShowsOnlyWhatStandsBehindItAndClosingItHidesTheRoom)
{
    const void* data = Load(BakeOcclusionData(OcclusionTestRoomInput()));
    ASSERT_NE(data, nullptr);
    uint32_t* state = AllocateOcclusionPortalState(1);
    // Six parts are more than the room has cells, so this also shows that the split changes
    // neither the objects nor their order.
    for (int32_t jobs : {1, 6})
    {
        // The pass before this one left the door closed, so it has to be opened again.
        state[0] = 0xFFFFFFFFu;
        std::vector<int32_t> clusters;
        // Object 0 stands behind the door and object 2 in the camera's own cell. Object 1 is in
        // the room as well, but beside the door, so the view narrowed by the opening misses it.
        EXPECT_EQ(Query(data, state, Vector3f(0, 0, -5), jobs, nullptr, &clusters), (std::vector<int32_t>{0, 2})) << jobs;
        EXPECT_EQ(clusters, (std::vector<int32_t>{0, 1})) << jobs;
        Interface().SetPortalOpen(data, state, 0, false);
        // With the door closed the walk never leaves the outer cell, so object 0 goes and cluster
        // 0 is the only one left.
        EXPECT_EQ(Query(data, state, Vector3f(0, 0, -5), jobs, nullptr, &clusters), (std::vector<int32_t>{2})) << jobs;
        EXPECT_EQ(clusters, (std::vector<int32_t>{0})) << jobs;
    }
    // No state: every portal is open.
    EXPECT_EQ(Query(data, nullptr, Vector3f(0, 0, -5), 1), (std::vector<int32_t>{0, 2}));
    // From inside the room, object 1 is outside the frustum, and the door to the outer cell lies
    // behind the eye: the walk takes it whole, and the frustum drops what stands there.
    EXPECT_EQ(Query(data, nullptr, Vector3f(0, 0, 1), 1), (std::vector<int32_t>{0}));
    FreeMemory(state, kMemCulling);
}

TEST_F(OcclusionCullingInterfaceTest, ACameraOutsideEveryCellCannotCompleteItsQuery)
{
    const void* data = Load(BakeOcclusionData(OcclusionTestRoomInput()));
    bool notCompleted = false;
    // At z = -50 the camera is in no cell, so the walk has nowhere to start. The returned objects
    // are ignored, because nothing is merged after a failure.
    Query(data, nullptr, Vector3f(0, 0, -50), 2, &notCompleted);
    EXPECT_TRUE(notCompleted);
    // The flag is still true from the first query, so this also shows that a completed query
    // resets it.
    Query(data, nullptr, Vector3f(0, 0, -5), 2, &notCompleted);
    EXPECT_FALSE(notCompleted);
}

TEST_F(OcclusionCullingInterfaceTest, MergeUnitesObjectsAndClustersInFirstSeenOrder)
{
    OcclusionBakeInput input = OcclusionTestRoomInput();
    // Adds objects 3 to 8, nine in all, so the object numbers 5 and 7 used below exist.
    for (int32_t i = 0; i < 6; ++i)
        input.objects.push_back({OcclusionTestBox(float(i), 0, 3, 0.25f), uint32_t(3 + i)});
    // A cell far away from the room brings the clusters to three, which the cluster sets below
    // need.
    input.cells.push_back({Vector3f(20, 20, 20), Vector3f(21, 21, 21)});
    const void* data = Load(BakeOcclusionData(input));
    ASSERT_NE(data, nullptr);
    OcclusionCullingInterface& occlusion = Interface();
    CullingOutput output;
    AllocateIndexList(output.m_Visible[0], occlusion.GetObjectCount(data));
    void* parts[3] = {occlusion.CreateVisibility(data, output.m_Visible[0].m_Indices, kMemTempJobAlloc),
        occlusion.CreateVisibility(data, nullptr, kMemTempJobAlloc), occlusion.CreateVisibility(data, nullptr, kMemTempJobAlloc)};
    // Neighbouring parts share one object each, 2 and then 5, so duplicates have to be dropped
    // across parts.
    OcclusionBackEndFillObjects(parts[0], {1, 2});
    OcclusionBackEndFillObjects(parts[1], {2, 5});
    OcclusionBackEndFillObjects(parts[2], {5, 7});
    // Taken in order these are 2, 0, then 0, 1, then 1, 2. Keeping the first sight of each gives
    // 2, 0, 1, which a sorted union would not.
    const int32_t clusterSets[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (int32_t p = 0; p < 3; ++p)
    {
        auto* record = static_cast<OcclusionVisibilityRecord*>(parts[p]);
        record->clusters->entries[0] = clusterSets[p][0];
        record->clusters->entries[1] = clusterSets[p][1];
        record->clusters->count = 2;
    }

    // A single part has nothing to unite with, so the merge just sets the output's size to its two
    // objects.
    occlusion.MergeVisibility(output, data, parts, 1);
    EXPECT_EQ(output.m_Visible[0].m_Size, 2);
    // Merging one part first must leave its list fit to be merged again: 1, 2, then 5, then 7.
    occlusion.MergeVisibility(output, data, parts, 3);
    const IndexList& list = output.m_Visible[0];
    EXPECT_EQ(std::vector<int32_t>(list.m_Indices, list.m_Indices + list.m_Size), (std::vector<int32_t>{1, 2, 5, 7}));
    const auto* first = static_cast<const OcclusionVisibilityRecord*>(parts[0]);
    // The first part's list grows in place from 2 to 4, since it shares the output's buffer.
    EXPECT_EQ(first->objects->count, 4);
    EXPECT_EQ(std::vector<int32_t>(first->clusters->entries, first->clusters->entries + first->clusters->count),
        (std::vector<int32_t>{2, 0, 1}));

    occlusion.DestroyVisibility(parts[1], true, kMemTempJobAlloc);
    occlusion.DestroyVisibility(parts[2], true, kMemTempJobAlloc);
    // Read after the other two parts are gone, so the difference below belongs to the first part
    // alone.
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    occlusion.DestroyVisibility(parts[0], false, kMemTempJobAlloc);
    // The caller's object buffer stays: only the records, the cluster buffer and the occlusion buffer go.
    const int64_t freed = jobBytes - GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    // The fixed parts are the record itself, one index list record each for objects and clusters,
    // the occlusion buffer and three 4-byte cluster entries.
    const int64_t records = kOcclusionVisibilityRecordBytes + 2 * kOcclusionIndexListRecordBytes + kOcclusionBufferBytes + 3 * 4;
    EXPECT_GE(freed, records);
    // The caller's list has room for nine objects, at least 9 * 4 = 36 bytes. Had it been freed
    // too, the difference would reach this bound; the gap below it leaves room for allocation
    // overhead.
    EXPECT_LT(freed, records + 9 * 4);
    list.m_Indices[list.m_Capacity - 1] = 0; // still writable (the sanitizer build checks it)
    FreeIndexList(output.m_Visible[0]);
}

TEST_F(OcclusionCullingInterfaceTest, BoxAndSphereTestsKeepWhatTheQuerySawInOrder)
{
    const void* data = Load(BakeOcclusionData(OcclusionTestRoomInput()));
    // Bit 0 is the door. The bits after it belong to no portal and stay set, as in an allocated
    // state.
    uint32_t state = 0xFFFFFFFEu; // the door closed
    OcclusionCullingInterface& occlusion = Interface();
    void* visibility = occlusion.CreateVisibility(data, nullptr, kMemTempJobAlloc);
    const AABB bounds[] = {
        AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)),   // 0 behind the closed door
        AABB(Vector3f(3, 0, -2), Vector3f(0.5f, 0.5f, 0.5f)),  // 1 in the camera's cell
        AABB(Vector3f(0, 0, 30), Vector3f(0.5f, 0.5f, 0.5f)),  // 2 outside every cell
        AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)),   // 3 across the wall
        AABB(Vector3f(-4, 2, 6), Vector3f(0.5f, 0.5f, 0.5f)),  // 4 in the room
    };
    // Listed backwards so that a test which kept the right boxes but sorted them would be noticed.
    int32_t indices[] = {4, 3, 2, 1, 0};
    int32_t count = 5;
    // Before a query the buffer hides nothing.
    occlusion.TestBoundsVisibility(bounds, occlusion.GetOcclusionBuffer(visibility), indices, count);
    EXPECT_EQ(count, 5);

    ASSERT_FALSE(occlusion.QueryCameraVisibility(visibility, OcclusionTestCamera(Vector3f(0, 0, -5), data, &state), 0, 0, 1));
    const void* buffer = occlusion.GetOcclusionBuffer(visibility);
    const uint64_t allocations = GetThreadAllocationCount();
    occlusion.TestBoundsVisibility(bounds, buffer, indices, count);
    EXPECT_EQ(GetThreadAllocationCount(), allocations); // box tests run without a workspace
    // Boxes 4 and 0 lie wholly in the hidden room and go. Box 3 stays because part of it reaches
    // into the seen cell, and box 2 because a box outside all cells cannot be shown to be hidden.
    EXPECT_EQ(std::vector<int32_t>(indices, indices + count), (std::vector<int32_t>{3, 2, 1}));

    // These stand where boxes 0, 1 and 4 stood, so with the door closed the first and last are
    // hidden and the middle one is seen.
    const Vector4f spheres[] = {Vector4f(0, 0, 5, 0.5f), Vector4f(3, 0, -2, 0.5f), Vector4f(-4, 2, 6, 0.5f)};
    struct Case
    {
        bool clearHidden;
        uint8_t expected[3];
    };
    // The visible bit is 0x80. The seen sphere gains it in both cases, from 0x01 to 0x81. A hidden
    // sphere keeps the bit it had when clearHidden is false and loses it, from 0x81 to 0x01, when
    // it is true. Bit 0x01 must survive throughout.
    const Case cases[] = {{false, {0x81, 0x81, 0x81}}, {true, {0x01, 0x81, 0x01}}};
    for (const Case& c : cases)
    {
        // The call edits the flags in place, so each case starts from new ones.
        uint8_t flags[3] = {0x81, 0x01, 0x81};
        const uint64_t before = GetThreadAllocationCount();
        occlusion.TestSphereVisibilityFlags(spheres, buffer, 0, 3, flags, 0x80, c.clearHidden);
        EXPECT_EQ(GetThreadAllocationCount(), before);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(flags[i], c.expected[i]) << c.clearHidden << " sphere " << i;
    }
    occlusion.DestroyVisibility(visibility, true, kMemTempJobAlloc);
}

TEST_F(OcclusionCullingInterfaceTest, SphereRangesPutTheFlaggedClusterSurvivorsFirst)
{
    const void* data = Load(BakeOcclusionData(OcclusionTestRoomInput()));
    uint32_t state = 0xFFFFFFFEu;
    OcclusionCullingInterface& occlusion = Interface();
    CullingOutput output;
    output.m_OcclusionVisibility = occlusion.CreateVisibility(data, nullptr, kMemTempJobAlloc);
    CullingParameters parameters = OcclusionTestCamera(Vector3f(0, 0, -5), data, &state);
    // The range test gets at the visibility object through the parameters' output, so the two must
    // be linked before the context is used.
    parameters.m_Output = &output;
    ASSERT_FALSE(occlusion.QueryCameraVisibility(output.m_OcclusionVisibility, parameters, 0, 0, 1));

    const Vector4f spheres[] = {Vector4f(2, 0, -3, 0.5f), Vector4f(0, 0, 5, 0.5f), Vector4f(-3, 1, -1, 0.5f),
        Vector4f(4, 0, -6, 0.5f), Vector4f(0, 0, 40, 1.0f)};
    // Sphere 0 is unflagged although it stands in the seen cell, so it should end up behind the
    // flagged ones instead of being dropped.
    const uint8_t flags[] = {0, 1, 1, 1, 1};
    // The 9 lies in front of the range, which starts at 1 and covers five entries. It serves as a
    // guard against writes before the range.
    int32_t indices[] = {9, 0, 1, 2, 3, 4};
    SphereCullingContext context{&parameters, spheres, 5, flags, indices};
    JobRange range{1, 5, 1};
    // Without occlusion the range is left alone.
    occlusion.TestSphereRangeVisibility(context, range);
    EXPECT_EQ(range.m_Count, 5);

    // Having a visibility object in the output is not enough: the same call filters nothing until
    // this switch is set.
    output.m_UseOcclusion = 1;
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    occlusion.TestSphereRangeVisibility(context, range);
    // The range test may use temporary job memory, but it has to give it back before returning.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes);
    // Sphere 1 is hidden behind the door; 2, 3 and 4 are flagged survivors, 0 visible but unflagged.
    EXPECT_EQ(std::vector<int32_t>(indices + 1, indices + 1 + range.m_Count), (std::vector<int32_t>{2, 3, 4, 0}));
    // The entry before the range is untouched, as it must be when several jobs share one index
    // array.
    EXPECT_EQ(indices[0], 9);
    occlusion.DestroyVisibility(output.m_OcclusionVisibility, true, kMemTempJobAlloc);
}

TEST_F(OcclusionCullingInterfaceTest, ShadowCastersPassOnlyWhenTheirShadowCanReachWhatTheCameraSees)
{
    const void* data = Load(BakeOcclusionData(OcclusionTestRoomInput()));
    uint32_t state = 0xFFFFFFFEu; // only the outer cell is seen
    OcclusionCullingInterface& occlusion = Interface();
    void* visibility = occlusion.CreateVisibility(data, nullptr, kMemTempJobAlloc);
    CullingParameters parameters = OcclusionTestCamera(Vector3f(0, 0, -5), data, &state);
    ASSERT_FALSE(occlusion.QueryCameraVisibility(visibility, parameters, 0, 0, 1));

    void* shadow = occlusion.CreateShadowCullingBuffer();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(shadow) % 16, 0u);

    const AABB dynamicBounds[] = {
        AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)),  // in the room: its shadow falls along -z
        AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(Vector3f(0, 0, 30), Vector3f(0.5f, 0.5f, 0.5f)), // far behind, falling along -z too
        AABB(Vector3f(2, 0, -3), Vector3f(0.5f, 0.5f, 0.5f)), // in the outer cell
    };
    // List 1 holds the dynamic nodes, and the contexts below choose it by number. List 0 stands
    // for the static nodes, whose casters come from the baked data.
    parameters.m_SceneNodeLists[1].m_Bounds = dynamicBounds;
    parameters.m_SceneNodeLists[1].m_Count = 4;
    // Filled with -1, which is no caster, so an entry that was never written cannot pass for a
    // result.
    std::vector<int32_t> output(8, -1);
    int32_t* outputArray = output.data();
    ShadowCasterCullingContext context{&parameters, shadow, 1, &outputArray};

    // Unprepared, the buffer passes every caster.
    EXPECT_EQ(occlusion.CullShadowCasterRange(context, JobRange{1, 3, 2}, 1), 3);

    struct Case
    {
        float light[3];
        std::vector<int32_t> dynamicCasters;
        std::vector<int32_t> staticCasters;
    };
    // Along -z the shadows of the casters at z = 5 and z = 30 fall towards the outer cell, so all
    // pass. Along +z or +x they miss it, which leaves caster 3 and baked object 2, both standing
    // in that cell.
    const Case cases[] = {
        {{0, 0, -1}, {0, 1, 2, 3}, {0, 1, 2}}, // towards the seen cell: everything may shade it
        {{0, 0, 1}, {3}, {2}},                 // away from it: only what stands inside it
        {{1, 0, 0}, {3}, {2}},
    };
    for (const Case& c : cases)
    {
        // The same buffer is prepared again for each light, so nothing from the light before may
        // remain in it.
        EXPECT_EQ(occlusion.PrepareShadowCulling(shadow, visibility, parameters, c.light, nullptr, 0), 0);
        std::fill(output.begin(), output.end(), -1);
        const int32_t n = occlusion.CullShadowCasterRange(context, JobRange{0, 4, 1}, 0);
        EXPECT_EQ(std::vector<int32_t>(output.begin(), output.begin() + n), c.dynamicCasters) << c.light[2];

        // Static casters: the baked objects, shared out by job index over the range count.
        ShadowCasterCullingContext staticContext{&parameters, shadow, 0, &outputArray};
        std::vector<int32_t> found;
        // Both jobs write from position 0, so the results are copied out and the array is reset
        // between them. Joined in job order they must equal the full list, with no object lost or
        // repeated at the cut.
        for (int32_t job = 0; job < 2; ++job)
        {
            std::fill(output.begin(), output.end(), -1);
            const int32_t m = occlusion.CullShadowCasterRange(staticContext, JobRange{0, 4, 2}, job);
            found.insert(found.end(), output.begin(), output.begin() + m);
        }
        EXPECT_EQ(found, c.staticCasters) << c.light[2];

        // The ranges a caller cuts over the static nodes: each job's casters stand at its own
        // range, which holds no more entries than the range has room for.
        JobRange staticRanges[kMaxJobRanges];
        // The three baked objects are cut into ranges as a caller would do it, and the returned
        // number says how many entries of the array are filled.
        const int32_t rangeCount = CalculateFixedJobRanges(staticRanges, 3, 2);
        found.clear();
        std::fill(output.begin(), output.end(), -1);
        for (int32_t job = 0; job < rangeCount; ++job)
        {
            const JobRange& range = staticRanges[job];
            const int32_t m = occlusion.CullShadowCasterRange(staticContext, range, job);
            // Checked before the copy: a job that wrote more than its range holds would run into
            // the entries of the next one.
            ASSERT_LE(m, range.m_Count);
            // Each job writes from its own m_Start, so the output needs no reset between jobs, and
            // the results are picked up from there.
            found.insert(found.end(), output.begin() + range.m_Start, output.begin() + range.m_Start + m);
        }
        EXPECT_EQ(found, c.staticCasters) << c.light[2];
    }
    // Shadow buffers are not tracked by the fixture, so the test that made one has to free it.
    occlusion.FreeShadowCullingBuffer(shadow);
    occlusion.DestroyVisibility(visibility, true, kMemTempJobAlloc);
}
