// The render manager's own state: the current camera record, the projectors by render queue,
// its listeners and halo list across shutdown, and the camera callback's seam.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Rendering/Core/IntermediateRenderer.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Rendering/Camera/RenderCameraCallback.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Gives each test a render manager of its own, made in SetUp and taken down in TearDown, so that
// cameras, projectors, listeners and halos do not pass from one test to the next. Manager() looks
// the manager up on each call and dereferences it unchecked, so it may not be used between a
// test's own Shutdown and the next CreateRenderManager.
class RenderManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_ManagerScope.Begin();
        ASSERT_NE(GetRenderManager(), nullptr);
    }
    void TearDown() override { m_ManagerScope.End(); }

    RenderManager& Manager() { return *GetRenderManager(); }

    RenderManagerTestScope m_ManagerScope;
};

// Projectors are only ever compared by address here.
Projector* RenderManagerTestProjector(uintptr_t number)
{
    // Multiplying by 16 gives distinct, aligned, non-null addresses: 1 becomes 0x10 and 9 becomes
    // 0x90. There is no object behind them, so they must not be dereferenced.
    return reinterpret_cast<Projector*>(number * 16);
}

// Lists the projectors in the order the manager's map yields them. The queue is the key of an
// entry and is left out here.
std::vector<Projector*> ProjectorsInOrder(const RenderManager& manager)
{
    std::vector<Projector*> order;
    for (const auto& entry : manager.GetProjectors())
        order.push_back(entry.second);
    return order;
}
} // namespace

TEST_F(RenderManagerTest, ProjectorsRunInAscendingQueueAndInInsertionOrderWithinAQueue)
{
    Projector* a = RenderManagerTestProjector(1);
    Projector* b = RenderManagerTestProjector(2);
    Projector* c = RenderManagerTestProjector(3);
    Projector* d = RenderManagerTestProjector(4);
    Manager().AddProjector(a, 2501);
    Manager().AddProjector(b, 2000);
    Manager().AddProjector(c, 2501);
    Manager().AddProjector(d, 2000);
    // Queue 2000 comes before 2501 although a was added first. Within each queue the order of
    // adding holds, so b precedes d and a precedes c.
    EXPECT_EQ(ProjectorsInOrder(Manager()), (std::vector<Projector*> {b, d, a, c}));

    // Taking one out leaves the others in their order; a projector not in the map changes nothing.
    Manager().RemoveProjector(d);
    Manager().RemoveProjector(RenderManagerTestProjector(9));
    EXPECT_EQ(ProjectorsInOrder(Manager()), (std::vector<Projector*> {b, a, c}));
    // Re-filed under another queue, it goes behind the projectors already there.
    Manager().RemoveProjector(b);
    Manager().AddProjector(b, 2501);
    // b was first while it was filed under 2000. Under 2501 it is the newest entry and so comes
    // last.
    EXPECT_EQ(ProjectorsInOrder(Manager()), (std::vector<Projector*> {a, c, b}));
}

TEST(ProjectorRenderQueue, NoMaterialAndTheGeometryQueueFileUnder2501)
{
    struct Case
    {
        bool hasMaterial;
        int32_t materialQueue;
        int32_t expected;
    };
    // Without a material the queue passed in is ignored, so 3000 gives 2501. With one, exactly
    // 2000 is moved to 2501, while its neighbours 1999 and 2001 stay as they are.
    const Case cases[] = {
        {false, 3000, 2501},
        {true, 2000, 2501},
        {true, 1999, 1999},
        {true, 2001, 2001},
        {true, 2501, 2501},
        {true, 3000, 3000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.materialQueue);
        EXPECT_EQ(GetProjectorRenderQueue(c.hasMaterial, c.materialQueue), c.expected);
    }
    // The overload that takes a material must treat null as having no material and not read a
    // queue from it.
    EXPECT_EQ(GetProjectorRenderQueue(static_cast<const Material*>(nullptr)), 2501);
}

TEST_F(RenderManagerTest, TheCurrentCameraIsAnInstanceIDResolvedWhenAsked)
{
    EXPECT_EQ(Manager().GetCurrentCamera(), nullptr);
    EXPECT_EQ(Manager().GetCurrentCameraID(), 0);

    // A texture object serves as the camera here: the record takes any Object and works with its
    // instance ID.
    Object* camera = CreateObjectOfType(Texture2D::GetClassTypeRecord());
    ASSERT_NE(camera, nullptr);
    const int32_t id = camera->GetInstanceID();
    // An address with no object behind it. The manager has to store and return the pointer without
    // reading through it.
    const CullingContext* context = reinterpret_cast<const CullingContext*>(uintptr_t(0x40));
    Manager().SetCurrentCamera(camera, context);
    EXPECT_EQ(Manager().GetCurrentCameraID(), id);
    EXPECT_EQ(Manager().GetCurrentCamera(), camera);
    EXPECT_EQ(Manager().GetCurrentCullingContext(), context);

    // Only the camera changes; the context of the render stays.
    Manager().SetCurrentCameraOnly(nullptr);
    EXPECT_EQ(Manager().GetCurrentCameraID(), 0);
    EXPECT_EQ(Manager().GetCurrentCullingContext(), context);
    Manager().SetCurrentCamera(nullptr, nullptr);
    EXPECT_EQ(Manager().GetCurrentCullingContext(), nullptr);

    // A camera destroyed while current resolves to nothing, not to freed memory.
    Manager().SetCurrentCameraOnly(camera);
    DestroyObjectInstance(camera);
    // The stored ID is not reset by the destruction. It is the lookup that fails, so a non-zero
    // current ID does not promise that there is a camera.
    EXPECT_EQ(Manager().GetCurrentCameraID(), id);
    EXPECT_EQ(Manager().GetCurrentCamera(), nullptr);
}

TEST_F(RenderManagerTest, ShutdownUnlinksTheListenersAndDestroysTheHaloList)
{
    ASSERT_NE(GetHaloList(), nullptr);
    EXPECT_TRUE(GetHaloList()->GetEntries().empty());
    // Creating again keeps what exists.
    RenderManager* manager = GetRenderManager();
    HaloList* halos = GetHaloList();
    CreateRenderManager();
    EXPECT_EQ(GetRenderManager(), manager);
    EXPECT_EQ(GetHaloList(), halos);

    RenderManagerListener first, second, third;
    Manager().AddListener(first);
    Manager().AddListener(second);
    Manager().AddListener(third);
    Manager().AddProjector(RenderManagerTestProjector(1), 2000);
    // A null camera must be accepted without a crash, and the shutdown below must cope with what
    // this call leaves behind.
    Manager().AddCamera(nullptr);
    {
        // A listener that goes away first leaves the list whole.
        RenderManagerListener passing;
        Manager().AddListener(passing);
    }
    // The list is a ring closed by the manager's own node: its next is the first listener, its
    // previous the last, and the last listener points back to it.
    EXPECT_EQ(Manager().GetListenerList().m_Next, &first);
    EXPECT_EQ(first.m_Next, &second);
    EXPECT_EQ(third.m_Next, &Manager().GetListenerList());
    EXPECT_EQ(Manager().GetListenerList().m_Previous, &third);

    RenderManager::Shutdown();
    EXPECT_EQ(GetRenderManager(), nullptr);
    EXPECT_EQ(GetHaloList(), nullptr);
    // The listeners outlive the manager, so their links must be cleared; otherwise their own
    // destructors would write into the destroyed ring.
    for (RenderManagerListener* listener : {&first, &second, &third})
    {
        EXPECT_FALSE(listener->IsLinked());
        EXPECT_EQ(listener->m_Previous, nullptr);
    }
    // A second shutdown finds nothing to do.
    RenderManager::Shutdown();
    CreateRenderManager();
}

namespace
{
// Counts destructor runs, so a test can tell that a renderer was really deleted and not just taken
// out of a list.
int32_t s_SceneLoadTestRenderersDeleted = 0;

class SceneLoadTestIntermediateRenderer final : public IntermediateRenderer
{
public:
    ~SceneLoadTestIntermediateRenderer() override { ++s_SceneLoadTestRenderersDeleted; }
    // Adds no render node, so the renderer can sit in a queue without drawing anything.
    uint32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeFlattenContext&) override { return kNoRenderNode; }
};

// Queues one renderer under the given ID, where 0 means no camera. The scene takes over the new
// object, and no test deletes it directly. A failed ASSERT returns from this helper alone, not
// from the calling test.
void QueueSceneLoadTestRenderer(int32_t cameraInstanceID)
{
    auto* renderer = new SceneLoadTestIntermediateRenderer();
    ASSERT_TRUE(IntermediateRenderer::AddToScene(*renderer, &cameraInstanceID));
}

// Draws without a camera lie in the registry's own list and those of a camera in the map, so ID 0
// needs a separate lookup. A camera without a list counts as 0.
size_t QueuedSceneLoadTestRenderers(int32_t cameraInstanceID)
{
    if (cameraInstanceID == 0)
        return GetRendererRegistry().GetIntermediateRenderers().GetCount();
    const IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(cameraInstanceID);
    return list != nullptr ? list->GetCount() : 0;
}
} // namespace

TEST_F(RenderManagerTest, TheEndOfASceneActivationDropsTheQueuedIntermediateRenderers)
{
    CallbackArray<>& activationEnd = GetCallbackRegistry().afterSceneActivation;
    s_SceneLoadTestRenderersDeleted = 0;
    QueueSceneLoadTestRenderer(0);
    // No camera with this ID is created; the map files draws by number and does not need the
    // object.
    QueueSceneLoadTestRenderer(1234);
    activationEnd.Invoke();
    EXPECT_EQ(QueuedSceneLoadTestRenderers(0), 0u);
    EXPECT_EQ(QueuedSceneLoadTestRenderers(1234), 0u);
    EXPECT_EQ(s_SceneLoadTestRenderersDeleted, 2);

    // Creating again does not listen twice.
    const int listeners = activationEnd.GetCount();
    CreateRenderManager();
    EXPECT_EQ(activationEnd.GetCount(), listeners);

    // Without a render manager a scene activation leaves the frame's draws to the frame's end.
    RenderManager::Shutdown();
    // Shutting down removes exactly the manager's own listener.
    EXPECT_EQ(activationEnd.GetCount(), listeners - 1);
    QueueSceneLoadTestRenderer(0);
    activationEnd.Invoke();
    EXPECT_EQ(QueuedSceneLoadTestRenderers(0), 1u);
    // The activation no longer clears this draw, so the test does it, which brings the deletions
    // from 2 to 3.
    GetRendererRegistry().ClearIntermediateRenderers();
    EXPECT_EQ(s_SceneLoadTestRenderersDeleted, 3);
    RenderManager::Shutdown();
    // A second shutdown must not take away somebody else's listener.
    EXPECT_EQ(activationEnd.GetCount(), listeners - 1);
    CreateRenderManager();
}

TEST_F(RenderManagerTest, TheBatchModeStepDropsTheDrawsQueuedForCamerasAndTheFrameEndTheOthers)
{
    s_SceneLoadTestRenderersDeleted = 0;
    QueueSceneLoadTestRenderer(0);
    QueueSceneLoadTestRenderer(4321);
    // This step clears the cameras' lists only. The draw without a camera stays until the frame
    // ends, so the deletions go to 1 here and to 2 there.
    GetFrameRenderingServices().ClearIntermediateRenderers();
    EXPECT_EQ(QueuedSceneLoadTestRenderers(4321), 0u);
    EXPECT_EQ(QueuedSceneLoadTestRenderers(0), 1u);
    EXPECT_EQ(s_SceneLoadTestRenderersDeleted, 1);
    GetFrameRenderingServices().EndRendererRegistryFrame();
    EXPECT_EQ(QueuedSceneLoadTestRenderers(0), 0u);
    EXPECT_EQ(s_SceneLoadTestRenderersDeleted, 2);

    // Without a render manager the step leaves the camera's draws alone.
    RenderManager::Shutdown();
    QueueSceneLoadTestRenderer(4321);
    GetFrameRenderingServices().ClearIntermediateRenderers();
    EXPECT_EQ(QueuedSceneLoadTestRenderers(4321), 1u);
    // With no manager to do it, the camera's draw is cleared by hand so that it does not stay in
    // the shared map.
    GetIntermediateRendererCameraMap().Clear(4321, 0);
    EXPECT_EQ(s_SceneLoadTestRenderersDeleted, 3);
    CreateRenderManager();
}

TEST_F(RenderManagerTest, TheManagersCleanUpDropsEveryQueuedIntermediateRenderer)
{
    s_SceneLoadTestRenderersDeleted = 0;
    QueueSceneLoadTestRenderer(0);
    QueueSceneLoadTestRenderer(2468);
    // Shutdown has to empty both places, the registry's list and the camera map, hence one draw in
    // each.
    RenderManager::Shutdown();
    EXPECT_EQ(QueuedSceneLoadTestRenderers(0), 0u);
    EXPECT_EQ(QueuedSceneLoadTestRenderers(2468), 0u);
    EXPECT_EQ(s_SceneLoadTestRenderersDeleted, 2);
    CreateRenderManager();
}

TEST(HaloList, HandlesCountOnFromTheLastEntry)
{
    HaloList list;
    EXPECT_EQ(list.Add(HaloEntry()), 1);
    EXPECT_EQ(list.Add(HaloEntry()), 2);
    EXPECT_EQ(list.Add(HaloEntry()), 3);
    EXPECT_TRUE(list.Remove(3));
    // A new handle is the last entry's plus one. With 3 removed the last is 2, so 3 is given out
    // again.
    EXPECT_EQ(list.Add(HaloEntry()), 3);
    EXPECT_TRUE(list.Remove(1));
    // Removing 1 from the front leaves 3 as the last entry, so the next handle is 4 and the free 1
    // is not reused.
    EXPECT_EQ(list.Add(HaloEntry()), 4);
    EXPECT_FALSE(list.Remove(1));
    ASSERT_EQ(list.GetEntries().size(), 3u);
    EXPECT_EQ(list.GetEntries()[0].handle, 2);
    EXPECT_TRUE(list.Remove(2) && list.Remove(3) && list.Remove(4));
    EXPECT_EQ(list.Add(HaloEntry()), 1) << "an emptied list starts again at 1";
}

namespace
{
// One call of the installed render function. The pointers are kept for comparing and do not own
// anything.
struct RecordedCameraRender
{
    Object* camera;
    const CullingResults* results;
    uint32_t flags;
};
std::vector<RecordedCameraRender> s_RecordedCameraRenders;
void RecordCameraRender(Object& camera, const CullingResults& results, uint32_t flags)
{
    s_RecordedCameraRenders.push_back({&camera, &results, flags});
}
} // namespace

TEST(StandaloneRenderCameraCallback, RendersOnlyWithBothACameraAndCullingResults)
{
    StandaloneRenderCameraCallback callback;
    // Addresses without objects behind them: the callback may check them for null and pass them
    // on, but not read through them.
    Object* camera = reinterpret_cast<Object*>(uintptr_t(0x100));
    const CullingResults* results = reinterpret_cast<const CullingResults*>(uintptr_t(0x200));
    // Without a camera render installed the callback has nothing to run.
    ASSERT_EQ(GetRenderCameraWithResultsFunction(), nullptr);
    // Must return quietly, as no function is installed to call.
    callback.Invoke(camera, results, 1);

    s_RecordedCameraRenders.clear();
    SetRenderCameraWithResultsFunction(&RecordCameraRender);
    // The calls go through the base class, as a caller holding just a RenderCameraCallback would
    // make them.
    RenderCameraCallback& base = callback;
    base.Invoke(nullptr, results, 1);
    base.Invoke(camera, nullptr, 2);
    // The flags differ from call to call, so the single record with 5 shows that this call got
    // through and the two with a null did not.
    base.Invoke(camera, results, 5);
    // The function is uninstalled before the checks, so a failed ASSERT cannot leave the recorder
    // in place for later tests.
    SetRenderCameraWithResultsFunction(nullptr);
    ASSERT_EQ(s_RecordedCameraRenders.size(), 1u);
    EXPECT_EQ(s_RecordedCameraRenders[0].camera, camera);
    EXPECT_EQ(s_RecordedCameraRenders[0].results, results);
    EXPECT_EQ(s_RecordedCameraRenders[0].flags, 5u);
}
