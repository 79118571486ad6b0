// Flattening renderers into render nodes: material entries on the main thread and on workers
// (fallbacks, failures that leave no reference behind), the probe sample without light probes,
// the queue's clean-up, and the renderer interface's lightmap and sorting words.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Materials/Tests/MaterialCopyTestFixture.h"

namespace
{
// A renderer with no component behind it (the intermediate type), listing material IDs.
class FlattenTestRenderer : public RendererInterface
{
public:
    FlattenTestRenderer() : RendererInterface(kRendererTypeIntermediate) {}
    // The renderer holds a reference to its custom properties and gives it back here, so a test
    // that counts references must let the renderer go or set null first.
    ~FlattenTestRenderer() override { ReleaseCustomProperties(); }

    // An arbitrary layer other than 0, so that a node left at its default can be told from one
    // that was filled.
    int32_t GetLayer() const override { return 7; }
    int32_t GetMaterialCount() const override { return static_cast<int32_t>(m_MaterialIDs.size()); }
    // There is no range check: the index must be below GetMaterialCount. An ID of 0 stands for an
    // empty slot.
    int32_t GetMaterialID(int32_t index) const override { return m_MaterialIDs[static_cast<size_t>(index)]; }

    std::vector<int32_t> m_MaterialIDs;
};

// An instance ID that names no object.
constexpr int32_t kFlattenTestMissingMaterialID = 0x7FFFFF01;

// Adds to the material fixture a fallback material, a shader for ready materials and a queue. Page
// cursor 0 serves the main-thread path in these tests and cursors from 1 upward the worker path.
class RenderNodeFlatten : public MaterialCopyTest
{
protected:
    void SetUp() override
    {
        MaterialCopyTest::SetUp();
        // The error shader is loaded before the event below is raised, because the default
        // material is created by that event's callback. The fallback is fetched after it for the
        // same reason.
        ASSERT_NE(LoadBuiltinErrorShader(), nullptr);
        RegisterDefaultMaterialCreation();
        GetCallbackRegistry().engineGraphicsInitialized.Invoke();
        m_Fallback = Track(GetFallbackMaterial());
        ASSERT_NE(m_Fallback, nullptr);
        m_Shader = &LoadShader(kShaderFixtureColor);
    }
    void TearDown() override
    {
        // The nodes let go of material states and property sheets while the materials are still
        // alive; the base tear-down runs last.
        m_Queue.Cleanup();
        // The event list is global, so the callback registered in SetUp is taken out again;
        // otherwise it would still be called after this test has ended.
        GetCallbackRegistry().engineGraphicsInitialized.Unregister(&CreateDefaultMaterial);
        ForgetDefaultMaterials();
        MaterialCopyTest::TearDown();
    }

    /// A material whose shared state is built and current.
    Material& MakeReadyMaterial(int32_t queue)
    {
        Material& material = MakeMaterial(m_Shader);
        // The queue is set before the shared state is acquired, so that the state is built with
        // all settings in place and counts as ready for a worker.
        material.SetCustomRenderQueue(queue);
        MaterialSharedState* state = material.AcquireSharedData();
        // The reference from the acquire is returned at once. The material keeps the state itself,
        // and GetSharedState finds it later without adding a reference.
        state->Release();
        return material;
    }
    RenderNode& NewNode()
    {
        // The index is signed so that a failure can be told from a slot. The returned reference
        // holds until another node is added, which may move the queue's storage.
        const int32_t index = m_Queue.AddNode();
        EXPECT_GE(index, 0);
        return m_Queue.GetNode(static_cast<uint32_t>(index));
    }

    Material* m_Fallback = nullptr;
    Shader* m_Shader = nullptr;
    RenderNodeQueue m_Queue;
};

TEST_F(RenderNodeFlatten, ZeroMaterialsGiveCountZeroAndNoEntriesOnBothPaths)
{
    FlattenTestRenderer renderer;
    RenderNode& worker = NewNode();
    // An empty material list is a success, not a failure: a false result would send the renderer
    // to the main-thread pass for nothing.
    EXPECT_TRUE(FlattenRendererMaterials(renderer, m_Queue.GetPageCursor(1), worker));
    EXPECT_EQ(worker.m_MaterialCount, 0);
    EXPECT_EQ(worker.m_Materials, nullptr);

    RenderNode& main = NewNode();
    // The main-thread path must agree with the worker path on the empty case, with no array taken
    // from the pages.
    EXPECT_TRUE(FlattenRendererMaterialsShared(renderer, m_Queue.GetPageCursor(0), main));
    EXPECT_EQ(main.m_MaterialCount, 0);
    EXPECT_EQ(main.m_Materials, nullptr);
}

TEST_F(RenderNodeFlatten, EmptyAndMissingSlotsDrawWithTheFallbackAtQueueMinusOne)
{
    Material& ready = MakeReadyMaterial(2500);
    m_Fallback->AcquireSharedData()->Release(); // built, so a worker may use it
    FlattenTestRenderer renderer;
    // Slot 0 is empty and slot 1 holds a ready material, so one call shows that the fallback in
    // one entry does not affect its neighbour.
    renderer.m_MaterialIDs = {0, ready.GetInstanceID()};

    RenderNode& worker = NewNode();
    ASSERT_TRUE(FlattenRendererMaterials(renderer, m_Queue.GetPageCursor(1), worker));
    ASSERT_EQ(worker.m_MaterialCount, 2);
    EXPECT_EQ(worker.m_Materials[0].m_SharedState, m_Fallback->GetSharedState());
    // The entry's queue is -1 whatever the fallback material itself has set, while a real material
    // passes its own queue on, here 2500.
    EXPECT_EQ(worker.m_Materials[0].m_CustomRenderQueue, -1);
    EXPECT_EQ(worker.m_Materials[1].m_SharedState, ready.GetSharedState());
    EXPECT_EQ(worker.m_Materials[1].m_CustomRenderQueue, 2500);

    // The main thread also turns an ID that resolves to nothing into the fallback.
    renderer.m_MaterialIDs = {kFlattenTestMissingMaterialID};
    RenderNode& main = NewNode();
    // The main thread may look objects up, so it can tell a missing material and replace it. The
    // worker path reports failure for the same ID, as the next test shows.
    ASSERT_TRUE(FlattenRendererMaterialsShared(renderer, m_Queue.GetPageCursor(0), main));
    ASSERT_EQ(main.m_MaterialCount, 1);
    EXPECT_EQ(main.m_Materials[0].m_SharedState, m_Fallback->GetSharedState());
    EXPECT_EQ(main.m_Materials[0].m_CustomRenderQueue, -1);
}

TEST_F(RenderNodeFlatten, AFailedWorkerFlattenLeavesNoReferenceAndTheMainPassTakesOver)
{
    Material& ready = MakeReadyMaterial(2000);
    Material& stale = MakeReadyMaterial(3000);
    stale.InvalidateProperties(); // not ready: a worker must not build it
    MaterialSharedState* readyState = ready.GetSharedState();
    // Reference counts are compared with a starting value because the material itself already
    // holds its state.
    const int32_t readyRefs = readyState->GetRefCount();

    FlattenTestRenderer renderer;
    // The sheet is constructed in memory from the engine's allocator, not with plain new, since
    // ReleaseSharedParameterSheet destroys and frees it when the last reference goes.
    ShaderParameterSheet* properties = new (AllocateMemory(sizeof(ShaderParameterSheet), alignof(ShaderParameterSheet),
        kMemMaterial)) ShaderParameterSheet(kMemMaterial);
    properties->SetFloat(1, 2.0f);
    renderer.SetCustomProperties(properties);
    // Gives up the creator's reference, leaving the renderer as the holder. The pointer may still
    // be read below because the renderer keeps the sheet alive.
    ReleaseSharedParameterSheet(properties);
    const int32_t propertyRefs = properties->GetRefCount();

    struct FailureCase
    {
        const char* name;
        std::vector<int32_t> slots;
    };
    // Both cases put the ready material first. By the time the second slot fails, a reference has
    // been taken, and giving it back is what the loop checks.
    const FailureCase cases[] = {
        {"a slot that is not ready after one that is", {ready.GetInstanceID(), stale.GetInstanceID()}},
        {"an ID that names nothing after one that is ready", {ready.GetInstanceID(), kFlattenTestMissingMaterialID}},
    };
    for (const FailureCase& failure : cases)
    {
        SCOPED_TRACE(failure.name);
        renderer.m_MaterialIDs = failure.slots;
        // The count before the slot is added equals the new slot's index, so truncating to it
        // removes this one node again.
        const uint32_t slot = m_Queue.GetNodeCount();
        RenderNode& node = NewNode();
        // The copy comes before the materials because it takes the reference to the custom
        // properties, which a failed material pass then has to undo as well.
        CopyRendererDataToRenderNode(renderer, node, 0.0f);
        EXPECT_EQ(properties->GetRefCount(), propertyRefs + 1) << "the copy holds the properties";
        EXPECT_FALSE(FlattenRendererMaterials(renderer, m_Queue.GetPageCursor(1), node));
        EXPECT_EQ(readyState->GetRefCount(), readyRefs) << "the first slot's reference is given back";
        EXPECT_EQ(properties->GetRefCount(), propertyRefs) << "so is the copy's properties reference";
        // The pointers and the count are reset as well as released. A later clean-up of the slot
        // follows them, so a stale value would release the same reference twice.
        EXPECT_EQ(node.m_Materials, nullptr);
        EXPECT_EQ(node.m_MaterialCount, 0);
        EXPECT_EQ(node.GetCustomProperties(), nullptr);
        // The slot is reused: cleaning it up must not release anything a second time.
        m_Queue.TruncateNodes(slot);
    }

    // The main-thread pass builds what the worker could not.
    renderer.m_MaterialIDs = {ready.GetInstanceID(), stale.GetInstanceID()};
    RenderNode& node = NewNode();
    CopyRendererDataToRenderNode(renderer, node, 0.0f);
    // The same two materials now succeed: the main-thread path builds the state of the second one
    // and gives the first one more reference, as for a normal node.
    ASSERT_TRUE(FlattenRendererMaterialsShared(renderer, m_Queue.GetPageCursor(0), node));
    ASSERT_EQ(node.m_MaterialCount, 2);
    EXPECT_EQ(node.m_Materials[1].m_SharedState, stale.GetSharedState());
    EXPECT_TRUE(stale.GetSharedState()->IsReady());
    EXPECT_EQ(readyState->GetRefCount(), readyRefs + 1);

    m_Queue.Cleanup();
    EXPECT_EQ(readyState->GetRefCount(), readyRefs) << "the queue's clean-up drops the node's references";
    EXPECT_EQ(properties->GetRefCount(), propertyRefs);
}

// A job's lookups answer a material it met before as the locked lookup did: the same state with
// one more reference each, the same queue, the same failure; a slot another material took is
// looked up again. The references of answered entries are counted in the lookups and added to
// the state when the slot changes hands, before a failed flatten releases its entries, and at the
// end.
TEST_F(RenderNodeFlatten, AJobsLookupsAnswerRepeatedMaterialsAsTheLockedLookupDid)
{
    m_Fallback->AcquireSharedData()->Release(); // built, so a worker may use it
    // Nine materials: two of them share a lookup slot other than the fallback's (ID 0), whatever
    // their instance IDs.
    std::vector<Material*> materials;
    for (int32_t i = 0; i < 9; ++i)
        materials.push_back(&MakeReadyMaterial(2000 + i));
    Material* first = nullptr;
    Material* second = nullptr;
    // The search stops at the first pair that shares a slot. Such a pair is needed to make one
    // material push the other out of the look-ups.
    for (size_t a = 0; a < materials.size() && second == nullptr; ++a)
    {
        for (size_t b = a + 1; b < materials.size() && second == nullptr; ++b)
        {
            // The slot is the instance ID, taken as unsigned, modulo the number of slots. The cast
            // keeps a negative ID from giving a negative index. Slot 0 is ruled out because the
            // fallback, whose ID is 0, uses it.
            const uint32_t slot = uint32_t(materials[a]->GetInstanceID()) % RenderNodeMaterialLookups::kSlots;
            if (slot != 0 && slot == uint32_t(materials[b]->GetInstanceID()) % RenderNodeMaterialLookups::kSlots)
            {
                first = materials[a];
                second = materials[b];
            }
        }
    }
    ASSERT_NE(second, nullptr);
    // Not ready, and in a slot of its own: its failure does not take the first's slot.
    const uint32_t firstSlot = uint32_t(first->GetInstanceID()) % RenderNodeMaterialLookups::kSlots;
    Material* staleMaterial = &MakeReadyMaterial(3000);
    // New materials are made until one falls outside the first's slot. In the same slot, its
    // look-up would push the first out and change the counts expected below.
    while (uint32_t(staleMaterial->GetInstanceID()) % RenderNodeMaterialLookups::kSlots == firstSlot)
        staleMaterial = &MakeReadyMaterial(3000);
    Material& stale = *staleMaterial;
    stale.InvalidateProperties();
    MaterialSharedState* firstState = first->GetSharedState();
    const int32_t firstRefs = firstState->GetRefCount();

    // One set of look-ups serves all the steps, as in a job that flattens many renderers, so each
    // step starts from what the step before left in the slots.
    RenderNodeMaterialLookups lookups;
    struct Step
    {
        const char* name;
        std::vector<Material*> slots; // null: the fallback (ID 0)
        bool flattens;
        // Two counts are tracked for the first material because a repeated look-up does not touch
        // the shared state at once. Their sum shows how many references have been handed out so
        // far.
        int32_t firstRefsAfter;  // on the state
        int32_t firstCounted;    // in the lookups, not yet on the state
    };
    // Over the steps the first's state goes +1 on a real look-up, stays at +1 with one counted,
    // then reaches +2 when the second takes the slot. Looking the first up again gives +3 with one
    // counted, and the failure of the stale one adds that for +4. In the last step the counted
    // reference makes +5 before the failed node releases its entry, back to +4.
    const Step steps[] = {
        {"a first lookup, with the fallback", {first, nullptr}, true, firstRefs + 1, 0},
        {"the same material again", {first}, true, firstRefs + 1, 1},
        {"another material in the same slot", {second}, true, firstRefs + 2, 0},
        {"the first again, after the slot was taken", {first, first}, true, firstRefs + 3, 1},
        {"a material that is not ready", {&stale}, false, firstRefs + 4, 0},
        {"met again after a ready one, it gives that one back", {first, &stale}, false, firstRefs + 4, 0},
    };
    // Adds up the references waiting in all slots that hold the given state, so the result does
    // not depend on which slot it sits in.
    auto counted = [&lookups](const MaterialSharedState* state) {
        int32_t references = 0;
        for (const RenderNodeMaterialLookups::Slot& slot : lookups.m_Slots)
            references += slot.m_SharedState == state ? slot.m_PendingReferences : 0;
        return references;
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        FlattenTestRenderer renderer;
        for (Material* material : step.slots)
            renderer.m_MaterialIDs.push_back(material != nullptr ? material->GetInstanceID() : 0);
        const uint32_t slot = m_Queue.GetNodeCount();
        RenderNode& node = NewNode();
        // The assertion stops the test when the outcome differs, because the node's entries are
        // read below and exist only after a success.
        ASSERT_EQ(FlattenRendererMaterials(renderer, m_Queue.GetPageCursor(1), node, &lookups), step.flattens);
        EXPECT_EQ(firstState->GetRefCount(), step.firstRefsAfter);
        EXPECT_EQ(counted(firstState), step.firstCounted);
        if (!step.flattens)
        {
            EXPECT_EQ(node.m_Materials, nullptr);
            m_Queue.TruncateNodes(slot);
            // A failed node has no entries to compare, and its slot has already been taken out of
            // the queue.
            continue;
        }
        ASSERT_EQ(node.m_MaterialCount, int32_t(step.slots.size()));
        for (size_t i = 0; i < step.slots.size(); ++i)
        {
            const Material& expected = step.slots[i] != nullptr ? *step.slots[i] : *m_Fallback;
            EXPECT_EQ(node.m_Materials[i].m_SharedState, expected.GetSharedState()) << i;
            EXPECT_EQ(node.m_Materials[i].m_CustomRenderQueue, step.slots[i] != nullptr ? expected.GetCustomRenderQueue() : -1) << i;
        }
    }
    // Read after the steps, so it includes the reference that the second's node took in step
    // three. The next checks count from here.
    const int32_t secondRefs = second->GetSharedState()->GetRefCount();
    // The second looked up again (its slot holds the first) and answered twice, then the end of
    // the job's run.
    for (int i = 0; i < 3; ++i)
    {
        FlattenTestRenderer renderer;
        renderer.m_MaterialIDs.push_back(second->GetInstanceID());
        ASSERT_TRUE(FlattenRendererMaterials(renderer, m_Queue.GetPageCursor(1), NewNode(), &lookups));
    }
    EXPECT_EQ(second->GetSharedState()->GetRefCount(), secondRefs + 1);
    EXPECT_EQ(counted(second->GetSharedState()), 2);
    // This must come before the queue's clean-up. The nodes release three references, and two of
    // them are not on the state until this call: +1 becomes +3.
    lookups.AddPendingReferences();
    EXPECT_EQ(second->GetSharedState()->GetRefCount(), secondRefs + 3);
    EXPECT_EQ(counted(second->GetSharedState()), 0);
    m_Queue.Cleanup();
    EXPECT_EQ(firstState->GetRefCount(), firstRefs) << "every reference the lookups gave is dropped with its node";
}

TEST_F(RenderNodeFlatten, TheQueueRunsCleanUpCallbacksBeforeDroppingReferences)
{
    // The callback is a lambda without captures, so that it converts to a plain function pointer,
    // and it can reach only static storage. The vector is emptied first because it would otherwise
    // keep values from an earlier run of the test.
    static std::vector<int32_t> s_RefsSeenByCleanup;
    s_RefsSeenByCleanup.clear();
    Material& ready = MakeReadyMaterial(2000);
    MaterialSharedState* state = ready.GetSharedState();
    const int32_t refs = state->GetRefCount();

    FlattenTestRenderer renderer;
    renderer.m_MaterialIDs = {ready.GetInstanceID()};
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t index = static_cast<uint32_t>(m_Queue.AddNode());
        RenderNodeFlattenContext context;
        context.m_Renderer = &renderer;
        context.m_NodeIndex = index;
        // On success the flatten returns the index it was given.
        ASSERT_EQ(renderer.AddAsRenderNode(m_Queue, context), index);
        // Set after the flatten, because the flatten writes the node's callback fields itself. The
        // callback reads the material entry, which is still present at that moment.
        m_Queue.GetNode(index).m_CleanupCallback = [](RenderNodeQueue& queue, uint32_t nodeIndex) {
            s_RefsSeenByCleanup.push_back(queue.GetNode(nodeIndex).m_Materials[0].m_SharedState->GetRefCount());
        };
    }
    EXPECT_EQ(state->GetRefCount(), refs + 2);
    m_Queue.Cleanup();
    // Nodes are cleaned one after another, each callback before its own node's release. The first
    // callback sees both references (+2); node 0 then drops its own, so the second sees +1.
    EXPECT_EQ(s_RefsSeenByCleanup, (std::vector<int32_t>{refs + 2, refs + 1}));
    EXPECT_EQ(state->GetRefCount(), refs);
    EXPECT_EQ(m_Queue.GetNodeCount(), 0u);

    // The next frame of the same work carves from the kept pages.
    const uint32_t pages = m_Queue.GetPageAllocator().GetPageCount();
    EXPECT_GE(pages, 1u);
    const uint32_t index = static_cast<uint32_t>(m_Queue.AddNode());
    RenderNodeFlattenContext context;
    context.m_Renderer = &renderer;
    context.m_NodeIndex = index;
    renderer.AddAsRenderNode(m_Queue, context);
    EXPECT_EQ(m_Queue.GetPageAllocator().GetPageCount(), pages);
}

TEST_F(RenderNodeFlatten, TheCopyTakesTheBlockAndClearsTheNodeWords)
{
    FlattenTestRenderer renderer;
    renderer.SetLightmapIndex(3, 0);
    renderer.GetRendererData().m_WorldBounds = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 1.0f, 1.0f));
    RenderNode& node = NewNode();
    // These fields are filled with values other than their defaults, so the zeros and the -1
    // checked below can only come from the copy.
    node.m_MeshBatchID = 9;
    node.m_DrawFlags = 3;
    node.m_RendererWord = 4;
    node.m_ReflectionProbeIndices[0] = 2;
    // The copy reads the layer from the renderer's virtual method and the rest from its data
    // block, and resets the words that other steps fill in later.
    CopyRendererDataToRenderNode(renderer, node, 0.25f);
    EXPECT_EQ(node.m_MeshBatchID, 0u);
    EXPECT_EQ(node.m_DrawFlags, 0u);
    EXPECT_EQ(node.m_RendererWord, 0u);
    EXPECT_EQ(node.m_ReflectionProbeIndices[0], -1);
    EXPECT_EQ(node.m_LODFade, 0.25f);
    EXPECT_EQ(node.m_Layer, 7);
    EXPECT_EQ(node.m_ComponentInstanceID, 0) << "no component behind an intermediate renderer";
    EXPECT_EQ(node.m_Renderer, &renderer);
    EXPECT_EQ(node.m_RendererData.m_LightmapIndex[0], 3);
    EXPECT_EQ(node.m_RendererData.m_WorldBounds.m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    // Without custom properties there is nothing to hash, and the field is 0.
    EXPECT_EQ(node.m_CustomPropertiesHash, 0u);
}

// Every field of a node as the flatten writes it: what the draw, batching and clean-up read.
void ExpectSameFlattenedNode(const RenderNode& got, const RenderNode& want)
{
    const RendererData& a = got.m_RendererData;
    const RendererData& b = want.m_RendererData;
    // The matrices are compared as bytes, which is stricter than by value: 0.0f and -0.0f would
    // count as different.
    EXPECT_EQ(0, std::memcmp(&a.m_WorldMatrix, &b.m_WorldMatrix, sizeof(Matrix4x4f)));
    EXPECT_EQ(0, std::memcmp(&a.m_PreviousWorldMatrix, &b.m_PreviousWorldMatrix, sizeof(Matrix4x4f)));
    EXPECT_EQ(a.m_WorldBounds.m_Center, b.m_WorldBounds.m_Center);
    EXPECT_EQ(a.m_WorldBounds.m_Extent, b.m_WorldBounds.m_Extent);
    EXPECT_EQ(a.m_LocalBounds.m_Center, b.m_LocalBounds.m_Center);
    EXPECT_EQ(a.m_LocalBounds.m_Extent, b.m_LocalBounds.m_Extent);
    EXPECT_EQ(a.m_TransformType, b.m_TransformType);
    EXPECT_EQ(a.m_StaticBatchFirstSubMesh, b.m_StaticBatchFirstSubMesh);
    EXPECT_EQ(a.m_StaticBatchSubMeshCount, b.m_StaticBatchSubMeshCount);
    EXPECT_EQ(a.m_SortingValue, b.m_SortingValue);
    EXPECT_EQ(a.m_SortingGroupWord, b.m_SortingGroupWord);
    // Pointers are compared, not contents: both nodes must refer to the very same sheet, each with
    // its own reference.
    EXPECT_EQ(a.m_CustomProperties, b.m_CustomProperties);
    EXPECT_EQ(0, std::memcmp(a.m_LightmapST, b.m_LightmapST, sizeof(a.m_LightmapST)));
    EXPECT_EQ(a.m_LightmapIndex[0], b.m_LightmapIndex[0]);
    EXPECT_EQ(a.m_LightmapIndex[1], b.m_LightmapIndex[1]);
    EXPECT_EQ(a.m_LightProbeHint, b.m_LightProbeHint);
    EXPECT_EQ(a.m_TypeByte, b.m_TypeByte);
    EXPECT_EQ(a.m_FlagsA, b.m_FlagsA);
    EXPECT_EQ(a.m_FlagsB, b.m_FlagsB);
    EXPECT_EQ(a.m_LightProbeVolumeOverride, b.m_LightProbeVolumeOverride);
    EXPECT_EQ(a.m_ProbeAnchor, b.m_ProbeAnchor);

    EXPECT_EQ(got.m_ClearedWord0, want.m_ClearedWord0);
    EXPECT_EQ(got.m_Layer, want.m_Layer);
    EXPECT_EQ(got.m_MaterialCount, want.m_MaterialCount);
    EXPECT_EQ(got.m_MeshBatchID, want.m_MeshBatchID);
    EXPECT_EQ(got.m_LODFade, want.m_LODFade);
    EXPECT_EQ(got.m_RendererWord, want.m_RendererWord);
    EXPECT_EQ(got.m_CustomPropertiesHash, want.m_CustomPropertiesHash);
    EXPECT_EQ(got.m_CustomPropertiesLayoutHash, want.m_CustomPropertiesLayoutHash);
    EXPECT_EQ(got.m_DrawCallback, want.m_DrawCallback);
    EXPECT_EQ(got.m_BatchedDrawCallback, want.m_BatchedDrawCallback);
    EXPECT_EQ(got.m_DrawFlags, want.m_DrawFlags);
    EXPECT_EQ(got.m_CustomPropertiesValueSize, want.m_CustomPropertiesValueSize);
    EXPECT_EQ(got.m_LightProbeProxyVolumeIndex, want.m_LightProbeProxyVolumeIndex);
    EXPECT_EQ(got.m_RendererHalfword, want.m_RendererHalfword);
    EXPECT_EQ(got.m_ReflectionProbeIndices[0], want.m_ReflectionProbeIndices[0]);
    EXPECT_EQ(got.m_ReflectionProbeIndices[1], want.m_ReflectionProbeIndices[1]);
    EXPECT_EQ(got.m_ProbeSamplingBounds.m_Center, want.m_ProbeSamplingBounds.m_Center);
    EXPECT_EQ(got.m_ProbeSamplingBounds.m_Extent, want.m_ProbeSamplingBounds.m_Extent);
    // The whole sample is compared as bytes, so a field left unwritten by a constructor over old
    // memory would show up here.
    EXPECT_EQ(0, std::memcmp(&got.m_LightProbeSample, &want.m_LightProbeSample, sizeof(LightProbeSample)));
    EXPECT_EQ(got.m_Materials, want.m_Materials);
    EXPECT_EQ(got.m_CustomData, want.m_CustomData);
    EXPECT_EQ(got.m_AlternativeDrawCallback, want.m_AlternativeDrawCallback);
    EXPECT_EQ(got.m_CleanupCallback, want.m_CleanupCallback);
    EXPECT_EQ(got.m_ClearedWord1, want.m_ClearedWord1);
    EXPECT_EQ(got.m_ComponentInstanceID, want.m_ComponentInstanceID);
    EXPECT_EQ(got.m_Renderer, want.m_Renderer);
    EXPECT_EQ(got.m_Mesh.m_SharedMeshData, want.m_Mesh.m_SharedMeshData);
    EXPECT_EQ(got.m_Mesh.m_DrawData, want.m_Mesh.m_DrawData);
    EXPECT_EQ(got.m_Mesh.m_AdditionalVertexStreams, want.m_Mesh.m_AdditionalVertexStreams);
}

// The jobs construct each node straight from its renderer into a slot that may hold an earlier
// node's bytes or none: the result is the default node the copy fills, with its one reference.
TEST_F(RenderNodeFlatten, ANodeConstructedFromItsRendererOverAnyBytesIsTheCopiedNode)
{
    ShaderParameterSheet* properties = new (AllocateMemory(sizeof(ShaderParameterSheet), alignof(ShaderParameterSheet),
        kMemMaterial)) ShaderParameterSheet(kMemMaterial);
    properties->SetFloat(1, 2.0f);
    // At this point the creator's reference is the only one. It is held through both cases and
    // released at the end, so the sheet outlives the renderers made in the loop.
    const int32_t propertyRefs = properties->GetRefCount();
    struct ConstructCase
    {
        const char* name;
        ShaderParameterSheet* properties;
        float lodFade;
    };
    // The two cases also use different fade values, 0 and 0.5, so that a fade which is not passed
    // on is noticed.
    const ConstructCase cases[] = {{"without custom properties", nullptr, 0.0f}, {"with custom properties", properties, 0.5f}};
    for (const ConstructCase& construct : cases)
    {
        SCOPED_TRACE(construct.name);
        FlattenTestRenderer renderer;
        RendererData& data = renderer.GetRendererData();
        // The renderer's fields get values unlike their defaults, since a field forgotten by one
        // of the two paths would otherwise match by chance.
        data.m_WorldMatrix.SetTranslate(Vector3f(4.0f, 5.0f, 6.0f));
        data.m_WorldBounds = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 1.0f, 1.5f));
        data.m_TransformType = kTransformTypeNonUniformScale;
        data.m_SortingValue = 0x12345678u;
        // The type byte packs the renderer type in its low bits and the shadow casting mode, here
        // 2, above them.
        data.m_TypeByte = static_cast<uint8_t>(kRendererTypeIntermediate | (2u << kRendererShadowCastingShift));
        renderer.SetLightmapIndex(3, 1);
        renderer.SetLightmapST(0, Vector4f(0.5f, 0.25f, 0.125f, 2.0f));
        renderer.SetCustomProperties(construct.properties);

        RenderNode copied;
        CopyRendererDataToRenderNode(renderer, copied, construct.lodFade);
        // The three fills stand for fresh zeroed memory, a mixed bit pattern and all bits set. A
        // field that the constructor fails to write would keep the fill and differ from the copied
        // node for at least one of them.
        for (const unsigned char fill : {0x00, 0xA5, 0xFF})
        {
            // Raw bytes with the node's alignment serve as the slot. No destructor runs for a node
            // built here, so its reference to the properties has to be released by hand.
            alignas(RenderNode) unsigned char slot[sizeof(RenderNode)];
            std::memset(slot, fill, sizeof(slot));
            RenderNode& constructed = ConstructRenderNodeFromRenderer(slot, renderer, construct.lodFade);
            EXPECT_EQ(static_cast<void*>(&constructed), static_cast<void*>(slot));
            ExpectSameFlattenedNode(constructed, copied);
            if (construct.properties != nullptr)
            {
                // The +3 holds in each of the three passes because the reference of the
                // constructed node is given back at the end of the pass.
                EXPECT_EQ(properties->GetRefCount(), propertyRefs + 3) << "the renderer, the copy and this node";
                ReleaseSharedParameterSheet(constructed.m_RendererData.m_CustomProperties);
            }
        }
        ReleaseSharedParameterSheet(copied.m_RendererData.m_CustomProperties);
        // The renderer drops its reference here, which takes the count back to where the case
        // began, before the renderer goes out of scope.
        renderer.SetCustomProperties(nullptr);
    }
    EXPECT_EQ(properties->GetRefCount(), propertyRefs);
    ReleaseSharedParameterSheet(properties);
}

TEST_F(RenderNodeFlatten, ProbeUsageWithoutProbesOrVolumes)
{
    LightProbeContext probes;
    // Null settings give a context without probes, so a search for a tetrahedron finds none and
    // yields -1.
    InitLightProbeContext(probes, nullptr, nullptr);
    struct ProbeCase
    {
        uint8_t usage;
        bool fixedIndex;
        uint8_t flattenedUsage;
        int32_t tetrahedron;
    };
    // Proxy volume usage turns into blending when there is no volume, and blending without probes
    // finds no tetrahedron. With the fixed flag no search is made and the stored 12 is passed
    // straight on. With probes off the usage stays off and the index is -1.
    const ProbeCase cases[] = {
        {kLightProbeUsageProxyVolume, false, kLightProbeUsageBlendProbes, -1}, // no volume: interpolate
        {kLightProbeUsageBlendProbes, false, kLightProbeUsageBlendProbes, -1},
        {kLightProbeUsageBlendProbes, true, kLightProbeUsageBlendProbes, 12}, // the fixed index itself
        {kLightProbeUsageOff, false, kLightProbeUsageOff, -1},
    };
    for (const ProbeCase& probeCase : cases)
    {
        SCOPED_TRACE(testing::Message() << "usage " << int(probeCase.usage) << " fixed " << probeCase.fixedIndex);
        FlattenTestRenderer renderer;
        RendererData& data = renderer.GetRendererData();
        // The usage bits are cleared before the new value is put in, so that the flags sharing the
        // byte keep their values.
        data.m_FlagsB = static_cast<uint8_t>((data.m_FlagsB & ~kRendererLightProbeUsageMask) | probeCase.usage);
        // In the fixed case the hint field holds the index to use. In the others 5 is an old
        // search result, different from -1 so that an update of the hint can be seen.
        data.m_LightProbeHint = probeCase.fixedIndex ? 12 : 5;
        if (probeCase.fixedIndex)
            data.m_FlagsA |= kRendererFixedLightProbeIndex;
        RenderNode& node = NewNode();
        CopyRendererDataToRenderNode(renderer, node, 0.0f);
        // Runs after the copy, because it changes the usage that the copy placed in the node and
        // fills the node's sample.
        FillRenderNodeLightProbes(renderer, probes, node);
        EXPECT_EQ(node.m_RendererData.GetLightProbeUsage(), probeCase.flattenedUsage);
        EXPECT_EQ(node.m_LightProbeProxyVolumeIndex, -1);
        EXPECT_EQ(node.m_LightProbeSample.m_TetrahedronIndex, probeCase.tetrahedron);
        EXPECT_EQ(node.m_ReflectionProbeIndices[0], -1);
        EXPECT_EQ(node.m_ReflectionProbeIndices[1], -1);
        if (probeCase.usage == kLightProbeUsageBlendProbes && !probeCase.fixedIndex)
        {
            EXPECT_EQ(data.m_LightProbeHint, -1) << "the search result becomes the next hint";
        }
    }
}

TEST_F(RenderNodeFlatten, DisablingProbesClearsTheUsagesAndIndices)
{
    RenderNode node;
    // All bits are set at the start so that each bit the call clears shows up, and so does each
    // bit it leaves alone.
    node.m_RendererData.m_FlagsA = 0xFF;
    node.m_RendererData.m_FlagsB = 0xFF;
    node.m_LightProbeProxyVolumeIndex = 3;
    node.m_ReflectionProbeIndices[0] = 4;
    node.DisableProbes();
    // 0xFF becomes 0x3F when the two top bits are cleared. In the next byte the two low bits,
    // which hold the light probe usage, go and 0xFC is left.
    EXPECT_EQ(node.m_RendererData.m_FlagsA, 0x3F);
    EXPECT_EQ(node.m_RendererData.m_FlagsB, 0xFC);
    EXPECT_EQ(node.m_LightProbeProxyVolumeIndex, -1);
    EXPECT_EQ(node.m_ReflectionProbeIndices[0], -1);
}

// Material counts and data sizes come from files and scripts: one whose byte size passes 32 bits
// gets no memory instead of a block its size wrapped to.
TEST(RenderNodeQueuePages, RequestsPastThirtyTwoBitsGetNoMemory)
{
    RenderNodeQueue queue;
    // With 16-byte entries, 2^28 of them take 2^32 bytes, which is 0 in 32 bits. A wrapped size
    // would look like a tiny request, and the caller would then write far past the block.
    EXPECT_EQ(AllocateFromPageCursor<RenderNodeMaterial>(queue.GetPageCursor(1), 1u << 28), nullptr);
    // This size is 8 bytes below 2^32: it still fits in 32 bits, but rounding it up to a multiple
    // of 16 would wrap it to 0.
    EXPECT_EQ(queue.AllocateNodeData(UINT32_MAX - 7u), nullptr);
    // A refused request leaves the cursor usable, so a small one still succeeds afterwards.
    EXPECT_NE(AllocateFromPageCursor<RenderNodeMaterial>(queue.GetPageCursor(1), 3), nullptr);
}

TEST(RendererInterfaceWords, LightmapIndexLimits)
{
    struct LightmapCase
    {
        int32_t stored;
        int32_t read;
        bool reported;
    };
    // The index is kept in 16 bits. Without the range check 65536 would be cut to 0 and name the
    // first lightmap; instead it is reported and reads as none. The value -1 becomes 0xFFFF, the
    // mark for none, and passes without a message, while -2 is refused.
    const LightmapCase cases[] = {
        {65534, 65534, false},
        {65535, -1, false}, // accepted; 0xFFFF is none
        {65536, -1, true},
        {-1, -1, false},
        {-2, -1, true},
        {0, 0, false},
    };
    for (const LightmapCase& lightmap : cases)
    {
        SCOPED_TRACE(lightmap.stored);
        FlattenTestRenderer renderer;
        // A new capture for each row keeps a message logged by one value from counting for the
        // next.
        LogCapture capture;
        renderer.SetLightmapIndex(lightmap.stored, 1);
        EXPECT_EQ(renderer.GetLightmapIndex(1), lightmap.read);
        EXPECT_EQ(renderer.GetLightmapIndex(0), -1) << "the other lightmap is untouched";
        EXPECT_EQ(capture.Contains("Lightmap index must be less than 65535"), lightmap.reported);
    }
}

TEST(RendererInterfaceWords, DefaultsAndSortingGroupWord)
{
    FlattenTestRenderer renderer;
    const RendererData& data = renderer.GetRendererData();
    EXPECT_EQ(renderer.GetRendererType(), kRendererTypeIntermediate);
    EXPECT_EQ(renderer.GetShadowCastingMode(), 1u);
    EXPECT_EQ(data.m_FlagsA, 5);
    EXPECT_EQ(data.m_FlagsB & 7, kRendererDynamicOccludee);
    // Each 16-bit half starts at 0x8000, the middle of its range, which leaves room to sort before
    // and after the default.
    EXPECT_EQ(data.m_SortingValue, 0x80008000u);
    // The group word is the 20-bit group ID 0xFFFFF above a 12-bit order of 0.
    EXPECT_EQ(data.m_SortingGroupWord, 0xFFFFF000u);
    EXPECT_EQ(renderer.GetSortingGroupID(0), 0xFFFFFu);
    EXPECT_EQ(renderer.GetSortingGroupOrder(0), 0u);
    // The 64-bit sorting data is the group word in the upper half and the sorting value in the
    // lower.
    EXPECT_EQ(renderer.GetSortingData(0), 0xFFFFF00080008000ull);

    renderer.SetSortingGroupID(0x12345, 0);
    // 0xABCD is cut to its low 12 bits, 0xBCD. The A must not spill into the group ID, which
    // begins at bit 12.
    renderer.SetSortingGroupOrder(0xABCD, 0); // only 12 bits fit
    EXPECT_EQ(renderer.GetSortingGroupID(0), 0x12345u) << "the order keeps the group ID";
    EXPECT_EQ(renderer.GetSortingGroupOrder(0), 0xBCDu);
    // The upper half 0x00001002 splits into group ID 1 and order 2; the lower half 0x80017FFF
    // becomes the sorting value as it is.
    renderer.SetSortingData(0x0000100280017FFFull, 0);
    EXPECT_EQ(data.m_SortingValue, 0x80017FFFu);
    EXPECT_EQ(renderer.GetSortingGroupID(0), 0x1u);
    EXPECT_EQ(renderer.GetSortingGroupOrder(0), 2u);

    // Both changes are made in turn, so the flag is seen to be set and then cleared again,
    // whatever its value was at the start.
    renderer.BecameVisible();
    EXPECT_TRUE(renderer.IsVisibleInScene());
    renderer.BecameInvisible();
    EXPECT_FALSE(renderer.IsVisibleInScene());
}

TEST(RendererInterfaceWords, PreviousWorldMatrixFollowsTheStamp)
{
    FlattenTestRenderer renderer;
    // A stamp of -1 means there is no earlier position. The first update must then use the new
    // matrix as the previous one too, or the renderer would seem to have moved from wherever its
    // old matrix was.
    renderer.SetTransformStamp(-1); // just entered the scene
    Matrix4x4f a = Matrix4x4f::identity;
    a.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    Matrix4x4f b = Matrix4x4f::identity;
    b.SetTranslate(Vector3f(2.0f, 0.0f, 0.0f));
    Matrix4x4f c = Matrix4x4f::identity;
    c.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    const RendererData& data = renderer.GetRendererData();

    renderer.SetTransformInfo(4, a, 0, AABB());
    EXPECT_EQ(data.m_PreviousWorldMatrix.GetPosition(), a.GetPosition()) << "entering: previous equals current";
    // A second update under stamp 4 replaces the current matrix with b but leaves the previous one
    // at a, so several changes under one stamp count as a single movement.
    renderer.SetTransformInfo(4, b, 0, AABB());
    EXPECT_EQ(data.m_PreviousWorldMatrix.GetPosition(), a.GetPosition()) << "same stamp: previous stays";
    // The stamp moves from 4 to 5, so the current matrix b is saved as the previous one before c
    // is written. Saving it after the write would make both equal.
    renderer.SetTransformInfo(5, c, 0, AABB());
    EXPECT_EQ(data.m_PreviousWorldMatrix.GetPosition(), b.GetPosition()) << "new stamp: the old current";
    EXPECT_EQ(data.m_WorldMatrix.GetPosition(), c.GetPosition());
    EXPECT_EQ(renderer.GetTransformStamp(), 5);
}
} // namespace

namespace
{
// A line-type renderer interface (no component is read by the preparation path).
class PreparationTestRenderer : public RendererInterface
{
public:
    // The line type is chosen because the test registers its callbacks in that type's list, and a
    // renderer looks its list up by type.
    PreparationTestRenderer() : RendererInterface(kRendererTypeLine) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// The callbacks are plain functions and share the record through this static. It lasts for the
// whole run, so the test empties it first.
std::vector<std::string>& PreparationCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// A renderer prepared outside a camera's culling is passed as an array of one, with null
// parameters and an identity matrix. A callback of this kind must cope with the null.
void PrepareWithoutUserData(RendererInterface* const* renderers, int32_t count, const CullingParameters* parameters,
    const Matrix4x4f& worldToCamera)
{
    EXPECT_EQ(count, 1);
    EXPECT_EQ(parameters, nullptr) << "no camera is rendering";
    EXPECT_TRUE(worldToCamera.IsIdentity());
    PreparationCalls().push_back(renderers[0]->GetRendererType() == kRendererTypeLine ? "plain" : "wrong renderer");
}

void PrepareWithUserData(const void* userData, RendererInterface* const*, int32_t, const CullingParameters*,
    const Matrix4x4f&)
{
    // The user data is read as text, so what is registered with this callback must be a string
    // ended by zero that lives as long as the registration.
    PreparationCalls().push_back(static_cast<const char*>(userData));
}
} // namespace

TEST(RendererInterfaceWords, PreparationListsRunInOrderForTheRendererAlone)
{
    PreparationCalls().clear();
    CallbackRegistry::RendererPreparationList& lines = GetCallbackRegistry().shadowCasterCulling[kRendererTypeLine];
    // Static, so that its address is the same when registering and unregistering; the entry is
    // found by the function and the tag together.
    static const char kTag[] = "tagged";
    lines.Register(&PrepareWithUserData, kTag);
    lines.Register(&PrepareWithoutUserData);
    PreparationTestRenderer renderer;
    renderer.InvokeRendererTypeCallbacks();
    // The list is global, so both entries are removed before the results are compared. Left
    // behind, they would run again for line renderers in other tests.
    lines.Unregister(&PrepareWithUserData, kTag);
    lines.Unregister(&PrepareWithoutUserData);
    // The tagged callback was registered first and is called first, and each one runs once.
    EXPECT_EQ(PreparationCalls(), (std::vector<std::string>{"tagged", "plain"}));

    FlattenTestRenderer intermediate; // type 11 has no list
    // A type without a list must be passed over, not used as an index into the lists; the record
    // therefore stays at two calls.
    intermediate.InvokeRendererTypeCallbacks();
    EXPECT_EQ(PreparationCalls().size(), 2u);
}

// Jobs on their own threads, each with its own look-ups and page cursor, flatten renderers that
// share two ready materials, every fifth renderer also naming one that is not ready (its node
// fails and gives back what it took): once the jobs are done each state holds one reference per
// node that kept it, and the queue's clean-up gives all of them back.
class RenderNodeFlattenConcurrency : public RenderNodeFlatten
{
};

TEST_F(RenderNodeFlattenConcurrency, SharedMaterialsHoldOneReferencePerNodeOnceTheJobsAreDone)
{
    constexpr int32_t kJobs = 8;
    constexpr int32_t kNodesPerJob = 500;
    Material& common = MakeReadyMaterial(2000);
    Material& other = MakeReadyMaterial(2001);
    Material& stale = MakeReadyMaterial(3000);
    stale.InvalidateProperties();
    MaterialSharedState* commonState = common.GetSharedState();
    MaterialSharedState* otherState = other.GetSharedState();
    const int32_t commonRefs = commonState->GetRefCount();
    const int32_t otherRefs = otherState->GetRefCount();
    FlattenTestRenderer kept;
    // The common material is named twice, so each node that succeeds holds two references to its
    // state and one to the other's.
    kept.m_MaterialIDs = {common.GetInstanceID(), other.GetInstanceID(), common.GetInstanceID()};
    FlattenTestRenderer failing;
    // The ready material comes first, so each failing node has taken a reference by the time the
    // stale one is met and must return it while other threads change the same count.
    failing.m_MaterialIDs = {common.GetInstanceID(), stale.GetInstanceID()};
    // All 4000 nodes are added before the threads start. Adding one later could move the storage
    // while another thread is writing to it.
    ASSERT_EQ(m_Queue.AddNodes(uint32_t(kJobs * kNodesPerJob)), 0);

    std::atomic<int32_t> keptNodes{0};
    std::vector<std::thread> jobs;
    for (int32_t job = 0; job < kJobs; ++job)
    {
        jobs.emplace_back([&, job] {
            // The look-ups belong to one thread, so their counts need no locking. The totals
            // checked after the joins hold without an explicit AddPendingReferences call, so the
            // waiting references are added when this object goes out of scope.
            RenderNodeMaterialLookups lookups;
            // Cursor 0 belongs to the main thread, so the jobs take 1 to 8. No two threads carve
            // memory through the same cursor.
            PageAllocatorCursor& cursor = m_Queue.GetPageCursor(uint32_t(job) + 1);
            int32_t flattened = 0;
            for (int32_t n = 0; n < kNodesPerJob; ++n)
            {
                // Each job owns a separate run of nodes: job 2, for example, writes nodes 1000 to
                // 1499. The nodes themselves therefore need no synchronisation.
                RenderNode& node = m_Queue.GetNode(uint32_t(job * kNodesPerJob + n));
                // In each job n = 2, 7, 12 and so on take the failing renderer, 100 of the 500, so
                // failures are mixed in among repeated look-ups of the same materials.
                flattened += FlattenRendererMaterials(n % 5 == 2 ? failing : kept, cursor, node, &lookups) ? 1 : 0;
            }
            // Each job adds its total once, after its loop, so the atomic counter is touched eight
            // times in all.
            keptNodes.fetch_add(flattened);
        });
    }
    for (std::thread& job : jobs)
        job.join();
    // 8 * (500 - 100) = 3200 nodes keep their materials, which makes 6400 references on the common
    // state and 3200 on the other. The counts are read after the joins, when no thread can still
    // be changing them.
    const int32_t expectedKept = kJobs * (kNodesPerJob - kNodesPerJob / 5);
    ASSERT_EQ(keptNodes.load(), expectedKept);
    EXPECT_EQ(commonState->GetRefCount(), commonRefs + 2 * expectedKept);
    EXPECT_EQ(otherState->GetRefCount(), otherRefs + expectedKept);
    m_Queue.Cleanup();
    EXPECT_EQ(commonState->GetRefCount(), commonRefs);
    EXPECT_EQ(otherState->GetRefCount(), otherRefs);
}

// A node's probe sample through the flatten is the one the scene's probe set gives it: the flatten
// makes its probe context only for a node that samples probes, and that context must be the
// scene's, not an empty one.
TEST_F(RenderNodeFlatten, TheFlattenSamplesTheScenesProbeSetForANodeThatBlendsProbes)
{
    FillGlobalManagerTableTypes();
    // The current settings object is remembered, because the table is global and must hold it
    // again when the test ends.
    Object* savedSettings = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
    auto* settings = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
    ASSERT_NE(settings, nullptr);
    settings->Reset();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, settings));
    auto* probes = static_cast<LightProbes*>(CreateObjectOfType(LightProbes::GetClassTypeRecord()));
    ASSERT_NE(probes, nullptr);
    const LightProbeTestGrid cell = MakeLightProbeTestUnitCell();
    // The set has four probe positions and one tetrahedron, so a search that succeeds can only
    // return index 0.
    ASSERT_TRUE(probes->SetProbeData(cell.positions.data(), 4, cell.tetrahedra.data(), 1, nullptr, 0));
    settings->SetLightProbes(probes);

    struct UsageCase
    {
        uint8_t usage;
        int32_t tetrahedron;
    };
    // The blending case needs the scene's probes to find tetrahedron 0; an empty context would
    // give -1. The second case checks that a node with probes off gets no sample even though the
    // scene has probes.
    for (const UsageCase& usageCase : {UsageCase {kLightProbeUsageBlendProbes, 0}, UsageCase {kLightProbeUsageOff, -1}})
    {
        SCOPED_TRACE(int(usageCase.usage));
        FlattenTestRenderer renderer;
        RendererData& data = renderer.GetRendererData();
        data.m_WorldBounds = AABB(Vector3f(0.2f, 0.2f, 0.2f), Vector3f(0.1f, 0.1f, 0.1f));
        data.m_FlagsB = static_cast<uint8_t>((data.m_FlagsB & ~kRendererLightProbeUsageMask) | usageCase.usage);
        // Starts the search without a hint, so that the result comes from the probe set and not
        // from an index stored beforehand.
        data.m_LightProbeHint = -1;
        RenderNodeFlattenContext context;
        context.m_Renderer = &renderer;
        context.m_NodeIndex = static_cast<uint32_t>(m_Queue.AddNode());
        FlattenRendererToRenderNode(m_Queue, context);
        // A copy: the next node may move the queue's nodes.
        const LightProbeSample flattened = m_Queue.GetNode(context.m_NodeIndex).m_LightProbeSample;
        EXPECT_EQ(flattened.m_TetrahedronIndex, usageCase.tetrahedron);

        // The flatten may have written its search result back as the next hint. Resetting it gives
        // the direct computation the same starting point, so the two samples can be compared byte
        // by byte.
        data.m_LightProbeHint = -1;
        LightProbeContext sceneProbes;
        // Built from the current global settings, this context is the reference against which the
        // one made inside the flatten is measured.
        InitLightProbeContext(sceneProbes, GetLightmapSettings(), GetRenderSettings());
        RenderNode& direct = NewNode();
        CopyRendererDataToRenderNode(renderer, direct, 0.0f);
        FillRenderNodeLightProbes(renderer, sceneProbes, direct);
        EXPECT_EQ(std::memcmp(&flattened, &direct.m_LightProbeSample, sizeof(LightProbeSample)), 0);
    }
    // The probes are detached from the settings and the saved settings go back into the table
    // before either object is destroyed, so that neither the settings nor the table is left
    // pointing at a dead object.
    settings->SetLightProbes(nullptr);
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, savedSettings);
    DestroyObjectInstance(probes);
    DestroyObjectInstance(settings);
}
