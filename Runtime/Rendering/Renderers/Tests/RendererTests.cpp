// The shared renderer component on the real object model and registry: scene membership through
// activation, enabling and destruction, the visibility messages, the hierarchy interest of several
// renderers, the material-to-sub-mesh map and material list, the sorting key, lightmap indices,
// the property block's copy on write, the identity transform and the unload scan installed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Asks the change dispatch about the one hierarchy slot that belongs to this GameObject's
// Transform. It also answers false when there is no Transform, no hierarchy or no registered
// system (a negative index), so false alone does not prove that interest was withdrawn. A test
// that relies on the answer has to assert those three preconditions itself.
bool TransformHasRendererInterest(const GameObject& gameObject)
{
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr || transform->GetHierarchy() == nullptr || Renderer::GetHierarchyChangeSystem() < 0)
        return false;
    return TransformHierarchyChangeDispatch::IsSystemInterested(transform->GetHierarchy(),
        uint32_t(transform->GetHierarchyIndex()), Renderer::GetHierarchyChangeSystem());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Scene membership

TEST_F(RendererTest, AConstructedRendererHoldsTheSharedDefaults)
{
    // Plain Make skips the Reset and PostReset that AddRenderer runs, so these are the values the
    // constructor leaves. The material count shows the difference: 0 here, but 1 once PostReset
    // has run.
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_EQ(renderer->GetSceneHandle(), -1);
    EXPECT_TRUE(renderer->GetEnabled());
    EXPECT_TRUE(renderer->HasEnabledFlag());
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
    EXPECT_EQ(renderer->GetPropertyBlock(), nullptr);
    // The upper sixteen bits hold the sorting layer value and the lower sixteen the order, each
    // with 0x8000 added. Layer 0 with order 0 therefore gives 0x8000 in both halves.
    EXPECT_EQ(renderer->GetSortingKey(), 0x80008000u);
    EXPECT_EQ(renderer->GetShadowCastingMode(), 1u);
    EXPECT_TRUE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetMotionVectorGenerationMode(), 1u);
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 1u);
    EXPECT_EQ(renderer->GetLightProbeUsage(), 1u);
    EXPECT_TRUE(renderer->GetDynamicOccludee());
    EXPECT_EQ(renderer->GetLightmapIndex(0), -1);
    EXPECT_EQ(renderer->GetLightmapIndex(1), -1);
    EXPECT_EQ(renderer->GetSortingGroupID(0), 0xFFFFFu);
    EXPECT_FALSE(renderer->IsStaticBatched());
}

TEST_F(RendererTest, AnEnabledRendererUnderAnInactiveGameObjectJoinsOnlyOnActivation)
{
    GameObject* gameObject = MakeNode("Inactive");
    SceneTestRenderer* renderer = AddRenderer(*gameObject);
    // The flag is already true by default. The repeated call checks that enabling alone cannot
    // bring in a renderer whose GameObject is inactive.
    renderer->SetEnabled(true);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_EQ(GetRendererRegistry().GetNodeCount(), 0);

    gameObject->Activate();
    ASSERT_TRUE(renderer->IsInScene());
    // The scene handle is the index of the renderer's node. It is -1 outside the scene, which the
    // cast to size_t would turn into a huge index, so the membership check above has to be an
    // ASSERT.
    const CullingNode& node = GetRendererRegistry().GetNodes()[size_t(renderer->GetSceneHandle())];
    // The node stores the interface base, whose address need not be that of the whole object, so
    // the renderer is cast before the pointers are compared.
    EXPECT_EQ(node.m_Renderer, static_cast<RendererInterface*>(renderer));
    EXPECT_EQ(node.GetShadowCastingMode(), 1u);
    EXPECT_EQ(node.m_AllowOcclusionWhenDynamic, 1);
    EXPECT_EQ(node.m_SceneMask, gameObject->GetCullSceneMask());
    EXPECT_EQ(renderer->GetTransformStamp(), -1);
    // The count is kept under the GameObject's instance ID, not the renderer's, so that several
    // renderers on one GameObject share it.
    EXPECT_EQ(Renderer::GetRendererInstanceCount(gameObject->GetInstanceID()), 1);

    // Deactivation takes the node out of the registry, so the reference taken above must not be
    // read after this line.
    gameObject->SetActive(false);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_EQ(GetRendererRegistry().GetNodeCount(), 0);
    EXPECT_EQ(Renderer::GetRendererInstanceCount(gameObject->GetInstanceID()), 0);
}

TEST_F(RendererTest, DisablingAndDisallowingLeaveTheSceneAndComeBack)
{
    SceneTestRenderer* renderer = MakeRendererInScene();
    renderer->SetEnabled(false);
    EXPECT_FALSE(renderer->IsInScene());
    renderer->SetEnabled(true);
    EXPECT_TRUE(renderer->IsInScene());
    // Permission is a second condition beside the enabled flag, and the renderer is in the scene
    // only while both hold. Withdrawing it leaves the enabled flag set, which is why granting it
    // again below is enough to rejoin.
    renderer->SetAllowedInScene(false);
    EXPECT_FALSE(renderer->IsInScene());
    renderer->SetEnabled(true);
    EXPECT_FALSE(renderer->IsInScene()) << "enabled but not allowed";
    renderer->SetAllowedInScene(true);
    EXPECT_TRUE(renderer->IsInScene());
    // The renderer has joined three times and left twice by now. A count of 1 shows that no
    // earlier node stayed behind and that none was added twice.
    EXPECT_EQ(GetRendererRegistry().GetNodeCount(), 1);
}

TEST_F(RendererTest, DisablingAVisibleRendererRemovesItsNodeBeforeOnBecameInvisible)
{
    SceneTestRenderer* renderer = MakeRendererInScene();
    // Visibility is set by a direct call, with no culling pass. The events are cleared afterwards
    // so that "added" and "OnBecameVisible" stay out of the comparison below.
    renderer->BecameVisible();
    EXPECT_TRUE(renderer->IsVisibleInScene());
    GetRendererTestEvents().clear();

    renderer->SetEnabled(false);
    // Both events carry a node count of 0, so the node was already gone when the message handler
    // ran. The removal hook comes last, after the message.
    const std::vector<RendererTestEvent> expected = {{"OnBecameInvisible", 0}, {"removed", 0}};
    EXPECT_EQ(GetRendererTestEvents(), expected);
    EXPECT_FALSE(renderer->IsVisibleInScene());

    // An invisible renderer leaves without the message.
    renderer->SetEnabled(true);
    // Enabling again has recorded "added", which is dropped here. The earlier disable also cleared
    // the visible state, so this second departure has no message to send.
    GetRendererTestEvents().clear();
    renderer->SetEnabled(false);
    const std::vector<RendererTestEvent> silent = {{"removed", 0}};
    EXPECT_EQ(GetRendererTestEvents(), silent);
}

TEST_F(RendererTest, BecomingVisibleFiresTheEventBeforeTheMessageAndInvisibleAfter)
{
    SceneTestRenderer* renderer = MakeRendererInScene();
    // The callback writes to the same list as the message handlers, which puts callbacks and
    // messages into one sequence whose order can be compared.
    renderer->AddEventCallback(
        [](void*, Object*, int32_t event) {
            RecordRendererTestEvent(event == 0 ? "event 0" : "event 1");
        },
        nullptr);
    GetRendererTestEvents().clear();
    renderer->BecameVisible();
    renderer->BecameInvisible();
    // The two directions mirror each other: the callback runs first on becoming visible and last
    // on becoming invisible. The count stays 1 throughout because the renderer remains in the
    // scene, unlike when it is disabled while visible.
    const std::vector<RendererTestEvent> expected = {
        {"event 0", 1}, {"OnBecameVisible", 1}, {"OnBecameInvisible", 1}, {"event 1", 1}};
    EXPECT_EQ(GetRendererTestEvents(), expected);
}

TEST_F(RendererTest, TwoRenderersOnOneGameObjectKeepTheHierarchyInterestUntilTheLastLeaves)
{
    // Without a registered system the helper would answer false every time, and the expectation of
    // lost interest further down would pass for the wrong reason. The hierarchy is asserted below
    // for the same reason.
    ASSERT_GE(Renderer::GetHierarchyChangeSystem(), 0);
    GameObject* gameObject = MakeNode("Two");
    gameObject->Activate();
    SceneTestRenderer* first = AddRenderer(*gameObject);
    ASSERT_NE(gameObject->GetTransform()->GetHierarchy(), nullptr);
    EXPECT_TRUE(TransformHasRendererInterest(*gameObject));
    SceneTestRenderer* second = AddRenderer(*gameObject);
    EXPECT_EQ(Renderer::GetRendererInstanceCount(gameObject->GetInstanceID()), 2);

    // Both renderers share the interest of one Transform, so the instance count decides when it
    // changes. Going from 2 to 1 keeps it, 1 to 0 clears it, and 0 to 1 sets it again. Clearing it
    // at the first departure would cut off the renderer that is still in the scene.
    first->SetEnabled(false);
    EXPECT_TRUE(TransformHasRendererInterest(*gameObject));
    EXPECT_EQ(Renderer::GetRendererInstanceCount(gameObject->GetInstanceID()), 1);
    second->SetEnabled(false);
    EXPECT_FALSE(TransformHasRendererInterest(*gameObject));
    EXPECT_EQ(Renderer::GetRendererInstanceCount(gameObject->GetInstanceID()), 0);
    first->SetEnabled(true);
    EXPECT_TRUE(TransformHasRendererInterest(*gameObject));
}

TEST_F(RendererTest, ARendererDestroyedWhileInTheSceneLeavesTheRegistry)
{
    SceneTestRenderer* renderer = MakeRendererInScene();
    GameObject* gameObject = renderer->GetGameObjectPtr();
    // Taken off its GameObject without being deactivated, then destroyed: its node must go too.
    gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(renderer));
    // Detaching leaves the node in place. Both assertions establish that, so that the final count
    // of 0 can only come from the destruction.
    ASSERT_TRUE(renderer->IsInScene());
    ASSERT_EQ(GetRendererRegistry().GetNodeCount(), 1);
    // DestroyNow also takes the pointer out of m_Objects; otherwise TearDown would destroy the
    // same object a second time.
    DestroyNow(renderer);
    EXPECT_EQ(GetRendererRegistry().GetNodeCount(), 0);
}

TEST_F(RendererTest, AnAddWhileTheRegistryIsBusyWaitsAndDeactivationWithdrawsIt)
{
    GameObject* gameObject = MakeNode("Busy");
    gameObject->Activate();
    RendererRegistry& registry = GetRendererRegistry();
    // While the registry is busy, a renderer that asks to join is only queued. Both renderers
    // below are enabled on an active GameObject and still have no node.
    registry.SetBusy(true);
    SceneTestRenderer* pending = AddRenderer(*gameObject);
    SceneTestRenderer* withdrawn = AddRenderer(*gameObject);
    EXPECT_FALSE(pending->IsInScene());
    EXPECT_FALSE(withdrawn->IsInScene());
    // The request is still queued at this point, so deactivating has to cancel it rather than
    // remove a node. If it stayed queued, applying the changes would add a node for a deactivated
    // renderer and the count below would be 2.
    withdrawn->Deactivate(0);
    registry.SetBusy(false);
    registry.ApplyPendingChanges();
    EXPECT_TRUE(pending->IsInScene());
    EXPECT_EQ(registry.GetNodeCount(), 1);
    withdrawn->SetEnabled(false);
}

TEST_F(RendererTest, LayerShadowAndOccludeeChangesReachTheNode)
{
    SceneTestRenderer* renderer = MakeRendererInScene();
    renderer->GetGameObjectPtr()->SetLayer(7);
    // No renderer joins or leaves after this line, so the reference stays good and shows the later
    // setters writing into the existing node.
    const CullingNode& node = GetRendererRegistry().GetNodes()[size_t(renderer->GetSceneHandle())];
    EXPECT_EQ(node.m_Layer, 7);
    renderer->SetShadowCastingMode(3);
    // The mode is held by the node as well as by the renderer, and the setter has to keep the two
    // equal.
    EXPECT_EQ(node.GetShadowCastingMode(), 3u);
    EXPECT_EQ(renderer->GetShadowCastingMode(), 3u);
    renderer->SetDynamicOccludee(false);
    EXPECT_EQ(node.m_AllowOcclusionWhenDynamic, 0);
}

// ---------------------------------------------------------------------------------------------
// Materials and sub-meshes

TEST_F(RendererTest, MaterialIndicesMapIntoTheStaticBatchRange)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    renderer->SetMaterialCount(8);
    struct Case
    {
        uint16_t first;
        uint16_t count;
        int32_t index;
        int32_t subMesh;
    };
    // With first 5 and count 3, index 2 gives 5 + 2 = 7, and index 7 is cut to 3 - 1 = 2, which
    // also gives 7. With count 0 there is no upper limit, so index 2 gives 7 by plain addition.
    // Index -4 is raised to 0 and gives 5.
    const Case cases[] = {
        {5, 3, 0, 5}, {5, 3, 2, 7}, {5, 3, 7, 7}, // clamped to the last sub-mesh of the range
        {5, 0, 2, 7},                              // not batched: first + index
        {5, 3, -4, 5}, {0, 0, -1, 0},              // negative script values clamp to the first
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count << " index " << c.index);
        // One renderer serves all the rows, so each call has to replace both values of the row
        // before it.
        renderer->SetStaticBatchInfo(c.first, c.count);
        EXPECT_EQ(renderer->GetSubMeshForMaterial(c.index), c.subMesh);
    }
}

TEST_F(RendererTest, TheStaticBatchCountFollowsTheMaterialCount)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    renderer->SetMaterialCount(4);
    renderer->SetStaticBatchInfo(2, 4);
    // Setting the count it already has must leave the batch range alone.
    renderer->SetMaterialCount(4);
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 4);
    // Shrinking from 4 to 2 materials lowers the sub-mesh count with it while the first sub-mesh
    // stays at 2, so the range becomes sub-meshes 2 and 3. Replacing the whole array below has the
    // same effect and brings the count down to 1.
    renderer->SetMaterialCount(2);
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 2);
    EXPECT_EQ(renderer->GetStaticBatchInfo().firstSubMesh, 2);
    const int32_t ids[] = {11};
    renderer->SetMaterialArray(ids, 1);
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 1);
    EXPECT_EQ(renderer->GetMaterial(0), 11);
    EXPECT_EQ(renderer->GetMaterial(1), 0) << "outside the list";
    renderer->ClearStaticBatchInfo();
    EXPECT_FALSE(renderer->IsStaticBatched());
}

TEST_F(RendererTest, PostResetLeavesExactlyOneMaterialEntry)
{
    SceneTestRenderer* empty = Make<SceneTestRenderer>();
    // An empty list grows to one entry that holds 0, meaning no material. The longer list below is
    // cut to its first entry, so 21 stays and 22 and 23 are dropped.
    empty->PostReset();
    ASSERT_EQ(empty->GetMaterialCount(), 1);
    EXPECT_EQ(empty->GetMaterial(0), 0);

    SceneTestRenderer* several = Make<SceneTestRenderer>();
    const int32_t ids[] = {21, 22, 23};
    several->SetMaterialArray(ids, 3);
    several->PostReset();
    ASSERT_EQ(several->GetMaterialCount(), 1);
    EXPECT_EQ(several->GetMaterial(0), 21);
}

TEST_F(RendererTest, AnInstantiatedMaterialTakesTheEntryOfTheSharedOneOnce)
{
    Material* shared = Make<Material>();
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    // The second entry is there to show that instantiating entry 0 leaves its neighbour and the
    // length of the list alone.
    const int32_t ids[] = {shared->GetInstanceID(), 0};
    renderer->SetMaterialArray(ids, 2);
    Material* instance = renderer->GetInstantiatedMaterial(0, true);
    ASSERT_NE(instance, nullptr);
    // The instance was made by the renderer and not through Make, so it is noted here for TearDown
    // to destroy.
    m_Objects.push_back(instance);
    EXPECT_NE(instance, shared);
    EXPECT_EQ(renderer->GetMaterial(0), instance->GetInstanceID());
    EXPECT_EQ(renderer->GetMaterial(1), 0);
    // The entry now names the renderer's own instance, which is returned as it is. Without that
    // check, each access would make another copy.
    EXPECT_EQ(renderer->GetInstantiatedMaterial(0, true), instance) << "the renderer's own instance is kept";
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// Sorting

TEST_F(RendererTest, TheSortingKeyOrdersByLayerValueThenOrder)
{
    // Sorting layers "Back" (ID 5), "Default" (0), "Front" (9): layer values -1, 0, 1.
    StoredBytes record(false);
    record.I32(0).I32(32);
    for (int32_t layer = 0; layer < 32; ++layer)
        record.Text("");
    // A layer's value comes from its place in this list relative to "Default", not from its ID.
    // "Back" has the larger ID, 5 against 0, and still sorts below "Default".
    record.I32(3).Text("Back").Value(uint32_t(5)).Text("Default").Value(uint32_t(0)).Text("Front").Value(uint32_t(9));
    FillGlobalManagerTableTypes();
    TagManager* tags = Make<TagManager>();
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(record.Bytes(), *tags).outOfRange);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTagManager, tags));

    struct Case
    {
        int32_t layerID;
        int32_t order;
    };
    // Each call uses a new renderer, so a key depends only on its own case and not on what was set
    // before.
    const auto keyOf = [&](const Case& c) {
        SceneTestRenderer* renderer = Make<SceneTestRenderer>();
        renderer->SetSortingLayerID(c.layerID);
        renderer->SetSortingOrder(c.order);
        EXPECT_EQ(renderer->GetSortingLayerID(), c.layerID);
        EXPECT_EQ(renderer->GetStoredSortingLayerID(), 0) << "the stored ID stays as loaded";
        return renderer->GetSortingKey();
    };
    EXPECT_EQ(keyOf({0, 0}), 0x80008000u);
    // ID 9 is "Front" with value 1, so the upper half is 0x8000 + 1 = 0x8001. Order 5 makes the
    // lower half 0x8005.
    EXPECT_EQ(keyOf({9, 5}), 0x80018005u);
    // The layer outweighs any order. "Back" has value -1 and gives 0x7FFF8005, which is below
    // 0x80000000, the smallest key in "Default".
    EXPECT_LT(keyOf({5, 5}), keyOf({0, -32768}));
    // The lowest order in "Front" gives 0x80010000, still above 0x8000FFFF, the highest key in
    // "Default".
    EXPECT_GT(keyOf({9, -32768}), keyOf({0, 32767}));
    // The added 0x8000 is what makes this hold: order -1 becomes 0x7FFF and order 0 becomes
    // 0x8000. Stored as they are, -1 would be 0xFFFF and sort last.
    EXPECT_LT(keyOf({0, -1}), keyOf({0, 0})) << "orders compare as signed numbers";

    SceneTestRenderer* named = Make<SceneTestRenderer>();
    named->SetSortingLayerName(core::string("Front"));
    EXPECT_EQ(named->GetSortingLayer(), 1);
    EXPECT_STREQ(named->GetSortingLayerName().c_str(), "Front");
    // TearDown destroys the tag manager along with the other objects, so the global table has to
    // let go of it first or it would keep a dangling pointer.
    SetGlobalManagerByIndex(kGlobalManagerTagManager, nullptr);
}

TEST_F(RendererTest, AnUnchangedSortingOrderDoesNotRecomputeTheKey)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    renderer->SetSortingOrder(3);
    // A key from elsewhere (a sorting group's data) survives a call that changes nothing.
    renderer->SetSortingData((uint64_t(0xFFFFF000u) << 32) | 0x12345678u, 0);
    renderer->SetSortingOrder(3);
    EXPECT_EQ(renderer->GetSortingKey(), 0x12345678u);
    // A real change computes the key afresh from layer value 0 and order 4, which discards the key
    // set from outside.
    renderer->SetSortingOrder(4);
    EXPECT_EQ(renderer->GetSortingKey(), 0x80008004u);
}

TEST_F(RendererTest, AnUnknownSortingLayerIsRefusedAndChangesNothing)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    renderer->SetSortingOrder(2);
    // The capture has to exist before the call, or it would miss the message.
    LogCapture capture;
    renderer->SetSortingLayerID(987654);
    EXPECT_TRUE(capture.Contains(
        "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."));
    EXPECT_EQ(renderer->GetSortingLayer(), 0);
    // The refused call keeps layer value 0 and the order set earlier: 0x8000 above and 0x8000 + 2
    // below.
    EXPECT_EQ(renderer->GetSortingKey(), 0x80008002u);
}

// ---------------------------------------------------------------------------------------------
// Lightmaps

TEST_F(RendererTest, LightmapIndicesKeepSixteenBitsAndReportOutOfRange)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    struct Case
    {
        int32_t value;
        int32_t readBack;
        bool reported;
    };
    // The index is held in sixteen bits, with 65535 meaning none. Both 65535 and -1 therefore read
    // back as -1 without a report, and 65534 is the largest real index. Plain truncation would
    // turn 65536 into 0 and -2 into 65534, both valid indices, so these two are reported and
    // stored as none.
    const Case cases[] = {{3, 3, false}, {65535, -1, false}, {-1, -1, false}, {65536, -1, true}, {-2, -1, true},
        {65534, 65534, false}};
    for (int32_t which = 0; which < 2; ++which)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "which " << which << " value " << c.value);
            // Starting from 7 shows that a -1 read back was written by the call under test. The
            // capture begins only after this line, so it sees that call alone.
            renderer->SetLightmapIndex(7, which);
            LogCapture capture;
            renderer->SetLightmapIndex(c.value, which);
            EXPECT_EQ(renderer->GetLightmapIndex(which), c.readBack);
            EXPECT_EQ(capture.Contains("Lightmap index must be less than 65535"), c.reported);
        }
    }
}

TEST_F(RendererTest, TheLightmapScaleOffsetChangesOnlyWhenAComponentDiffers)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    renderer->SetLightmapScaleOffset(Vector4f(2.0f, 2.0f, 0.5f, 0.25f), 1);
    EXPECT_EQ(renderer->GetLightmapScaleOffset(1).z, 0.5f);
    EXPECT_EQ(renderer->GetLightmapScaleOffset(0).x, 1.0f) << "the static entry is separate";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only x differs from the stored value. NaN is unequal to every number, so an inequality test
    // per component notices the change, while a test for a difference above some tolerance would
    // be false and lose the write.
    renderer->SetLightmapScaleOffset(Vector4f(nan, 2.0f, 0.5f, 0.25f), 1);
    EXPECT_TRUE(std::isnan(renderer->GetLightmapScaleOffset(1).x));
}

// ---------------------------------------------------------------------------------------------
// Property block

TEST_F(RendererTest, ThePropertyBlockIsCopiedBeforeASharedSheetChanges)
{
    const int32_t kRendererTestColorName = 7001;
    ShaderParameterSheet block;
    block.SetFloat(kRendererTestColorName, 1.0f);
    // The hash is computed explicitly after the values are set, because SetPropertyBlock decides
    // by hash whether anything changed.
    block.ComputeHash();
    ShaderParameterSheet other;
    other.SetFloat(kRendererTestColorName, 2.0f);
    other.ComputeHash();
    ASSERT_NE(block.GetHash(), other.GetHash());

    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    renderer->SetPropertyBlock(block);
    // The renderer hands out a const pointer. The cast is needed only so that the test can take a
    // reference of its own and stand in for a second holder.
    ShaderParameterSheet* shared = const_cast<ShaderParameterSheet*>(renderer->GetPropertyBlock());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetHash(), block.GetHash());
    // A render node holds the sheet too.
    shared->AddRef();

    renderer->SetPropertyBlock(block);
    EXPECT_EQ(renderer->GetPropertyBlock(), shared) << "an equal hash leaves the shared sheet alone";
    // One reference is the renderer's and the other the test's.
    EXPECT_EQ(shared->GetRefCount(), 2);

    renderer->SetPropertyBlock(other);
    ASSERT_NE(renderer->GetPropertyBlock(), shared) << "a different block writes into a copy";
    EXPECT_EQ(renderer->GetPropertyBlock()->GetHash(), other.GetHash());
    // The renderer gave up its reference when it moved to the copy, which leaves only the test's.
    // The release below drops that last one, so the sheet must not be used afterwards.
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(shared->GetHash(), block.GetHash()) << "the node keeps the old values";
    ReleaseSharedParameterSheet(shared);

    // A sheet only the renderer holds is written in place.
    const ShaderParameterSheet* own = renderer->GetPropertyBlock();
    renderer->SetPropertyBlock(block);
    // With a single holder nobody else can see the change, so no copy is made and the pointer
    // stays the same.
    EXPECT_EQ(renderer->GetPropertyBlock(), own);
    renderer->ClearPropertyBlock();
    EXPECT_EQ(renderer->GetPropertyBlock(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Placement and class state

TEST_F(RendererTest, StaticallyBatchedRenderersArePlacedByTheirRootOrTheIdentityTransform)
{
    // The fixture goes no further than InitializeClass, and the identity transform is expected
    // only after this later step.
    Renderer::PostInitializeClass();
    Transform* identity = Renderer::GetInternalIdentityTransform();
    ASSERT_NE(identity, nullptr);
    ASSERT_NE(identity->GetGameObjectPtr(), nullptr);
    EXPECT_STREQ(identity->GetGameObjectPtr()->GetName(), "InternalIdentityTransform");
    // The test takes charge of both objects so that TearDown destroys them with the rest. The
    // GameObject goes before its Transform, the order in which MakeNode notes its own.
    m_Objects.insert(m_Objects.begin(), {identity->GetGameObjectPtr(), identity});

    SceneTestRenderer* renderer = MakeRendererInScene();
    GameObject* root = MakeNode("Root");
    // Without a static batch the renderer is placed by its own Transform. The root is consulted
    // only once batch info is set.
    EXPECT_EQ(renderer->GetBatchRootTransform(), renderer->GetGameObjectPtr()->GetTransform());
    renderer->SetMaterialCount(1);
    renderer->SetStaticBatchInfo(0, 1);
    EXPECT_EQ(renderer->GetBatchRootTransform(), identity) << "root 0";
    renderer->SetStaticBatchRoot(root->GetTransform()->GetInstanceID());
    EXPECT_EQ(renderer->GetBatchRootTransform(), root->GetTransform());
    // This ID belongs to a live object, but one of the wrong type. The lookup has to check the
    // type and fall back to the identity transform, as it does for root 0.
    renderer->SetStaticBatchRoot(root->GetInstanceID());
    EXPECT_EQ(renderer->GetBatchRootTransform(), identity) << "not a Transform";
}

TEST_F(RendererTest, EveryConcreteRendererClassGetsTheRendererUnloadScan)
{
    const TypeRecord& type = *SceneTestRenderer::GetClassTypeRecord();
    // The scan table is addressed by runtime index, so a class without one could not be looked up
    // below.
    ASSERT_TRUE(type.HasRuntimeIndex());
    // The scan is found under the concrete test class although it is a function of the base class.
    // The fixture's call to InitializeClass has installed it by now.
    EXPECT_EQ(GetUnloadClassScan(type.runtimeTypeIndex), &Renderer::MarkRendererReferences);
    // Clean-up withdraws it (the fixture's own clean-up then finds nothing left to undo).
    Renderer::CleanupClass();
    EXPECT_EQ(GetUnloadClassScan(type.runtimeTypeIndex), nullptr);
    // The system index returns to its unregistered value, the negative case that
    // TransformHasRendererInterest checks for.
    EXPECT_EQ(Renderer::GetHierarchyChangeSystem(), -1);
}
