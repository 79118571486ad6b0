// Render-object lists: the entry keys and orders, which nodes and slots enter a replacement or a
// shadow-caster list, the introspective sort against the standard sort, and the split of a list
// into render jobs (with what each job draws).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
// Feeds the distance tests a value for which ordinary float comparison gives no order, so they
// show that sorting works on the key's bits and not on the float.
constexpr float kRenderObjectTestNaN = std::numeric_limits<float>::quiet_NaN();

/// What the nodes drew, by render job: the job index and "n<node>" or "b<count>" for a run.
std::vector<std::pair<int32_t, std::string>>& RenderObjectTestDraws()
{
    // One log for the whole process, because the draw callbacks are plain functions with no test
    // object to write to. The fixture clears it in SetUp and again in TearDown so that draws do
    // not leak between tests.
    static std::vector<std::pair<int32_t, std::string>> draws;
    return draws;
}
// The callbacks get no job argument, so RunPendingJobs sets this index around each job it calls.
// It is -1 outside a job, and DrawsByJob skips entries with that value. A plain global is enough
// because the test device runs its jobs one after another on the calling thread.
int32_t g_RenderObjectTestJob = -1;

// Called once per pass, so a node drawn with a two-pass sub-shader leaves its label twice in a
// row.
void RecordRenderObjectDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t)
{
    RenderObjectTestDraws().emplace_back(g_RenderObjectTestJob, "n" + std::to_string(nodeIndex));
}

// Keeps only the length of the run, not its nodes. Lone entries arrive through
// RecordRenderObjectDraw instead, which is why an expectation can mix "b2" with "n4".
void RecordRenderObjectRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    RenderObjectTestDraws().emplace_back(g_RenderObjectTestJob, "b" + std::to_string(list.m_Count));
}

/// A device that allows a chosen number of render jobs and runs them in order, marking whose draw is whose.
class RenderObjectTestDevice : public TracingGfxDevice
{
public:
    RenderObjectTestDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}
    // Ignores the number asked for and gives the test's limit, so the split under test depends on
    // the entry count and m_AllowedJobs alone.
    int32_t GetRenderJobCount(int32_t) override { return m_AllowedJobs; }
    void ExecuteRenderJobs(int32_t count, RenderJobFunction* jobFunction, RenderJobContext** contexts, void* userData,
        JobFence* fence) override
    {
        // Counts calls, not jobs, so a list that was split three ways still adds one.
        ++m_Executions;
        // Waiting here, before the deferral is decided, means that whatever the fence guards is
        // finished by the time a job runs, and RunPendingJobs needs no fence of its own.
        if (fence != nullptr)
            SyncFenceNoClear(*fence);
        // Copies the context pointers, since a deferred run happens after the caller has returned
        // and its array may be gone. The assignment replaces the previous batch, so with m_Defer
        // set RunPendingJobs has to be called before the next list is rendered.
        m_Pending.assign(contexts, contexts + count);
        m_PendingFunction = jobFunction;
        m_PendingUserData = userData;
        if (!m_Defer)
            RunPendingJobs();
    }
    /// Runs the jobs of the last ExecuteRenderJobs, as a device that records them on workers does
    /// after the call returned.
    void RunPendingJobs()
    {
        for (size_t index = 0; index < m_Pending.size(); ++index)
        {
            // Has to be set before the job function is called, or the draws would be logged under
            // the previous job.
            g_RenderObjectTestJob = int32_t(index);
            m_Pending[index]->m_Device = this;
            m_PendingFunction(m_Pending[index], m_PendingUserData);
            // Drops the context only after its job has drawn. The lifetime tests rely on this: the
            // last of these releases is what lets the list, and a scene held with it, go.
            m_Pending[index]->Release();
        }
        // Emptied so that a second call runs nothing and releases no context twice.
        m_Pending.clear();
        g_RenderObjectTestJob = -1;
    }

    // With the default of one, a test that does not raise the limit gets all its draws under job
    // 0.
    int32_t m_AllowedJobs = 1;
    int32_t m_Executions = 0;
    // When set, ExecuteRenderJobs only stores the batch and the test chooses the moment to run it.
    bool m_Defer = false;

private:
    std::vector<RenderJobContext*> m_Pending;
    RenderJobFunction* m_PendingFunction = nullptr;
    void* m_PendingUserData = nullptr;
};

// Gives a test a node queue of its own, two materials' worth of shaders (one with a shadow-caster
// pass, one without) and a device with a controllable job count. Each test on this fixture is also
// a leak test, because TearDown compares the temporary job memory with the level noted in SetUp.
class RenderObjectListTest : public MaterialTestBase
{
protected:
    // Device() casts m_Device to this type without a check, so a derived fixture that makes
    // another device must not call Device().
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<RenderObjectTestDevice>(); }
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        RenderObjectTestDraws().clear();
        m_CasterShader = &LoadShader(kShaderFixtureShadowCaster);
        m_PlainShader = &LoadShader(kShaderFixtureTwoPass);
        // Taken last, so that anything the base set-up or shader loading keeps under this label is
        // part of the baseline and not reported as a leak.
        m_JobBytesBefore = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        // The slots hold no references of their own: nothing for the queue's clean-up to drop.
        for (uint32_t index = 0; index < m_Queue.GetNodeCount(); ++index)
        {
            // AddNode stores shared-state pointers without AddRef, so they must be gone before
            // Cleanup runs below, which would otherwise release references nobody took.
            m_Queue.GetNode(index).m_Materials = nullptr;
            m_Queue.GetNode(index).m_MaterialCount = 0;
        }
        m_Queue.Cleanup();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_JobBytesBefore) << "a list or job record was left behind";
        RenderObjectTestDraws().clear();
        MaterialTestBase::TearDown();
    }
    RenderObjectTestDevice& Device() { return static_cast<RenderObjectTestDevice&>(*m_Device); }
    // Creates the shared state up front because AddNode reads GetSharedState() straight into a
    // slot. Use it for a material whose settings are already final.
    Material& QueueMaterial(Shader& shader)
    {
        Material& material = MakeMaterial(&shader);
        material.EnsureSharedState();
        return material;
    }
    /// A batchable mesh node `depth` in front of the camera (view space looks down -Z) with the
    /// material in each slot at `renderQueue` (-1: the shader's).
    uint32_t AddNode(float depth, std::initializer_list<Material*> materials, int32_t renderQueue = -1)
    {
        const uint32_t index = uint32_t(m_Queue.AddNode());
        RenderNode& node = m_Queue.GetNode(index);
        // Writes only the renderer type and leaves the shadow-casting bits of the same byte at
        // zero. A test that needs another casting mode writes the whole byte again.
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        // The tests pass an identity view matrix, so world z is view z: a depth of 1 gives a view
        // distance of -1.0.
        node.m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, -depth), Vector3f(0.5f, 0.5f, 0.5f));
        node.m_MaterialCount = int32_t(materials.size());
        node.m_Materials = static_cast<RenderNodeMaterial*>(m_Queue.AllocateNodeData(uint32_t(sizeof(RenderNodeMaterial) * materials.size())));
        int32_t slot = 0;
        for (Material* material : materials)
            node.m_Materials[slot++] = RenderNodeMaterial {material->GetSharedState(), renderQueue};
        // Both callbacks are needed: a lone entry is drawn through the first and a longer run
        // through the second.
        node.m_DrawCallback = &RecordRenderObjectDraw;
        node.m_BatchedDrawCallback = &RecordRenderObjectRun;
        node.m_DrawFlags = kRenderNodeDrawFlagBatchable;
        return index;
    }
    // Returns node indices in ascending order, so callers check which nodes entered the list and
    // not how it was sorted. A node that entered through two slots would appear twice.
    std::vector<uint32_t> CasterNodes(RenderObjectList& list)
    {
        std::vector<uint32_t> nodes;
        for (const ShadowCasterRenderEntry& entry : list.GetCasterEntries())
            nodes.push_back(entry.nodeIndex);
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    }
    /// Draw labels per job.
    std::vector<std::vector<std::string>> DrawsByJob() const
    {
        std::vector<std::vector<std::string>> jobs;
        for (const auto& [job, draw] : RenderObjectTestDraws())
        {
            if (job < 0)
                continue;
            // Grows the outer list up to the job seen, so a job without draws before it shows up
            // as an empty list: a single draw by job 2 gives three lists, the first two empty.
            // Jobs after the last one that drew do not show.
            if (size_t(job) >= jobs.size())
                jobs.resize(size_t(job) + 1);
            jobs[size_t(job)].push_back(draw);
        }
        return jobs;
    }

    RenderNodeQueue m_Queue {kMemRenderer};
    // Passed to each render call as the pass context. It should come back without keywords, which
    // the job-split test checks.
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
    Shader* m_CasterShader = nullptr;
    Shader* m_PlainShader = nullptr;
    int64_t m_JobBytesBefore = 0;
};

// The remaining fields are zero, including nodeIndex, so a test that must tell equal entries apart
// sets that itself.
ShadowCasterRenderEntry RenderObjectTestCaster(uint64_t key, int32_t slot)
{
    ShadowCasterRenderEntry entry {};
    entry.sortKey = key;
    entry.materialSlot = slot;
    return entry;
}
} // namespace

TEST(RenderObjectSortKey, EachFieldTakesItsBits)
{
    RenderNode node;
    // Each input is wider than its field, so the checks also show the cut: 0xABCD1234 keeps
    // 0x1234, sub-mesh 0x1A5 keeps 0xA5 and sub-shader 0x1F3 keeps 0xF3.
    node.m_MeshBatchID = 0xABCD1234u;
    node.m_RendererData.m_StaticBatchFirstSubMesh = 0x1A5;
    const float distance = -3.0f;
    uint32_t distanceBits;
    // Copies the float's bits, as reading it through an integer pointer would break the aliasing
    // rules. -3.0 is 0xC0400000, whose top ten bits are 0x301.
    std::memcpy(&distanceBits, &distance, sizeof(distanceBits));

    const uint64_t key = ComputeRenderObjectSortKey(node, 0x1F3, 0x3FF, distance);
    EXPECT_EQ(key & 0xFFFF, 0x1234u) << "the low mesh-ID bits";
    EXPECT_EQ((key >> 16) & 0xFF, 0xA5u) << "the first static-batch sub-mesh";
    EXPECT_EQ((key >> 24) & 0xFF, 0xFFu) << "material instance ID bits 1 to 8";
    EXPECT_EQ((key >> 32) & 0x3FF, distanceBits >> 22) << "sign, exponent and first mantissa bit";
    // All ones is the largest value of the 14-bit field, so under one sub-shader value no
    // statically batched node sorts behind an unbatched one. The field lies above the distance and
    // therefore outweighs it.
    EXPECT_EQ((key >> 42) & 0x3FFF, 0x3FFFu) << "not statically batched";
    EXPECT_EQ(key >> 56, 0xF3u) << "the low sub-shader bits";

    // With a sub-mesh count set, the same 14 bits hold the low mesh-ID bits instead, here 0x1234,
    // which groups the nodes of one batch.
    node.m_RendererData.m_StaticBatchSubMeshCount = 2;
    EXPECT_EQ((ComputeRenderObjectSortKey(node, 0, 0, 0.0f) >> 42) & 0x3FFF, 0x1234u & 0x3FFF);
}

TEST(RenderObjectSortKey, DistancesOrderBehindFirstThenNearToFarByTheirTopBits)
{
    RenderNode node;
    // Everything but the distance is fixed, so two keys differ only in the ten distance bits.
    auto key = [&](float distance) { return ComputeRenderObjectSortKey(node, 0, 0, distance); };
    // Behind the camera (positive view z) before every node in front of it.
    EXPECT_LT(key(50.0f), key(-2.0f));
    // The raw float bits give this order: the sign bit is clear for positive z and set for
    // negative z, so even 50.0 is below -0.5.
    EXPECT_LT(key(0.5f), key(-0.5f));
    // In front: the nearer first when exponent or first mantissa bit differ.
    EXPECT_LT(key(-2.0f), key(-3.0f));
    // A larger magnitude has larger bits once the sign is equal: the top ten bits are 0x300 for
    // -2.0, 0x301 for -3.0 and 0x302 for -5.0.
    EXPECT_LT(key(-3.0f), key(-5.0f));
    // -2.9 is -1.45 times 2, so its first mantissa bit is still 0 and it shares 0x300 with -2.0.
    // Nodes this close are ordered by the lower key fields, not by depth.
    EXPECT_EQ(key(-2.0f), key(-2.9f)) << "the same coarse distance";
    // A NaN distance is a key like any other: lists holding it still sort to a total order.
    EXPECT_EQ(key(kRenderObjectTestNaN), key(kRenderObjectTestNaN));
    std::vector<ShadowCasterRenderEntry> entries;
    for (float d : {-2.0f, kRenderObjectTestNaN, 1.0f, -kRenderObjectTestNaN, -5.0f, kRenderObjectTestNaN, 0.0f})
        entries.push_back(RenderObjectTestCaster(key(d), 0));
    for (int i = 0; i < 6; ++i)
        entries.insert(entries.end(), entries.begin(), entries.begin() + 7);
    SortShadowCasterEntries(entries.data(), uint32_t(entries.size()));
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), &ShadowCasterRenderEntryLess));
}

TEST(RenderObjectSortKey, ReplacementEntriesOrderBySortingValueKeyThenSecondaryValueLargerFirst)
{
    auto entry = [](uint32_t sorting, uint64_t key, uint16_t secondary) {
        ReplacementRenderEntry e {};
        e.sortingValue = sorting;
        e.sortKey = key;
        e.secondarySortValue = secondary;
        return e;
    };
    // The entry with the smallest sorting value has the largest key, so it comes first only if the
    // sorting value is compared before the key. Likewise, the entry with key 2 has to follow both
    // entries with key 1.
    std::vector<ReplacementRenderEntry> entries = {entry(0x80008001u, 1, 0), entry(0x80008000u, 2, 0),
        entry(0x80008000u, 1, 3), entry(0x80008000u, 1, 9), entry(0x7FFF8000u, 5, 0)};
    SortReplacementEntries(entries.data(), uint32_t(entries.size()));
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {
        {0x7FFF8000u, 0}, {0x80008000u, 9}, {0x80008000u, 3}, {0x80008000u, 0}, {0x80008001u, 0}};
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The key is not compared, but each pair of sorting and secondary value occurs once in the
        // input, so the pair still identifies the entry.
        EXPECT_EQ(entries[i].sortingValue, expected[i].first) << i;
        EXPECT_EQ(entries[i].secondarySortValue, expected[i].second) << i;
    }

    // Caster entries of one key order by slot, signed.
    std::vector<ShadowCasterRenderEntry> casters = {RenderObjectTestCaster(7, 2), RenderObjectTestCaster(7, -1),
        RenderObjectTestCaster(3, 5)};
    SortShadowCasterEntries(casters.data(), uint32_t(casters.size()));
    EXPECT_EQ(casters[0].sortKey, 3u);
    // Compared as unsigned, slot -1 would be the largest value and come after slot 2.
    EXPECT_EQ(casters[1].materialSlot, -1);
    EXPECT_EQ(casters[2].materialSlot, 2);
}

TEST(RenderObjectSort, SortsLikeTheStandardSortForEveryShapeOfInput)
{
    // A fixed seed repeats the same inputs on each run with a given standard library, so a failure
    // can be reproduced.
    std::mt19937 random(1190);
    struct Shape
    {
        const char* what;
        uint32_t count;
        // The inclusive upper bound of the random keys. The ascending and descending shapes take
        // their keys from the index and ignore it.
        uint64_t keyRange;
        int order; // 0 random, 1 ascending, -1 descending
    };
    // The counts 31 and 32, then 65 and 66, sit on either side of a size limit, where an
    // off-by-one would show. A key range of 3 gives four keys and, with seven slots, 28 distinct
    // combinations for 5000 entries, so long stretches compare equal.
    const Shape shapes[] = {
        {"empty", 0, 10, 0}, {"one", 1, 10, 0}, {"just below the small range", 31, 1000, 0},
        {"the small range", 32, 1000, 0}, {"the median-of-three limit", 65, 1000, 0}, {"past it", 66, 1000, 0},
        {"many equal keys", 5000, 3, 0}, {"ascending", 4000, 1u << 30, 1}, {"descending", 4000, 1u << 30, -1},
        {"random", 20000, ~uint64_t(0), 0},
    };
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.what);
        std::vector<ShadowCasterRenderEntry> entries;
        for (uint32_t i = 0; i < shape.count; ++i)
        {
            const uint64_t key = shape.order == 0 ? std::uniform_int_distribution<uint64_t>(0, shape.keyRange)(random)
                : shape.order > 0 ? uint64_t(i) : uint64_t(shape.count - i);
            entries.push_back(RenderObjectTestCaster(key, int32_t(random() % 7) - 3));
            // A unique tag per entry. It takes no part in the order under test but lets the final
            // comparison notice an entry that was lost or duplicated.
            entries.back().nodeIndex = i;
        }
        std::vector<ShadowCasterRenderEntry> expected = entries;
        std::sort(expected.begin(), expected.end(), &ShadowCasterRenderEntryLess);
        SortShadowCasterEntries(entries.data(), uint32_t(entries.size()));
        // Has to come before the sort by all fields below, which would hide a wrong order left by
        // SortShadowCasterEntries.
        ASSERT_TRUE(std::is_sorted(entries.begin(), entries.end(), &ShadowCasterRenderEntryLess));
        // The same entries: equal ones may trade places, so compare as sorted sets of all fields.
        auto all = [](const ShadowCasterRenderEntry& a, const ShadowCasterRenderEntry& b) {
            // Because nodeIndex is unique, this is a strict total order, and two arrays holding
            // the same entries end up in exactly the same sequence.
            return std::tie(a.sortKey, a.materialSlot, a.nodeIndex) < std::tie(b.sortKey, b.materialSlot, b.nodeIndex);
        };
        std::sort(entries.begin(), entries.end(), all);
        std::sort(expected.begin(), expected.end(), all);
        for (size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(entries[i].nodeIndex, expected[i].nodeIndex) << i;
    }
}

TEST(RenderObjectJobs, ListsSplitIntoAJobPer256EntriesAndOneMoreUpToTheDevicesLimit)
{
    // The count is entries / 256 + 1, held between 1 and the device's limit. 600 / 256 is 2, so
    // three jobs; 255 gives one and 256 already gives two; 10000 would give 40 and is cut to 8. A
    // limit of 0 still yields one job.
    const struct
    {
        uint32_t count;
        int32_t deviceJobs;
        uint32_t jobs;
    } rows[] = {{600, 8, 3}, {601, 8, 3}, {255, 8, 1}, {256, 8, 2}, {10000, 8, 8}, {600, 1, 1}, {600, 0, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(CalculateRenderObjectJobCount(row.count, row.deviceJobs), row.jobs) << row.count << " " << row.deviceJobs;
}

TEST_F(RenderObjectListTest, CasterListsTakeOpaqueSlotsWithACasterPassAndQueueListsLeaveShadowsOnlyNodesOut)
{
    Material& caster = QueueMaterial(*m_CasterShader);
    Material& plain = QueueMaterial(*m_PlainShader);
    const uint32_t opaque = AddNode(1.0f, {&caster});
    // 2500 is the last render queue that counts as opaque; the next node, at 2501, has to stay out
    // although its shader has a caster pass.
    const uint32_t atLimit = AddNode(2.0f, {&caster}, 2500);
    AddNode(3.0f, {&caster}, 2501);
    AddNode(4.0f, {&plain});
    const uint32_t shadowsOnly = AddNode(5.0f, {&caster});
    // Rewrites the whole byte, so the mesh type has to be included again beside the shadow-casting
    // mode.
    m_Queue.GetNode(shadowsOnly).m_RendererData.m_TypeByte = uint8_t(kRendererTypeMesh | (kRenderObjectShadowsOnly << kRendererShadowCastingShift));
    const uint32_t twoSlots = AddNode(6.0f, {&plain, &caster});

    RenderObjectList* fromQueue = RenderObjectList::Create(kRenderObjectListShadowCaster, m_Queue);
    ASSERT_NE(fromQueue, nullptr);
    FillShadowCasterListFromQueue(*fromQueue, ShaderReplacement {}, false, Matrix4x4f::identity);
    EXPECT_EQ(CasterNodes(*fromQueue), (std::vector<uint32_t> {opaque, atLimit, twoSlots}));
    for (const ShadowCasterRenderEntry& entry : fromQueue->GetCasterEntries())
    {
        if (entry.nodeIndex == twoSlots)
        {
            EXPECT_EQ(entry.materialSlot, 1);
        }
    }
    fromQueue->Release();

    // Each item names a node, a slot and a distance. The queue holds six nodes, so index 99 is out
    // of range and must be skipped and not looked up.
    const RenderObjectItem items[] = {{shadowsOnly, 0, 5.0f}, {opaque, 0, 1.0f}, {99, 0, 1.0f}};
    RenderObjectList* fromItems = RenderObjectList::Create(kRenderObjectListShadowCaster, m_Queue);
    FillShadowCasterListFromItems(*fromItems, items, 3, ShaderReplacement {}, false, Matrix4x4f::identity);
    EXPECT_EQ(CasterNodes(*fromItems), (std::vector<uint32_t> {opaque, shadowsOnly}))
        << "a shadows-only item stays; an item naming no node is left out";
    fromItems->Release();

    // A replacement list takes every slot its shader has a sub-shader for, at its view depth.
    RenderObjectList* replacement = RenderObjectList::Create(kRenderObjectListReplacement, m_Queue);
    FillReplacementListFromQueue(*replacement, ShaderReplacement {}, Matrix4x4f::identity);
    // The six nodes have seven slots, since twoSlots has two. The shadows-only node and the one at
    // queue 2501 are counted too, so neither of those caster-list exclusions applies here.
    EXPECT_EQ(replacement->GetEntryCount(), 7u);
    const ReplacementRenderEntry& first = replacement->GetReplacementEntries()[0];
    EXPECT_EQ(first.sortKey, ComputeRenderObjectSortKey(m_Queue.GetNode(opaque), 0, caster.GetSharedState()->GetOwner(), -1.0f));
    EXPECT_EQ(first.shader, m_CasterShader);
    replacement->Release();
}

TEST_F(RenderObjectListTest, SixHundredEntriesOverEightAllowedJobsDrawAsThreeJobsOfTwoHundred)
{
    // The 601 nodes are made once and shared by both rows; the first row simply leaves the last
    // node out of its items.
    Material& caster = QueueMaterial(*m_CasterShader);
    for (int32_t i = 0; i < 601; ++i)
        AddNode(1.0f + float(i), {&caster});
    Device().m_AllowedJobs = 8;

    const struct
    {
        uint32_t items;
        // Entries per job. The remainder goes to the last job: 601 / 3 is 200 with 1 left over, so
        // it gets 201.
        std::vector<size_t> perJob;
    } rows[] = {{600, {200, 200, 200}}, {601, {200, 200, 201}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.items);
        std::vector<RenderObjectItem> items;
        for (uint32_t i = 0; i < row.items; ++i)
            items.push_back(RenderObjectItem {i, 0, -float(i)});

        // Replacement lists draw each entry alone, once per pass of its sub-shader (two here).
        RenderObjectTestDraws().clear();
        // No replacement shader is given, so the nodes draw with their own sub-shader; its two
        // passes make 400 draws for a job of 200 entries.
        RenderReplacementList(items.data(), uint32_t(items.size()), m_Queue, ShaderReplacement {}, Matrix4x4f::identity,
            m_Context);
        std::vector<std::vector<std::string>> jobs = DrawsByJob();
        ASSERT_EQ(jobs.size(), row.perJob.size());
        for (size_t job = 0; job < jobs.size(); ++job)
            EXPECT_EQ(jobs[job].size(), 2 * row.perJob[job]) << job;

        // Caster lists batch a job's run of one material and pass into one batched draw.
        RenderObjectTestDraws().clear();
        // All entries share one material, so only the job borders cut the run and each job makes a
        // single batched draw as long as its share.
        RenderShadowCasterList(items.data(), uint32_t(items.size()), m_Queue, ShaderReplacement {}, true,
            Matrix4x4f::identity, m_Context);
        jobs = DrawsByJob();
        ASSERT_EQ(jobs.size(), row.perJob.size());
        for (size_t job = 0; job < jobs.size(); ++job)
            EXPECT_EQ(jobs[job], std::vector<std::string> {"b" + std::to_string(row.perJob[job])}) << job;
    }
    EXPECT_TRUE(m_Context.GetKeywords().IsEmpty()) << "each job keyed its own copy of the pass context";
}

TEST_F(RenderObjectListTest, EmptyInputsDrawNothing)
{
    Material& plain = QueueMaterial(*m_PlainShader);
    RenderShadowCasterQueue(m_Queue, ShaderReplacement {}, false, Matrix4x4f::identity, m_Context);
    RenderShadowCasterList(nullptr, 0, m_Queue, ShaderReplacement {}, false, Matrix4x4f::identity, m_Context);
    // A queue whose slots have no caster pass makes an empty list: no jobs either.
    AddNode(1.0f, {&plain});
    RenderShadowCasterQueue(m_Queue, ShaderReplacement {}, false, Matrix4x4f::identity, m_Context);
    // The device must not be called at all, not even with a job count of zero. That covers the
    // empty queue, the null item array and the list left empty by filtering.
    EXPECT_EQ(Device().m_Executions, 0);
    EXPECT_TRUE(RenderObjectTestDraws().empty());
}

TEST_F(RenderObjectListTest, ACasterRunBreaksWhereTheFadeSignOrTheHandednessChanges)
{
    Material& caster = QueueMaterial(*m_CasterShader);
    // Zero counts as a sign of its own: the run breaks from 0 to 0.5 and again from 0 to -0.25,
    // while equal neighbours stay together.
    const float fades[] = {0.0f, 0.0f, 0.5f, 0.5f, 0.0f, -0.25f};
    std::vector<RenderObjectItem> items;
    for (uint32_t i = 0; i < 6; ++i)
    {
        const uint32_t node = AddNode(1.0f, {&caster});
        m_Queue.GetNode(node).m_LODFade = fades[i];
        // Each nearer than the next by a whole exponent: the sort keeps the order.
        items.push_back(RenderObjectItem {node, 0, -float(1u << i)});
    }
    // Node 4 also changes handedness, so it differs from both neighbours. The draws are therefore
    // nodes 0 and 1 together, 2 and 3 together, then 4 and 5 alone.
    m_Queue.GetNode(4).m_RendererData.m_TransformType = kTransformTypeOddNegativeScale;
    int32_t shadowBias = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("quelt_LightShadowBias", &shadowBias));
    // Starts from a non-zero bias, so that the zeros read back after the call show that the call
    // itself cleared it.
    m_Device->GetBuiltinParamValues().GetWritableVectorParam(shadowBias) = Vector4f(1, 1, 1, 1);

    RenderShadowCasterList(items.data(), uint32_t(items.size()), m_Queue, ShaderReplacement {}, true, Matrix4x4f::identity,
        m_Context);
    const std::vector<std::vector<std::string>> expected = {{"b2", "b2", "n4", "n5"}};
    EXPECT_EQ(DrawsByJob(), expected);
    const Vector4f& bias = m_Device->GetBuiltinParamValues().GetVectorParam(shadowBias);
    EXPECT_EQ(bias.x + bias.y + bias.z + bias.w, 0.0f) << "casters draw without the light's shadow bias";
}

TEST_F(RenderObjectListTest, JobsThatRunAfterTheCallReturnedStillHaveTheirList)
{
    Material& caster = QueueMaterial(*m_CasterShader);
    std::vector<RenderObjectItem> items;
    // 300 entries make 300 / 256 + 1 = 2 jobs of 150, so the list must outlive the first job as
    // well as the call.
    for (uint32_t i = 0; i < 300; ++i)
        items.push_back(RenderObjectItem {AddNode(1.0f, {&caster}), 0, -float(i)});
    Device().m_AllowedJobs = 8;
    Device().m_Defer = true;

    RenderShadowCasterList(items.data(), uint32_t(items.size()), m_Queue, ShaderReplacement {}, true, Matrix4x4f::identity,
        m_Context);
    // Shows that the deferral took effect; without it the lifetime checks below would pass without
    // testing anything.
    EXPECT_TRUE(RenderObjectTestDraws().empty());
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_JobBytesBefore) << "the jobs hold the list and their records";

    Device().RunPendingJobs();
    EXPECT_EQ(DrawsByJob(), (std::vector<std::vector<std::string>> {{"b150"}, {"b150"}}));
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_JobBytesBefore) << "the last job let the list go";
}

TEST_F(RenderObjectListTest, JobsThatRunAfterTheViewLetItsSceneGoStillHaveItsNodes)
{
    // The camera's scene data, as culling makes it: its holder lets go when the camera's render
    // ends, which on a device that records jobs on workers may come before the jobs ran.
    void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc, kAllocateOptionNone,
        __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    // The new scene starts with one reference, which belongs to this test. Its block was taken
    // under the label the fixture measures, so a scene kept too long shows up in the byte check.
    SharedSceneData* scene = new (block) SharedSceneData();
    RenderNodeQueue& queue = scene->m_RenderNodeQueue;
    Material& caster = QueueMaterial(*m_CasterShader);
    for (int32_t i = 0; i < 3; ++i)
    {
        // The fixture's AddNode fills m_Queue, so these nodes are set up by hand. TearDown does
        // not reach this queue either, which is why each node gets a clean-up callback that
        // empties its slots when the scene goes.
        RenderNode& node = queue.GetNode(uint32_t(queue.AddNode()));
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.5f, 0.5f, 0.5f));
        node.m_MaterialCount = 1;
        node.m_Materials = static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(uint32_t(sizeof(RenderNodeMaterial))));
        node.m_Materials[0] = RenderNodeMaterial {caster.GetSharedState(), -1};
        node.m_DrawCallback = &RecordRenderObjectDraw;
        node.m_BatchedDrawCallback = &RecordRenderObjectRun;
        node.m_DrawFlags = kRenderNodeDrawFlagBatchable;
        // The slots hold no references of their own: nothing for the clean-up to drop.
        node.m_CleanupCallback = [](RenderNodeQueue& owner, uint32_t index) {
            owner.GetNode(index).m_Materials = nullptr;
            owner.GetNode(index).m_MaterialCount = 0;
        };
    }
    Device().m_Defer = true;

    RenderShadowCasterQueue(queue, ShaderReplacement {}, false, Matrix4x4f::identity, m_Context, scene);
    // One reference is the test's and the other was taken for the pending job. This is an ASSERT
    // because, with a count of one, the Release below would destroy the nodes before the job had
    // drawn them.
    ASSERT_EQ(scene->GetReferenceCount(), 2) << "the pending jobs hold the scene whose nodes they draw";
    scene->Release();

    Device().RunPendingJobs();
    EXPECT_EQ(DrawsByJob(), (std::vector<std::vector<std::string>> {{"b3"}}));
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_JobBytesBefore) << "the last job let the scene go";
}

TEST_F(RenderObjectListTest, AReplacementListTakesTheSlotsWhoseTagTheReplacementHasAndDrawsEachOfItsPasses)
{
    // Every fixture shader's sub-shaders are tagged "RenderType" "Opaque"; a material may override
    // its shader's tag.
    Material& opaque = QueueMaterial(*m_CasterShader);
    // Does not use QueueMaterial, because the tag has to be overridden before EnsureSharedState
    // makes the state that the node will point to.
    Material& retagged = MakeMaterial(m_CasterShader);
    retagged.SetOverrideTag("RenderType", "Transparent");
    retagged.EnsureSharedState();
    AddNode(1.0f, {&opaque});    // n0
    AddNode(2.0f, {&retagged});  // n1
    AddNode(3.0f, {&opaque});    // n2
    const struct
    {
        const char* what;
        const char* tag;
        std::vector<std::string> draws;
    } rows[] = {
        // The two-pass replacement draws each node twice, nearest first.
        {"by tag", "RenderType", {"n0", "n0", "n2", "n2"}},
        {"without a tag every node draws", "", {"n0", "n0", "n1", "n1", "n2", "n2"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        RenderObjectTestDraws().clear();
        // In the tagged row the replacement's sub-shader says "Opaque" while n1's material now
        // says "Transparent", so no sub-shader matches and n1 is left out.
        RenderReplacementQueue(m_Queue, ShaderReplacement {m_PlainShader, GetShaderTagID(row.tag)}, Matrix4x4f::identity,
            m_Context);
        std::vector<std::string> draws;
        // The job index can be dropped: the device allows one job here, so the log is already in
        // drawing order.
        for (const auto& [job, draw] : RenderObjectTestDraws())
            draws.push_back(draw);
        EXPECT_EQ(draws, row.draws);
    }
}
