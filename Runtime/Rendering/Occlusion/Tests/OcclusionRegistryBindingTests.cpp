#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"
#include "Runtime/Rendering/Occlusion/Tests/OcclusionAssetTestSupport.h"

namespace
{
class OcclusionRegistryBindingTest : public OcclusionAssetTest
{
protected:
    static RendererRegistry& Registry() { return GetRendererRegistry(); }
    static RendererInterface* InterfaceOf(Renderer& renderer) { return &static_cast<RendererInterface&>(renderer); }
    /// The renderer of static node `index`, or null for a placeholder.
    static RendererInterface* StaticNode(int32_t index) { return Registry().GetNodes()[size_t(index)].m_Renderer; }
    static std::vector<int32_t> IDs(std::initializer_list<const Object*> objects)
    {
        std::vector<int32_t> ids;
        for (const Object* object : objects)
            ids.push_back(object->GetInstanceID());
        return ids;
    }
};
} // namespace

TEST_F(OcclusionRegistryBindingTest, TheStaticRebuildGivesEveryOcclusionObjectOneNodeInObjectOrder)
{
    RendererRegistry& registry = Registry();
    SceneTestRenderer& known = *MakeRendererInScene("Baked");
    SceneTestRenderer& dynamic = *MakeRendererInScene("Moving");
    const int32_t before = registry.GetNodeCount();

    // Object 0 and object 2 both name the baked renderer; object 1 names a user index past the
    // table; object 3 an entry without renderer.
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({0, 7, 0, 1}, {}), {{0, 2, 0, 0, OcclusionAssetTestGUID(1)}});
    OcclusionCullingSettings* settings = MakeSettings(asset, OcclusionAssetTestGUID(1), IDs({&known}), {});
    AddScene("Baked", settings, true);
    Rebuild();

    ASSERT_EQ(registry.GetStaticNodeCount(), 4);
    ASSERT_EQ(registry.GetNodeCount(), before + 3);
    EXPECT_EQ(registry.GetDynamicNodeCount(), before - 1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(registry.GetNodes()[size_t(i)].m_OcclusionObjectIndex, i);
    EXPECT_EQ(known.GetSceneHandle(), 0);
    EXPECT_EQ(StaticNode(0), InterfaceOf(known));
    for (int32_t placeholder = 1; placeholder < 4; ++placeholder)
    {
        EXPECT_EQ(StaticNode(placeholder), nullptr);
        EXPECT_EQ(registry.GetBounds()[size_t(placeholder)].m_Extent, Vector3f(0, 0, 0));
    }
    ASSERT_GE(dynamic.GetSceneHandle(), 4);
    EXPECT_EQ(registry.GetNodes()[size_t(dynamic.GetSceneHandle())].m_Renderer, InterfaceOf(dynamic));
    // Every renderer the reordering moved carries its new index.
    for (int32_t i = 0; i < registry.GetNodeCount(); ++i)
    {
        RendererInterface* owner = registry.GetNodes()[size_t(i)].m_Renderer;
        if (owner != nullptr)
        {
            EXPECT_EQ(static_cast<Renderer*>(owner)->GetSceneHandle(), i);
        }
    }

    // A static node that leaves keeps its slot as a placeholder.
    known.SetEnabled(false);
    EXPECT_EQ(registry.GetNodeCount(), before + 3);
    EXPECT_EQ(StaticNode(0), nullptr);
    EXPECT_EQ(registry.GetNodes()[0].m_OcclusionObjectIndex, 0);

    // Without data the placeholders go and every node is dynamic again.
    settings->SetOcclusionCullingDataID(0);
    Rebuild();
    EXPECT_EQ(registry.GetStaticNodeCount(), 0);
    EXPECT_EQ(registry.GetNodeCount(), before - 1);
    EXPECT_EQ(registry.GetNodes()[size_t(dynamic.GetSceneHandle())].m_Renderer, InterfaceOf(dynamic));
    EXPECT_EQ(registry.GetNodes()[size_t(dynamic.GetSceneHandle())].m_OcclusionObjectIndex, -1);
}

TEST_F(OcclusionRegistryBindingTest, TwoScenesBakedTogetherBindAtTheirOffsetsAndAnUnloadedOneLeavesPlaceholders)
{
    SceneTestRenderer* a0 = MakeRendererInScene("A0");
    SceneTestRenderer* a1 = MakeRendererInScene("A1");
    SceneTestRenderer* b0 = MakeRendererInScene("B0");
    SceneTestRenderer* b1 = MakeRendererInScene("B1");
    OcclusionPortal* portalA = MakePortal("DoorA");
    OcclusionPortal* portalB = MakePortal("DoorB");
    // Objects in an order of their own; portals numbered after the four renderers.
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({3, 0, 2, 1}, {5, 4}),
        {{0, 2, 0, 1, OcclusionAssetTestGUID(1)}, {2, 2, 1, 1, OcclusionAssetTestGUID(2)}});
    OcclusionCullingSettings* first = MakeSettings(asset, OcclusionAssetTestGUID(1), IDs({a0, a1}), IDs({portalA}));
    OcclusionCullingSettings* second = MakeSettings(asset, OcclusionAssetTestGUID(2), IDs({b0, b1}), IDs({portalB}));
    AddScene("A", first, true);
    SceneRecord* sceneB = AddScene("B", second, false);
    Rebuild();

    ASSERT_EQ(Registry().GetStaticNodeCount(), 4);
    EXPECT_EQ(StaticNode(0), InterfaceOf(*b1));
    EXPECT_EQ(StaticNode(1), InterfaceOf(*a0));
    EXPECT_EQ(StaticNode(2), InterfaceOf(*b0));
    EXPECT_EQ(StaticNode(3), InterfaceOf(*a1));
    EXPECT_EQ(portalA->GetPortalIndex(), 1);
    EXPECT_EQ(portalB->GetPortalIndex(), 0);
    ASSERT_NE(Registry().GetPortalState(), nullptr);

    // Unloading the second scene destroys its settings; the next update binds the first alone.
    UnloadScene(sceneB, second);
    EXPECT_EQ(Registry().GetStaticNodeCount(), 0);
    Registry().ApplyPendingChangesAndRebuild();
    ASSERT_EQ(Registry().GetStaticNodeCount(), 4);
    EXPECT_EQ(StaticNode(0), nullptr);
    EXPECT_EQ(StaticNode(1), InterfaceOf(*a0));
    EXPECT_EQ(StaticNode(2), nullptr);
    EXPECT_EQ(StaticNode(3), InterfaceOf(*a1));
    EXPECT_EQ(portalA->GetPortalIndex(), 1);
    EXPECT_EQ(portalB->GetPortalIndex(), -1);
    EXPECT_TRUE(b0->IsInScene());
    EXPECT_GE(b0->GetSceneHandle(), 4);
}

TEST_F(OcclusionRegistryBindingTest, TheSecondEntrysRenderersAndPortalsFollowTheWholeRendererTotal)
{
    // Entries {0, 5, 0, 1, A} and {5, 3, 1, 2, B}: R is 8, B's renderer k is renderer 5 + k and its
    // portal k carries user index 8 + 1 + k.
    SceneTestRenderer* b0 = MakeRendererInScene("B0");
    SceneTestRenderer* b2 = MakeRendererInScene("B2");
    OcclusionPortal* door0 = MakePortal("B door 0");
    OcclusionPortal* door1 = MakePortal("B door 1");
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({7, 5}, {8, 10, 9}),
        {{0, 5, 0, 1, OcclusionAssetTestGUID(1)}, {5, 3, 1, 2, OcclusionAssetTestGUID(2)}});
    ASSERT_EQ(asset->GetStaticRendererCount(), 8u);
    const int32_t none = 1;
    AddScene("B", MakeSettings(asset, OcclusionAssetTestGUID(2), {b0->GetInstanceID(), none, b2->GetInstanceID()},
                      IDs({door0, door1})),
        true);
    Rebuild();

    ASSERT_EQ(Registry().GetStaticNodeCount(), 2);
    EXPECT_EQ(StaticNode(0), InterfaceOf(*b2));
    EXPECT_EQ(StaticNode(1), InterfaceOf(*b0));
    EXPECT_EQ(door0->GetPortalIndex(), 2);
    EXPECT_EQ(door1->GetPortalIndex(), 1);
}

TEST_F(OcclusionRegistryBindingTest, AScenesPortalsAreLookedUpInTheAssetItsOwnSettingsName)
{
    SceneTestRenderer* a = MakeRendererInScene("A");
    SceneTestRenderer* b = MakeRendererInScene("B");
    OcclusionPortal* doorB = MakePortal("DoorB");
    // The active data: one renderer, two portals (user indices R + 0 and R + 1).
    OcclusionCullingData* active = MakeAsset(OcclusionAssetTestBlob({0}, {1, 2}), {{0, 1, 0, 1, OcclusionAssetTestGUID(1)}});
    // The other scene's asset puts its portal at global portal 1.
    OcclusionCullingData* other = MakeAsset(OcclusionAssetTestBlob({0}, {}), {{0, 1, 1, 1, OcclusionAssetTestGUID(2)}});
    AddScene("A", MakeSettings(active, OcclusionAssetTestGUID(1), IDs({a}), {}), true);
    AddScene("B", MakeSettings(other, OcclusionAssetTestGUID(2), IDs({b}), IDs({doorB})), false);
    Rebuild();

    ASSERT_EQ(Registry().GetStaticNodeCount(), 1);
    EXPECT_EQ(StaticNode(0), InterfaceOf(*a));
    EXPECT_GE(b->GetSceneHandle(), 1);
    EXPECT_EQ(doorB->GetPortalIndex(), 1);
}

TEST_F(OcclusionRegistryBindingTest, AScenesPortalListLongerThanItsEntryDoesNotClaimTheNextScenesPortals)
{
    OcclusionPortal* doorA = MakePortal("DoorA");
    OcclusionPortal* extraA = MakePortal("ExtraA");
    OcclusionPortal* doorB = MakePortal("DoorB");
    // Scene A baked one portal (global 0), scene B one (global 1); A's list names two.
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({}, {0, 1}),
        {{0, 0, 0, 1, OcclusionAssetTestGUID(1)}, {0, 0, 1, 1, OcclusionAssetTestGUID(2)}});
    AddScene("B", MakeSettings(asset, OcclusionAssetTestGUID(2), {}, IDs({doorB})), true);
    AddScene("A", MakeSettings(asset, OcclusionAssetTestGUID(1), {}, IDs({doorA, extraA})), false);
    Rebuild();

    EXPECT_EQ(doorA->GetPortalIndex(), 0);
    EXPECT_EQ(doorB->GetPortalIndex(), 1);
    EXPECT_EQ(extraA->GetPortalIndex(), -1);
}

TEST_F(OcclusionRegistryBindingTest, ThePortalStateHasOneBitPerPortalWithEffectiveStatesAndOpenPadding)
{
    OcclusionPortal* closed = MakePortal("Closed");
    OcclusionPortal* hidden = MakePortal("Inactive and closed", false);
    OcclusionPortal* open = MakePortal("Open");
    closed->SetOpen(false);
    hidden->SetOpen(false);
    // 40 portals; the scene's three sit at global portals 3, 4 and 5 (user indices 1 + 3...).
    std::vector<uint32_t> portalUsers;
    for (uint32_t i = 0; i < 40; ++i)
        portalUsers.push_back(1 + i);
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({0}, portalUsers), {{0, 1, 3, 3, OcclusionAssetTestGUID(1)}});
    AddScene("Doors", MakeSettings(asset, OcclusionAssetTestGUID(1), {}, IDs({closed, hidden, open})), true);
    Rebuild();

    const auto* state = static_cast<const uint32_t*>(Registry().GetPortalState());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(closed->GetPortalIndex(), 3);
    EXPECT_EQ(hidden->GetPortalIndex(), 4);
    EXPECT_EQ(open->GetPortalIndex(), 5);
    EXPECT_EQ(state[0], ~(1u << 3));
    EXPECT_EQ(state[1], 0xFFFFFFFFu);

    // The bound portals push their changes into that state.
    open->SetOpen(false);
    EXPECT_FALSE(OcclusionAssetTestBit(state, 5));
    closed->SetOpen(true);
    EXPECT_TRUE(OcclusionAssetTestBit(state, 3));
    hidden->GetGameObjectPtr()->Activate();
    EXPECT_FALSE(OcclusionAssetTestBit(state, 4));
}

TEST_F(OcclusionRegistryBindingTest, RangesFromTheFileThatPassTheirTotalsBindNothingOfTheirScene)
{
    SceneTestRenderer* a = MakeRendererInScene("A");
    SceneTestRenderer* spill = MakeRendererInScene("Spill");
    OcclusionPortal* doorA = MakePortal("DoorA");
    OcclusionPortal* doorB = MakePortal("DoorB");
    // Two portals in the data. Scene A lists two portals from global portal 1, one past the data's
    // portals; its renderer list is longer than its entry and must not reach B's renderer.
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({0, 1}, {2, 3}),
        {{0, 1, 1, 1, OcclusionAssetTestGUID(1)}, {1, 1, 0, 1, OcclusionAssetTestGUID(2)}});
    AddScene("A", MakeSettings(asset, OcclusionAssetTestGUID(1), IDs({a, spill}), IDs({doorA, doorB})), true);
    LogCapture capture;
    Rebuild();
    EXPECT_EQ(capture.CountContaining("lie outside the 2 portals of the occlusion data"), 1u);
    EXPECT_EQ(doorA->GetPortalIndex(), -1);
    EXPECT_EQ(doorB->GetPortalIndex(), -1);
    EXPECT_EQ(Registry().GetPortalState(), nullptr);
    ASSERT_EQ(Registry().GetStaticNodeCount(), 2);
    EXPECT_EQ(StaticNode(0), InterfaceOf(*a));
    EXPECT_EQ(StaticNode(1), nullptr);
    EXPECT_GE(spill->GetSceneHandle(), 2);
}

TEST_F(OcclusionRegistryBindingTest, DestroyingTheActiveSettingsLeavesNoStaticSceneUntilSettingsReturn)
{
    SceneTestRenderer* renderer = MakeRendererInScene("Baked");
    OcclusionCullingData* asset = MakeAsset(OcclusionAssetTestBlob({0}, {}), {{0, 1, 0, 0, OcclusionAssetTestGUID(1)}});
    OcclusionCullingSettings* settings = MakeSettings(asset, OcclusionAssetTestGUID(1), IDs({renderer}), {});
    SceneRecord* scene = AddScene("Baked", settings, true);
    Rebuild();
    ASSERT_EQ(Registry().GetStaticNodeCount(), 1);

    UnloadScene(scene, settings);
    Registry().ApplyPendingChangesAndRebuild();
    EXPECT_EQ(Registry().GetStaticNodeCount(), 0);
    EXPECT_EQ(Registry().GetOcclusionData(), nullptr);

    // Settings loaded again (their ApplyLoadedState) bring the static scene back.
    OcclusionCullingSettings* again = MakeSettings(asset, OcclusionAssetTestGUID(1), IDs({renderer}), {});
    AddScene("Again", again, true);
    again->ApplyLoadedState(0);
    Registry().ApplyPendingChangesAndRebuild();
    EXPECT_EQ(Registry().GetStaticNodeCount(), 1);
    EXPECT_EQ(StaticNode(0), InterfaceOf(*renderer));
}

TEST_F(OcclusionRegistryBindingTest, APortalOutsideTheActiveListLosesItsIndexWhenNewDataNoLongerBindsIt)
{
    // Bound while its GameObject is inactive, the portal is in no active list that clearing the
    // data could walk.
    OcclusionPortal* hatch = MakePortal("Hatch", false);
    OcclusionCullingData* first = MakeAsset(OcclusionAssetTestBlob({}, {0}), {{0, 0, 0, 1, OcclusionAssetTestGUID(1)}});
    OcclusionCullingSettings* settings = MakeSettings(first, OcclusionAssetTestGUID(1), {}, IDs({hatch}));
    AddScene("Hatches", settings, true);
    Rebuild();
    ASSERT_EQ(hatch->GetPortalIndex(), 0);
    ASSERT_FALSE(hatch->IsInActiveList());

    // New data without an entry for the scene: the old index would name another portal's bit.
    OcclusionCullingData* second = MakeAsset(OcclusionAssetTestBlob({}, {0, 1}), {{0, 0, 0, 2, OcclusionAssetTestGUID(2)}});
    settings->SetOcclusionCullingDataID(second->GetInstanceID());
    Rebuild();
    EXPECT_EQ(hatch->GetPortalIndex(), -1);
    m_BackEnd.portalChanges.clear();
    hatch->SetOpen(false);
    EXPECT_TRUE(m_BackEnd.portalChanges.empty());
}
