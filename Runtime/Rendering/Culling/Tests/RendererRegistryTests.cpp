// The renderer registry with real renderer components: renderers on active GameObjects join the one
// registry as they are created, so every case reads handles from the renderers themselves and
// leaves the registry as it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// The plainest renderer kind: the shared component and nothing drawn.
class RegistryTestRenderer final : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(RegistryTestRenderer, Renderer)
public:
    RegistryTestRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(0, label, mode) {}
};
} // namespace

QUELT_IMPLEMENT_OBJECT_CLASS(RegistryTestRenderer, 1822008401, false)

namespace
{
// Counts the renderer's visibility events (0 became visible, 1 became invisible), which the
// renderer fires beside "OnBecameVisible" and "OnBecameInvisible".
struct RegistryVisibilityEvents
{
    int32_t visible = 0;
    int32_t invisible = 0;

    // The renderer calls back through a plain function pointer, so the counter arrives as userData
    // and is cast back to the type that was registered. Codes other than 0 and 1 are ignored.
    static void Hear(void* userData, Object*, int32_t eventCode)
    {
        auto* events = static_cast<RegistryVisibilityEvents*>(userData);
        if (eventCode == 0)
            ++events->visible;
        else if (eventCode == 1)
            ++events->invisible;
    }
};

class RendererRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // MakeRenderer names its components by string, so the test class has to be registered
        // before the first GameObject is created.
        EnsureAllClassesRegistered();
        ASSERT_TRUE(HasRendererRegistry());
        // Renderers outside this test may already hold nodes, so the tests compare against counts
        // taken at run time and TearDown checks the return to this one, not to zero.
        m_StartCount = GetRendererRegistry().GetNodeCount();
    }
    void TearDown() override
    {
        RendererRegistry& registry = GetRendererRegistry();
        // A test body that ends inside a busy window would leave the registry queueing changes.
        // The loop asks IsBusy() again after each call, so it ends the busy state however many
        // calls that takes. Only then can the queue be applied and the GameObjects below be
        // destroyed with their nodes removed at once.
        while (registry.IsBusy())
            registry.SetBusy(false);
        registry.ApplyPendingChanges();
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        SetOcclusionCullingInterface(nullptr);
        registry.InvalidateOcclusionData();
        registry.ApplyPendingChangesAndRebuild();
        EXPECT_EQ(registry.GetNodeCount(), m_StartCount);
    }

    // The GameObject is remembered so that TearDown destroys it. A test that destroys it itself
    // must take it off m_GameObjects first, and pop_back() does that only while it is still the
    // newest entry.
    Renderer& MakeRenderer(const char* name)
    {
        GameObject& gameObject = CreateGameObject(name, {"Transform", "RegistryTestRenderer"});
        m_GameObjects.push_back(&gameObject);
        auto* renderer = static_cast<Renderer*>(FindComponentOfType(gameObject, *Renderer::GetClassTypeRecord()));
        EXPECT_NE(renderer, nullptr);
        return *renderer;
    }

    // Nodes store the RendererInterface base, so the tests compare addresses of that type. A test
    // that destroys the renderer must take this address beforehand, because the conversion needs a
    // live object.
    static RendererInterface* InterfaceOf(Renderer& renderer) { return &static_cast<RendererInterface&>(renderer); }
    static const CullingNode& NodeOf(const Renderer& renderer)
    {
        // The scene handle is the index into the node array, so this works only while the renderer
        // is in the scene: -1 cast to size_t would index far outside it. The handle is read anew
        // on each call because a removal can give the renderer another one.
        return GetRendererRegistry().GetNodes()[size_t(renderer.GetSceneHandle())];
    }

    int32_t m_StartCount = 0;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(RendererRegistryTest, AnActiveRendererHoldsOneNewNodeAtItsHandle)
{
    Renderer& renderer = MakeRenderer("Joined");
    ASSERT_TRUE(renderer.IsInScene());
    const CullingNode& node = NodeOf(renderer);
    EXPECT_EQ(node.m_Renderer, InterfaceOf(renderer));
    EXPECT_EQ(node.m_OcclusionObjectIndex, -1);
    EXPECT_EQ(node.m_LodDataIndex, 0);
    EXPECT_EQ(node.m_AllowOcclusionWhenDynamic, 1);
    EXPECT_FALSE(node.IsPendingRemoval());
    // No flag is set on a node that has just joined: it counts as seen neither in this frame nor
    // in the last, so the first view that sees it can send the visible event.
    EXPECT_EQ(GetRendererRegistry().GetVisibility()[size_t(renderer.GetSceneHandle())], 0);
    // Nodes, bounds and visibility are parallel arrays indexed by the same handle, so they have to
    // grow and shrink together.
    EXPECT_EQ(GetRendererRegistry().GetBounds().size(), GetRendererRegistry().GetNodes().size());
}

TEST_F(RendererRegistryTest, TheBoundsGrowByDoublingAsRenderersJoinOneByOne)
{
    // Every joining renderer adds one bounds entry: grown to exactly the new count, the whole
    // array moved on each of them.
    std::vector<size_t> capacities;
    for (int i = 0; i < 64; ++i)
    {
        MakeRenderer("Joined");
        const size_t capacity = GetRendererRegistry().GetBounds().capacity();
        if (capacities.empty() || capacities.back() != capacity)
            capacities.push_back(capacity);
    }
    // Doubling from an empty array passes through 1, 2, 4, 8, 16, 32 and 64, which is seven
    // capacities for 64 renderers. Growing to the exact count would record 64 of them.
    EXPECT_LE(capacities.size(), 8u);
    EXPECT_EQ(GetRendererRegistry().GetBounds().size(), GetRendererRegistry().GetNodes().size());
}

TEST_F(RendererRegistryTest, ANodeRemovedTwiceWhileBusyIsQueuedOnceAndStaysUntilApplied)
{
    RendererRegistry& registry = GetRendererRegistry();
    Renderer& renderer = MakeRenderer("Leaving");
    const int32_t handle = renderer.GetSceneHandle();
    const int32_t count = registry.GetNodeCount();

    registry.SetBusy(true);
    // While the registry is busy, a removal only marks the node and queues it. The node stays in
    // place, so both calls still find the renderer and return it, but the second must not add
    // another queue entry: applying two would remove one node too many.
    EXPECT_EQ(registry.RemoveRenderer(handle), InterfaceOf(renderer));
    EXPECT_EQ(registry.RemoveRenderer(handle), InterfaceOf(renderer));
    EXPECT_EQ(registry.GetNodeCount(), count);
    EXPECT_EQ(registry.GetPendingRemovalCount(), 1);
    EXPECT_TRUE(registry.GetNodes()[size_t(handle)].IsPendingRemoval());
    // The raw bit is checked beside the accessor, so moving the flag to another place in m_Packed
    // fails here even if IsPendingRemoval() moves with it.
    EXPECT_NE(registry.GetNodes()[size_t(handle)].m_Packed & (1u << 29), 0u);
    registry.SetBusy(false);

    registry.ApplyPendingChanges();
    EXPECT_EQ(registry.GetNodeCount(), count - 1);
    EXPECT_EQ(registry.GetPendingRemovalCount(), 0);
    for (const CullingNode& node : registry.GetNodes())
        EXPECT_NE(node.m_Renderer, InterfaceOf(renderer));
    // The node was removed through the registry and not by the renderer leaving the scene, so the
    // handle is cleared by hand. Otherwise TearDown would destroy a renderer whose old index may
    // by then belong to another node.
    renderer.SetSceneHandle(-1);
}

TEST_F(RendererRegistryTest, ARendererThatLeavesAndComesBackInOneBusyWindowEndsWithOneNode)
{
    RendererRegistry& registry = GetRendererRegistry();
    Renderer& renderer = MakeRenderer("Flicker");
    Renderer& other = MakeRenderer("Steady");
    const int32_t count = registry.GetNodeCount();

    registry.SetBusy(true);
    renderer.SetEnabled(false);
    renderer.SetEnabled(true);
    EXPECT_EQ(registry.GetNodeCount(), count) << "both changes wait for the busy window to close";
    registry.SetBusy(false);
    registry.ApplyPendingChanges();

    EXPECT_EQ(registry.GetNodeCount(), count);
    int32_t nodesOfRenderer = 0;
    for (const CullingNode& node : registry.GetNodes())
        nodesOfRenderer += node.m_Renderer == InterfaceOf(renderer) ? 1 : 0;
    // The total alone could hide an error, such as two nodes for this renderer and none for
    // another, so its nodes are counted by address.
    EXPECT_EQ(nodesOfRenderer, 1);
    ASSERT_TRUE(renderer.IsInScene());
    EXPECT_EQ(NodeOf(renderer).m_Renderer, InterfaceOf(renderer));
    EXPECT_FALSE(NodeOf(renderer).IsPendingRemoval());
    // Applying the queue may move nodes, so the renderer that did nothing must still find itself
    // at its own handle.
    EXPECT_EQ(NodeOf(other).m_Renderer, InterfaceOf(other));
}

TEST_F(RendererRegistryTest, RemovingMovesTheLastNodeIntoTheSlotAndRewritesItsHandle)
{
    RendererRegistry& registry = GetRendererRegistry();
    Renderer& first = MakeRenderer("First");
    Renderer& middle = MakeRenderer("Middle");
    Renderer& last = MakeRenderer("Last");
    const int32_t slot = first.GetSceneHandle();
    // Removal fills the freed slot with the last node, so the test needs "Last" at the very end.
    // With handles 0, 1 and 2, removing 0 moves node 2 into slot 0 and leaves "Middle" at 1, now
    // the last node, which the second half relies on.
    ASSERT_EQ(last.GetSceneHandle(), registry.GetNodeCount() - 1);
    // Distinct visibility and bounds values are put on the last node so that the checks below can
    // tell whether all the parallel arrays moved along with it.
    registry.GetVisibility()[size_t(last.GetSceneHandle())] = kVisibleLastFrame;
    registry.GetBounds()[size_t(last.GetSceneHandle())] = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));

    EXPECT_EQ(registry.RemoveRenderer(slot), InterfaceOf(first));
    first.SetSceneHandle(-1);
    EXPECT_EQ(last.GetSceneHandle(), slot);
    EXPECT_EQ(registry.GetNodes()[size_t(slot)].m_Renderer, InterfaceOf(last));
    EXPECT_EQ(registry.GetVisibility()[size_t(slot)], kVisibleLastFrame);
    EXPECT_EQ(registry.GetBounds()[size_t(slot)].m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(NodeOf(middle).m_Renderer, InterfaceOf(middle));

    // The last node itself just goes; nothing else moves.
    const int32_t count = registry.GetNodeCount();
    ASSERT_EQ(middle.GetSceneHandle(), count - 1);
    EXPECT_EQ(registry.RemoveRenderer(middle.GetSceneHandle()), InterfaceOf(middle));
    middle.SetSceneHandle(-1);
    EXPECT_EQ(registry.GetNodeCount(), count - 1);
    EXPECT_EQ(last.GetSceneHandle(), slot);
}

TEST_F(RendererRegistryTest, AnOutOfRangeHandleIsReportedAndChangesNothing)
{
    RendererRegistry& registry = GetRendererRegistry();
    const int32_t count = registry.GetNodeCount();
    // The cases are a negative handle, the first index past the end and one well beyond it. The
    // value equal to count is the one an off-by-one range check would let through.
    for (const int32_t handle : {-1, count, count + 5})
    {
        SCOPED_TRACE(handle);
        LogCapture capture;
        EXPECT_EQ(registry.RemoveRenderer(handle), nullptr);
        EXPECT_TRUE(capture.Contains("Invalid SceneHandle"));
        EXPECT_EQ(registry.GetNodeCount(), count);
    }
}

TEST_F(RendererRegistryTest, TwoViewsSendOneBecameVisibleAndANodeNoViewSeesBecomesInvisibleAtTheFrameEnd)
{
    RendererRegistry& registry = GetRendererRegistry();
    Renderer& renderer = MakeRenderer("Seen");
    RegistryVisibilityEvents events;
    renderer.AddEventCallback(&RegistryVisibilityEvents::Hear, &events);
    const size_t handle = size_t(renderer.GetSceneHandle());

    // A culling output holds indices within its own node list, not scene handles. Static nodes
    // come first in the registry, so a dynamic index is the handle less the static count: handle
    // 12 with 10 static nodes gives 2.
    int32_t visibleIndex = int32_t(handle) - registry.GetStaticNodeCount();
    CullingOutput view;
    view.m_Visible[kSceneNodeListDynamic] = IndexList{&visibleIndex, 1, 1};
    // Scene culling hands each view's output to the registry through the culling-output list.
    GetCallbackRegistry().cullingOutput.Invoke(view, nullptr);
    // The second call stands for another view in the same frame. The first one left
    // kBecameVisibleSent on the node, which keeps the event from being sent twice.
    GetCallbackRegistry().cullingOutput.Invoke(view, nullptr);
    EXPECT_EQ(events.visible, 1);
    EXPECT_EQ(registry.GetVisibility()[handle], kVisibleThisFrame | kBecameVisibleSent);
    EXPECT_TRUE(renderer.IsVisibleInScene());

    registry.UpdateEndOfFrameVisibility();
    EXPECT_EQ(events.invisible, 0);
    // The frame end turns "seen this frame" into "seen last frame" and drops the sent flag. That
    // remaining flag is what stops a second visible event in the next frame, and a frame end that
    // finds it without a new sighting sends the invisible event and clears it to 0.
    EXPECT_EQ(registry.GetVisibility()[handle], kVisibleLastFrame);

    // Seen again in the next frame: no second BecameVisible.
    registry.UpdateVisibilityAfterCulling(view);
    EXPECT_EQ(events.visible, 1);
    registry.UpdateEndOfFrameVisibility();

    // A frame in which no view sees it.
    registry.UpdateEndOfFrameVisibility();
    EXPECT_EQ(events.invisible, 1);
    EXPECT_EQ(registry.GetVisibility()[handle], 0);
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // The counter lives on this test's stack while the renderer lives until TearDown, so the
    // callback must be removed before the function returns.
    renderer.RemoveEventCallback(&RegistryVisibilityEvents::Hear, &events);
}

// A visibility callback that disables another renderer queues that renderer's removal: its node,
// still in place, is skipped by the rest of the walk, so the renderer that left hears nothing and
// does not stay marked visible outside the scene.
TEST_F(RendererRegistryTest, OnlyRenderersCarryingTheStampKeepTheirMatrixAsThePreviousFrames)
{
    Renderer& stamped = MakeRenderer("Stamped");
    Renderer& other = MakeRenderer("Other");
    Matrix4x4f moved = Matrix4x4f::identity;
    moved.SetTranslate(Vector3f(3, 0, 0));
    for (Renderer* renderer : {&stamped, &other})
    {
        RendererData& data = renderer->GetRendererData();
        data.m_PreviousWorldMatrix = Matrix4x4f::identity;
        data.m_WorldMatrix = moved;
    }
    stamped.SetTransformStamp(41);
    other.SetTransformStamp(40);

    // Only the renderer whose stamp equals 41 has its world matrix copied into the previous one,
    // giving (3, 0, 0). The one stamped 40 keeps the identity set above, so its position stays at
    // the origin.
    GetRendererRegistry().KeepPreviousFrameTransforms(41);
    EXPECT_EQ(stamped.GetRendererData().m_PreviousWorldMatrix.GetPosition(), Vector3f(3, 0, 0));
    EXPECT_EQ(other.GetRendererData().m_PreviousWorldMatrix.GetPosition(), Vector3f(0, 0, 0));
}
} // namespace

namespace
{
// A visibility handler of one renderer that takes another out of the scene, as a script's
// "OnBecameVisible" or "OnBecameInvisible" may: by disabling it or destroying its GameObject.
struct RegistryVisibilityHandlerAction
{
    int32_t eventCode = 0;
    Renderer* target = nullptr;
    bool destroy = false;

    static void Hear(void* userData, Object*, int32_t eventCode)
    {
        auto* action = static_cast<RegistryVisibilityHandlerAction*>(userData);
        if (eventCode != action->eventCode || action->target == nullptr)
            return;
        Renderer* target = action->target;
        // The target is cleared before acting, so a later event with the same code cannot reach a
        // renderer that has already gone. A null target also tells the test that the handler ran.
        action->target = nullptr;
        if (action->destroy)
            DestroyGameObject(*target->GetGameObjectPtr());
        else
            target->SetEnabled(false);
    }
};
} // namespace

TEST_F(RendererRegistryTest, ARendererTakenOutByAnotherOnesVisibilityHandlerHearsNothingMoreFromItsNode)
{
    RendererRegistry& registry = GetRendererRegistry();
    for (const int32_t eventCode : {0, 1})
    {
        SCOPED_TRACE(eventCode == 0 ? "became visible" : "became invisible");
        Renderer& first = MakeRenderer("Handler");
        Renderer& second = MakeRenderer("Disabled");
        // The handler's node must be visited before the target's, or the target would already have
        // had its turn when it is taken out.
        ASSERT_LT(first.GetSceneHandle(), second.GetSceneHandle());
        RegistryVisibilityEvents heard;
        second.AddEventCallback(&RegistryVisibilityEvents::Hear, &heard);
        RegistryVisibilityHandlerAction action{eventCode, &second, false};
        first.AddEventCallback(&RegistryVisibilityHandlerAction::Hear, &action);

        int32_t visible[2] = {first.GetSceneHandle() - registry.GetStaticNodeCount(),
            second.GetSceneHandle() - registry.GetStaticNodeCount()};
        CullingOutput view;
        view.m_Visible[kSceneNodeListDynamic] = IndexList{visible, 2, 2};
        registry.UpdateVisibilityAfterCulling(view);
        registry.UpdateEndOfFrameVisibility();
        // With code 0 the handler acts during the culling update. With code 1 it acts here: the
        // first frame end only ages the sighting, and the second finds both renderers unseen and
        // sends the handler its invisible event.
        registry.UpdateEndOfFrameVisibility();

        ASSERT_FALSE(second.IsInScene());
        EXPECT_FALSE(second.IsVisibleInScene());
        // Disabled before its node's turn: never seen. Disabled while visible: told once, by
        // leaving the scene.
        EXPECT_EQ(heard.visible, eventCode == 0 ? 0 : 1);
        EXPECT_EQ(heard.invisible, eventCode == 0 ? 0 : 1);
        first.RemoveEventCallback(&RegistryVisibilityHandlerAction::Hear, &action);
        second.RemoveEventCallback(&RegistryVisibilityEvents::Hear, &heard);
        // This takes the handler's node out as well, so the next round starts without nodes left
        // over from this one.
        first.SetEnabled(false);
    }
}

TEST_F(RendererRegistryTest, ARendererDestroyedByAnotherOnesVisibilityHandlerIsNotCalledThroughItsNode)
{
    RendererRegistry& registry = GetRendererRegistry();
    for (const int32_t eventCode : {0, 1})
    {
        SCOPED_TRACE(eventCode == 0 ? "became visible" : "became invisible");
        Renderer& first = MakeRenderer("Handler");
        Renderer& second = MakeRenderer("Destroyed");
        // The handler destroys the GameObject; the fixture must not destroy it again.
        m_GameObjects.pop_back();
        ASSERT_LT(first.GetSceneHandle(), second.GetSceneHandle());
        // The address is kept from before the destruction and is afterwards only compared, never
        // followed.
        const RendererInterface* gone = InterfaceOf(second);
        RegistryVisibilityHandlerAction action{eventCode, &second, true};
        first.AddEventCallback(&RegistryVisibilityHandlerAction::Hear, &action);
        const int32_t count = registry.GetNodeCount();

        int32_t visible[2] = {first.GetSceneHandle() - registry.GetStaticNodeCount(),
            second.GetSceneHandle() - registry.GetStaticNodeCount()};
        CullingOutput view;
        view.m_Visible[kSceneNodeListDynamic] = IndexList{visible, 2, 2};
        registry.UpdateVisibilityAfterCulling(view);
        registry.UpdateEndOfFrameVisibility();
        registry.UpdateEndOfFrameVisibility();

        EXPECT_EQ(action.target, nullptr) << "the handler ran";
        // Nothing here calls ApplyPendingChanges(), so the removal made by the handler must be
        // complete by the time the update calls return.
        EXPECT_EQ(registry.GetNodeCount(), count - 1);
        for (const CullingNode& node : registry.GetNodes())
            EXPECT_NE(node.m_Renderer, gone);
        first.RemoveEventCallback(&RegistryVisibilityHandlerAction::Hear, &action);
        first.SetEnabled(false);
    }
}

TEST_F(RendererRegistryTest, ARendererDestroyedWhileBusyIsLeftAloneByThePreviousFrameUpkeep)
{
    RendererRegistry& registry = GetRendererRegistry();
    Renderer& kept = MakeRenderer("Kept");
    Renderer& destroyed = MakeRenderer("DestroyedWhileBusy");
    m_GameObjects.pop_back();
    const RendererInterface* gone = InterfaceOf(destroyed);
    const int32_t handle = destroyed.GetSceneHandle();
    kept.SetTransformStamp(12);
    // The destroyed renderer gets the matching stamp too, so a differing stamp cannot be the
    // reason it is passed over.
    destroyed.SetTransformStamp(12);

    registry.SetBusy(true);
    DestroyGameObject(*destroyed.GetGameObjectPtr());
    registry.SetBusy(false);
    // Closing the busy window does not apply the queue. The node still holds the address of a
    // destroyed renderer, and the pending flag is the only sign of it, so the upkeep below must
    // test that flag before it follows the pointer.
    ASSERT_EQ(registry.GetNodes()[size_t(handle)].m_Renderer, gone);
    ASSERT_TRUE(registry.GetNodes()[size_t(handle)].IsPendingRemoval());

    Matrix4x4f moved = Matrix4x4f::identity;
    moved.SetTranslate(Vector3f(0, 2, 0));
    kept.GetRendererData().m_WorldMatrix = moved;
    registry.KeepPreviousFrameTransforms(12);
    EXPECT_EQ(kept.GetRendererData().m_PreviousWorldMatrix.GetPosition(), Vector3f(0, 2, 0));
    registry.ApplyPendingChanges();
    for (const CullingNode& node : registry.GetNodes())
        EXPECT_NE(node.m_Renderer, gone);
}

TEST_F(RendererRegistryTest, ARemovalAfterTheBusyWindowThatMovesAQueuedNodeKeepsItQueued)
{
    RendererRegistry& registry = GetRendererRegistry();
    for (const bool destroyQueued : {false, true})
    {
        SCOPED_TRACE(destroyQueued ? "queued renderer destroyed" : "queued renderer disabled");
        const int32_t count = registry.GetNodeCount();
        Renderer& leaving = MakeRenderer("LeavesAfterTheWindow");
        Renderer& queued = MakeRenderer("LeavesInTheWindow");
        const RendererInterface* queuedInterface = InterfaceOf(queued);
        const RendererInterface* leavingInterface = InterfaceOf(leaving);
        // The queued node has to be the last one, since that is the node a removal moves. If
        // "leaving" is at 10 and "queued" at 11, the queue refers to 11 until the immediate
        // removal moves that node to 10. Applying the queue must then remove 10, as 11 is past the
        // end.
        ASSERT_EQ(queued.GetSceneHandle(), registry.GetNodeCount() - 1);

        registry.SetBusy(true);
        if (destroyQueued)
        {
            m_GameObjects.pop_back();
            DestroyGameObject(*queued.GetGameObjectPtr());
        }
        else
            queued.SetEnabled(false);
        registry.SetBusy(false);
        // Removed at once: the queued node, the last one, moves into the freed slot.
        leaving.SetEnabled(false);
        if (!destroyQueued)
        {
            // Moving a node normally writes the new handle into its renderer. For a node awaiting
            // removal that would put a disabled renderer back in the scene, and in the destroyed
            // case there is no renderer left to write to.
            EXPECT_FALSE(queued.IsInScene()) << "a renderer that left is not handed its old node again";
        }

        registry.ApplyPendingChanges();
        EXPECT_EQ(registry.GetNodeCount(), count);
        EXPECT_EQ(registry.GetPendingRemovalCount(), 0);
        for (const CullingNode& node : registry.GetNodes())
        {
            EXPECT_NE(node.m_Renderer, queuedInterface);
            EXPECT_NE(node.m_Renderer, leavingInterface);
            // A flag left on a surviving node would mean that the queue had lost track of the node
            // it marked.
            EXPECT_FALSE(node.IsPendingRemoval());
        }
    }
}
