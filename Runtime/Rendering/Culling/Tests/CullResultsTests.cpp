// The culling results as one view's culling uses them: index lists of exact capacity under
// "TempJobAlloc", occlusion visibility sizing list 0, the shared scene data built once and
// reference counted, and the light references the results and the shared data hold. Every case
// leaves "TempJobAlloc" where it found it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Tests read this before and after a scope and compare the two values, so memory that other code
// already holds under the label does not disturb the result.
int64_t CullResultsTempJobBytes()
{
    return GetMemoryLabelLiveBytes(kMemTempJobAlloc);
}

// An occlusion back end that knows a fixed number of objects and records the visibility objects
// it makes and destroys.
class CullResultsFakeOcclusion final : public OcclusionCullingInterface
{
public:
    // Returned by GetObjectCount for whatever data pointer it is given; the data itself is never
    // read.
    int32_t objectCount = 0;
    int32_t created = 0;
    int32_t destroyed = 0;
    int32_t* createdIndices = nullptr;
    // Starts at -1 because 0 would be a possible object count, so a CreateVisibility that never
    // ran can be told from one that saw no objects.
    int32_t createdCapacity = -1;
    // Starts as a label other than the one the test expects, so the later check passes only if
    // DestroyVisibility was really handed "TempJobAlloc".
    MemLabelIdentifier destroyLabel = kMemDefault;
    // Only its address matters: CreateVisibility hands it out as the visibility object and
    // DestroyVisibility recognises it by that address.
    int32_t token = 0;

    bool IsModulePresent() const override { return true; }
    int32_t GetObjectCount(const void*) const override { return objectCount; }
    // Keeps the index pointer and the object count as they are at the moment of the call, so a
    // test can later prove that the list's memory was not replaced afterwards.
    void* CreateVisibility(const void* data, int32_t* indices, MemLabelIdentifier) override
    {
        ++created;
        createdIndices = indices;
        createdCapacity = GetObjectCount(data);
        return &token;
    }
    void DestroyVisibility(void* visibility, bool, MemLabelIdentifier label) override
    {
        // Only the object this back end made is counted, so a null or foreign pointer leaves the
        // count alone, while the label is recorded for every call.
        if (visibility == &token)
            ++destroyed;
        destroyLabel = label;
    }
};

// Installs a back end for the length of a scope. The destructor sets null and does not restore an
// earlier back end, so these scopes cannot be nested. Declare it before the results that use it,
// so that they are destroyed while the back end is still installed.
struct CullResultsOcclusionScope
{
    explicit CullResultsOcclusionScope(OcclusionCullingInterface& occlusion) { SetOcclusionCullingInterface(&occlusion); }
    ~CullResultsOcclusionScope() { SetOcclusionCullingInterface(nullptr); }
};

// Only the count is set and the rest stays as default constructed, so such a list suits callers
// that need no more than the number of nodes.
SceneNodeList CullResultsListOf(uint64_t count)
{
    SceneNodeList list;
    list.m_Count = count;
    return list;
}
} // namespace

TEST(IndexList, AllocationHasExactlyTheCapacityAskedForAndFreesUnderTheSameLabel)
{
    struct Case
    {
        int32_t capacity;
        int32_t expectedCapacity;
    };
    // Negative capacities count as zero: -5 must give capacity 0 and a null pointer, just as 0
    // does. The other capacities must come back unchanged, with no rounding up, even for 1 and 7.
    const Case cases[] = {{0, 0}, {-5, 0}, {1, 1}, {7, 7}, {4096, 4096}};
    for (const Case& c : cases)
    {
        const int64_t before = CullResultsTempJobBytes();
        IndexList list;
        // A stale size, so the zero expected below shows that AllocateIndexList resets it and does
        // not merely leave a fresh list as it was.
        list.m_Size = 3;
        AllocateIndexList(list, c.capacity);
        EXPECT_EQ(list.m_Capacity, c.expectedCapacity) << c.capacity;
        EXPECT_EQ(list.m_Size, 0) << c.capacity;
        EXPECT_EQ(list.m_Indices == nullptr, c.expectedCapacity == 0) << c.capacity;
        // A null pointer converts to 0 and passes as well, so the two empty cases need no branch
        // of their own.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(list.m_Indices) % 16, 0u) << c.capacity;
        // Four bytes an index, so 4096 indices need at least 16384 bytes. It is a lower bound
        // because the allocator may count more than was asked for.
        EXPECT_GE(CullResultsTempJobBytes() - before, int64_t{4} * c.expectedCapacity) << c.capacity;
        for (int32_t i = 0; i < list.m_Capacity; ++i)
            list.m_Indices[i] = i; // the whole capacity is writable (the sanitizer build checks it)
        FreeIndexList(list);
        EXPECT_EQ(list.m_Indices, nullptr);
        EXPECT_EQ(list.m_Capacity, 0);
        EXPECT_EQ(CullResultsTempJobBytes(), before) << c.capacity;
    }
}

TEST(CullResults, AResultWhoseCullingNeverRanAllocatesAndFreesNothing)
{
    // A count of allocations also shows memory that was taken and given back inside the block,
    // which a comparison of live bytes would miss. It is read again after the block so that the
    // destructor is covered too.
    const uint64_t allocations = GetThreadAllocationCount();
    {
        CullResults results;
        EXPECT_EQ(results.m_Output.m_UseOcclusion, 0);
        EXPECT_EQ(results.m_Output.m_OcclusionVisibility, nullptr);
        EXPECT_EQ(results.m_Parameters.m_SceneMask, kDefaultCullingSceneMask);
        EXPECT_EQ(results.m_Parameters.m_NodeFilter, nullptr);
        EXPECT_EQ(results.m_Parameters.m_NodeFilterUserData, nullptr);
        EXPECT_EQ(results.m_Parameters.m_LayerCullMode, kLayerCullNone);
        EXPECT_TRUE(results.m_SceneCullingFence.IsEmpty());
        EXPECT_EQ(results.m_SharedSceneData, nullptr);
        for (const IndexList& list : results.m_Output.m_Visible)
            EXPECT_EQ(list.m_Capacity, 0);
    }
    EXPECT_EQ(GetThreadAllocationCount(), allocations);
}

TEST(CullResults, CullingOutputListsHaveTheirNodeListsCountsAndAreFreedWithTheResult)
{
    const int64_t before = CullResultsTempJobBytes();
    {
        CullResults results;
        // Without occlusion data no visibility object is made and list 0 is not sized here, so
        // AllocateCullingOutput gives it the node count of 3 like any other list.
        results.InitOcclusionVisibility(nullptr);
        const SceneNodeList lists[kSceneNodeListCount] = {
            CullResultsListOf(3), CullResultsListOf(500), CullResultsListOf(0), CullResultsListOf(2), CullResultsListOf(1)};
        results.AllocateCullingOutput(lists);
        const int32_t expected[kSceneNodeListCount] = {3, 500, 0, 2, 1};
        for (int32_t list = 0; list < kSceneNodeListCount; ++list)
        {
            EXPECT_EQ(results.m_Output.m_Visible[list].m_Capacity, expected[list]) << list;
            EXPECT_EQ(results.m_Output.m_Visible[list].m_Size, 0) << list;
        }
        EXPECT_EQ(results.m_Output.m_OcclusionVisibility, nullptr);
        // 3 + 500 + 0 + 2 + 1 = 506 indices of four bytes, at least 2024 bytes in all.
        EXPECT_GE(CullResultsTempJobBytes() - before, int64_t{4} * 506);
    }
    EXPECT_EQ(CullResultsTempJobBytes(), before);
}

TEST(CullResults, WithOcclusionDataListZeroHasTheDataObjectCountNotTheStaticNodeCount)
{
    CullResultsFakeOcclusion occlusion;
    occlusion.objectCount = 42;
    CullResultsOcclusionScope scope(occlusion);
    const int64_t before = CullResultsTempJobBytes();
    // Only the address is used, as a non-null data pointer; the fake back end never looks at the
    // value.
    const int32_t occlusionData = 7;
    {
        CullResults results;
        // A leftover count that InitOcclusionVisibility has to clear; the loop below would find
        // the 9 otherwise.
        results.m_VisibleLights.m_KindCounts[2] = 9;
        results.InitOcclusionVisibility(&occlusionData);
        for (uint64_t count : results.m_VisibleLights.m_KindCounts)
            EXPECT_EQ(count, 0u);
        EXPECT_EQ(results.m_Output.m_OcclusionVisibility, &occlusion.token);
        EXPECT_EQ(occlusion.created, 1);
        EXPECT_EQ(occlusion.createdCapacity, 42);
        // The back end was given list 0's own memory, so that list must already be allocated when
        // CreateVisibility is called, before AllocateCullingOutput runs.
        EXPECT_EQ(occlusion.createdIndices, results.m_Output.m_Visible[kSceneNodeListStatic].m_Indices);

        const SceneNodeList lists[kSceneNodeListCount] = {
            CullResultsListOf(10), CullResultsListOf(4), CullResultsListOf(0), CullResultsListOf(0), CullResultsListOf(0)};
        // List 0 asks for 10 nodes here but must keep its 42 entries and its address, since the
        // visibility object holds that pointer. List 1 has no such tie and gets its node count of
        // 4.
        results.AllocateCullingOutput(lists);
        EXPECT_EQ(results.m_Output.m_Visible[kSceneNodeListStatic].m_Capacity, 42);
        EXPECT_EQ(results.m_Output.m_Visible[kSceneNodeListStatic].m_Indices, occlusion.createdIndices);
        EXPECT_EQ(results.m_Output.m_Visible[kSceneNodeListDynamic].m_Capacity, 4);
    }
    // Checked after the block because it is the destructor of the results that destroys the
    // visibility object.
    EXPECT_EQ(occlusion.destroyed, 1);
    EXPECT_EQ(occlusion.destroyLabel, kMemTempJobAlloc);
    EXPECT_EQ(CullResultsTempJobBytes(), before);
}

TEST(CullResults, SharedSceneDataIsBuiltOnceAndLivesUntilItsLastHolderReleasesIt)
{
    const int64_t before = CullResultsTempJobBytes();
    SharedSceneData* kept = nullptr;
    {
        CullResults results;
        const SceneNodeList lists[kSceneNodeListCount] = {};
        results.AllocateCullingOutput(lists);
        SharedSceneData& first = results.GetOrCreateSharedSceneData();
        SharedSceneData& second = results.GetOrCreateSharedSceneData();
        EXPECT_EQ(&first, &second);
        EXPECT_EQ(results.m_SharedSceneData, &first);
        // Two calls but one reference: GetOrCreateSharedSceneData returns the record without
        // adding a reference for the caller, so whoever keeps it longer than the results must call
        // AddReference.
        EXPECT_EQ(first.GetReferenceCount(), 1);
        EXPECT_EQ(first.m_MemLabel, kMemTempJobAlloc);
        EXPECT_EQ(first.m_RenderNodeQueue.GetNodeCount(), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&first) % 16, 0u);

        // A render pass takes its own reference before the view's results go.
        first.AddReference();
        kept = &first;
    }
    ASSERT_NE(kept, nullptr);
    // The count went from 1 to 2 with the extra reference and back to 1 when the results were
    // destroyed, so the record is still alive and readable here.
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    EXPECT_GT(CullResultsTempJobBytes(), before);
    // Drops the last reference, which frees the record; kept must not be used after this.
    kept->Release();
    EXPECT_EQ(CullResultsTempJobBytes(), before);

    // Released by the results themselves: the record goes with the first release.
    {
        CullResults results;
        results.GetOrCreateSharedSceneData();
        results.ReleaseSharedSceneData();
        EXPECT_EQ(results.m_SharedSceneData, nullptr);
        EXPECT_EQ(CullResultsTempJobBytes(), before);
        results.ReleaseSharedSceneData(); // nothing left to drop
    }
    EXPECT_EQ(CullResultsTempJobBytes(), before);
}

TEST(CullResults, TheSharedSceneDataKeepsTheNodesAndPagesOfBothQueuesInPerFrameMemory)
{
    const int64_t tempJobBefore = CullResultsTempJobBytes();
    // Taken as well so that nodes or pages allocated under the renderer label would be noticed,
    // even if they were freed with the results.
    const int64_t rendererBefore = GetMemoryLabelLiveBytes(kMemRenderer);
    {
        CullResults results;
        SharedSceneData& shared = results.GetOrCreateSharedSceneData();
        for (RenderNodeQueue* queue : {&shared.m_RenderNodeQueue, &shared.m_PipelineRenderNodeQueue})
        {
            EXPECT_STREQ(queue->GetPageAllocator().GetName(), "RenderNodeQueue");
            EXPECT_EQ(queue->GetPageAllocator().GetLabel(), kMemTempJobAlloc);
            // Taken anew for each queue, so that the second queue's growth is not hidden by what
            // the first one already holds.
            const int64_t tempJobBeforeNodes = CullResultsTempJobBytes();
            ASSERT_EQ(queue->AddNodes(8), 0);
            ASSERT_NE(queue->AllocateNodeData(256), nullptr);
            EXPECT_GE(CullResultsTempJobBytes() - tempJobBeforeNodes, int64_t{8} * int64_t{sizeof(RenderNode)} + 256);
        }
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemRenderer), rendererBefore);
    }
    EXPECT_EQ(CullResultsTempJobBytes(), tempJobBefore);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemRenderer), rendererBefore);
}

TEST(CullResults, TheSharedSceneDataCopiesTheVisibleLightsWithReferencesOfItsOwn)
{
    const int64_t before = CullResultsTempJobBytes();
    // Created after the baseline was read, so the final byte check also proves that both lights
    // were freed.
    SharedLightData* lights[2] = {SharedLightData::Create(kMemTempJobAlloc), SharedLightData::Create(kMemTempJobAlloc)};
    for (SharedLightData* light : lights)
        light->AddReference(); // the test's own, so the counts can be read after the results go
    {
        CullResults results;
        for (SharedLightData* light : lights)
        {
            VisibleLight visible;
            visible.m_LightData = light;
            visible.m_ShadowCullingIndex = 4;
            // The reference Create gave stands for the culling's.
            results.m_VisibleLights.m_Lights.push_back(visible);
        }
        results.m_VisibleLights.m_Flag = 1;
        results.m_VisibleLights.m_KindCounts[0] = 1;
        results.m_VisibleLights.m_KindCounts[1] = 1;
        results.m_VisibleLights.m_TrailingFlags[2] = 1;

        SharedSceneData& shared = results.GetOrCreateSharedSceneData();
        ASSERT_EQ(shared.m_VisibleLights.m_Lights.size(), 2u);
        for (int32_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(shared.m_VisibleLights.m_Lights[i].m_LightData, lights[i]);
            EXPECT_EQ(shared.m_VisibleLights.m_Lights[i].m_ShadowCullingIndex, 4);
            // One reference from Create, held by the results, one of the test's own and one taken
            // by the copy in the shared data make 3.
            EXPECT_EQ(lights[i]->GetReferenceCount(), 3);
        }
        EXPECT_EQ(shared.m_VisibleLights.m_Flag, 1);
        EXPECT_EQ(shared.m_VisibleLights.m_KindCounts[1], 1u);
        EXPECT_EQ(shared.m_VisibleLights.m_TrailingFlags[2], 1);
    }
    for (SharedLightData* light : lights)
    {
        // Destroying the results dropped their own reference and, with the shared data, the
        // copy's: 3 - 2 = 1. The Release below then frees the light.
        EXPECT_EQ(light->GetReferenceCount(), 1);
        light->Release();
    }
    EXPECT_EQ(CullResultsTempJobBytes(), before);
}

TEST(CullingParameters, APlaneCountOutsideTheRecordIsClampedWhereItIsRead)
{
    struct Case
    {
        int32_t stored;
        int32_t read;
    };
    // The readable range is 0 to 10: -1 reads as 0 and 11 as 10, while both ends of the range come
    // back unchanged. The two integer limits check that the clamp does not overflow.
    const Case cases[] = {{-1, 0}, {INT_MIN, 0}, {0, 0}, {6, 6}, {10, 10}, {11, 10}, {INT_MAX, 10}};
    for (const Case& c : cases)
    {
        CullingParametersBase parameters{};
        parameters.m_CullingPlaneCount = c.stored;
        EXPECT_EQ(GetClampedCullingPlaneCount(parameters), c.read) << c.stored;
    }
}

namespace
{
std::atomic<int32_t> g_CullResultsFinishedJobs{0};

void CullResultsQuickJob(void*)
{
    g_CullResultsFinishedJobs.fetch_add(1);
}

// Taken by a worker at once, so the main thread cannot finish it while it waits for another fence.
void CullResultsSlowJob(void*)
{
    // Long enough that a destructor which skipped this job's fence would normally return first and
    // leave the counter at 5.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g_CullResultsFinishedJobs.fetch_add(1);
}
} // namespace

TEST(CullResultsConcurrency, DestroyingTheResultsWaitsForEveryCullingJob)
{
    CreateJobQueue("Cull Results Test Jobs", "Cull Results Worker", 3);
    // Each fence in turn holds the one slow job.
    for (int32_t slow = 0; slow < 6; ++slow)
    {
        g_CullResultsFinishedJobs.store(0);
        {
            CullResults results;
            // The sixth fence lives inside this element, so it must exist before its address is
            // taken, and no further element may be added while that pointer is in use, as growth
            // could move it.
            results.m_ShadowCullingData.push_back(ShadowCullingData());
            JobFence* fences[] = {&results.m_SceneCullingFence, &results.m_OcclusionFence, &results.m_ShadowCasterFence,
                &results.m_ShadowCullingFence, &results.m_LightCullingFence, &results.m_ShadowCullingData[0].m_Fence};
            // The slow job goes first so that a worker is already busy with it when the quick jobs
            // arrive and the destructor starts to wait.
            ScheduleJob(*fences[slow], &CullResultsSlowJob, nullptr, kJobScheduleReadyAtOnce);
            for (int32_t fence = 0; fence < 6; ++fence)
                if (fence != slow)
                    ScheduleJob(*fences[fence], &CullResultsQuickJob, nullptr);
        }
        // One slow and five quick jobs make 6. The counter is read only after the results are
        // gone, so a fence the destructor did not wait for shows up as a lower number.
        EXPECT_EQ(g_CullResultsFinishedJobs.load(), 6) << "slow job on fence " << slow;
    }
    DestroyJobQueue();
}
