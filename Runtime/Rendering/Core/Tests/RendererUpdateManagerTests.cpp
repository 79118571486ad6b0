// The renderer update table: system bits shared by renderer types with the same callbacks, the
// per-frame dispatch of real Transform changes to the owning type's change callback, and the
// previous-frame notification once per stamp advance.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"

namespace
{
// One entry stands for one call of a recording change callback, so the number of entries tells how
// often a system was served. The stamp and the bounds address are copied out of the job data
// during the call, because that data goes on to the end callback and may not be read later. The
// bounds pointer is compared by address and not followed.
struct UpdateTestBatch
{
    void* jobData;
    int32_t stamp;
    const AABB* bounds;
    std::vector<Transform*> transforms;
};
// The change callbacks are plain function pointers with no argument for test state, so what they
// record has to live in a static. It outlives each test, which is why the fixture empties it in
// SetUp.
std::vector<UpdateTestBatch>& UpdateTestBatches()
{
    static std::vector<UpdateTestBatch> batches;
    return batches;
}

// Each handle is turned back into its Transform through the hierarchy's transformObjects array, so
// tests can compare object pointers. The loop reads handles[0] to handles[count - 1] and ignores
// the second argument, which treats the handle array as already starting at this call's own range.
void RecordUpdateTestChanges(void* jobData, int32_t, const TransformHandle* handles, const uint64_t*, int32_t count)
{
    const RendererUpdateJobData& data = *static_cast<const RendererUpdateJobData*>(jobData);
    UpdateTestBatch batch{jobData, data.m_Stamp, data.m_Bounds, {}};
    for (int32_t i = 0; i < count; ++i)
        batch.transforms.push_back(handles[i].hierarchy->transformObjects[handles[i].index]);
    UpdateTestBatches().push_back(batch);
}

// Records exactly as the function above does but has another address. Registration compares
// callback addresses, so this is enough to make a type count as having different callbacks.
void OtherUpdateTestChanges(void* jobData, int32_t first, const TransformHandle* handles, const uint64_t* masks,
    int32_t count)
{
    RecordUpdateTestChanges(jobData, first, handles, masks, count);
}

// A renderer without a component, counting its previous-frame notifications.
class StampTestRenderer : public RendererInterface
{
public:
    StampTestRenderer() : RendererInterface(kRendererTypeIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    void KeepPreviousFrameTransform() override
    {
        // Counts first and then runs the base version, so the renderer still behaves as a normal
        // one while being observed.
        ++m_KeepCount;
        RendererInterface::KeepPreviousFrameTransform();
    }
    int32_t m_KeepCount = 0;
};

// Owns the game objects behind the transforms that the tests move. A test's local table is
// destroyed when its body ends, before TearDown, so its systems are gone by the time the objects
// are destroyed.
class RendererUpdateTable : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        ASSERT_NE(GetTransformChangeDispatch(), nullptr);
        // Entries of an earlier test point at transforms which its TearDown destroyed, so they
        // must not be carried over.
        UpdateTestBatches().clear();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
    }
    Transform& MakeTransform(const char* name)
    {
        GameObject& gameObject = CreateGameObject(name, {"Transform"});
        m_GameObjects.push_back(&gameObject);
        Transform& transform = *gameObject.GetTransform();
        // Watch needs a hierarchy and an index within it, so both have to exist before the
        // transform is handed out.
        EnsureTransformHierarchy(transform);
        return transform;
    }
    // Interest is set per transform and per system. The tests call this before changing the
    // position, so that the change is noted for that system.
    static void Watch(Transform& transform, int32_t system)
    {
        GetTransformChangeDispatch()->SetSystemInterested(transform.GetHierarchy(),
            static_cast<uint32_t>(transform.GetHierarchyIndex()), system, true);
    }
    // The handle is a bit index into the registered-systems mask, or -1 for a type without a
    // registration. Check that it is not negative before shifting by it, since a negative shift is
    // undefined.
    static int32_t Handle(const RendererUpdateManager& table, uint32_t type) { return table.GetSlot(type).m_SystemHandle; }

    std::vector<GameObject*> m_GameObjects;
};

TEST_F(RendererUpdateTable, TypesWithTheSameCallbacksShareOneSystem)
{
    // Class initialisation has already registered systems of its own, so the test compares against
    // this baseline and not against zero.
    const uint64_t registeredBefore = GetTransformChangeDispatch()->GetRegisteredSystems();
    uint64_t ownSystems = 0;
    {
        // The inner scope ends the table's life before the last check, which looks at what its
        // destruction unregistered. The mask is declared outside because the handles cannot be
        // asked for afterwards.
        RendererUpdateManager table;
        RegisterRendererTypeUpdates(table, 1, &RecordUpdateTestChanges, &BeginStandardRendererUpdate,
            &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
        RegisterRendererTypeUpdates(table, 2, &RecordUpdateTestChanges, &BeginStandardRendererUpdate, nullptr,
            &EndStandardRendererUpdate); // the single-begin callback is not compared
        RegisterRendererTypeUpdates(table, 3, &OtherUpdateTestChanges, &BeginStandardRendererUpdate,
            &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
        RegisterRendererTypeUpdates(table, 1, &RecordUpdateTestChanges, &BeginStandardRendererUpdate,
            &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate); // again: keeps its own

        ASSERT_GE(Handle(table, 1), 0);
        EXPECT_EQ(Handle(table, 2), Handle(table, 1));
        // The flag marks the slot through which a shared system is dispatched. Type 2 uses the
        // same handle but must not own it, or the same changes would be reported twice.
        EXPECT_EQ(table.GetSlot(1).m_Owner, 1);
        EXPECT_EQ(table.GetSlot(2).m_Owner, 0);
        ASSERT_GE(Handle(table, 3), 0);
        EXPECT_NE(Handle(table, 3), Handle(table, 1)) << "a different change callback gets its own system";
        EXPECT_EQ(table.GetSlot(3).m_Owner, 1);
        EXPECT_EQ(Handle(table, 4), -1);
        // With handles 5 and 6, for example, this gives 0x20 | 0x40 = 0x60. The 64-bit one
        // matters, as a handle may lie above 31.
        ownSystems = (uint64_t{1} << Handle(table, 1)) | (uint64_t{1} << Handle(table, 3));
        EXPECT_EQ(table.GetBoundsSystemMask() & ownSystems, ownSystems);
        // An exact comparison: three registered types may add just two bits. A separate system for
        // type 2, or for the repeated registration of type 1, would show up here as an extra bit.
        EXPECT_EQ(GetTransformChangeDispatch()->GetRegisteredSystems(), registeredBefore | ownSystems);

        // One dispatch serves the shared system once, through the owner.
        Transform& moved = MakeTransform("Moved");
        Watch(moved, Handle(table, 1));
        moved.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        RendererRegistry scene;
        // A new table starts at stamp 0, so one advance gives the 1 expected in the recorded
        // batch.
        table.IncrementStamp();
        DispatchTransformChanges(table, scene);
        ASSERT_EQ(UpdateTestBatches().size(), 1u);
        EXPECT_EQ(UpdateTestBatches()[0].transforms, std::vector<Transform*>{&moved});
        EXPECT_EQ(UpdateTestBatches()[0].stamp, 1) << "the job data carries the current stamp";
        EXPECT_EQ(UpdateTestBatches()[0].bounds, scene.GetBounds().data());

        UpdateTestBatches().clear();
        DispatchTransformChanges(table, scene);
        EXPECT_TRUE(UpdateTestBatches().empty()) << "the dispatch cleared what it reported";
    }
    EXPECT_EQ(GetTransformChangeDispatch()->GetRegisteredSystems() & ownSystems, 0u) << "the table unregisters its own";
}

// Registering again never strands a system: the owner that registers once more after a lower
// slot came to share its system stays its owner, and an owner moving to other callbacks hands its
// system to the slot still sharing it.
TEST_F(RendererUpdateTable, RegisteringAgainKeepsSharedSystemsRegisteredAndDispatched)
{
    const uint64_t registeredBefore = GetTransformChangeDispatch()->GetRegisteredSystems();
    uint64_t ownSystems = 0;
    {
        RendererUpdateManager table;
        // Type 3 registers first so that the owner sits in a higher slot than the one that joins
        // it. The previous test covers the opposite order.
        RegisterRendererTypeUpdates(table, 3, &RecordUpdateTestChanges, &BeginStandardRendererUpdate,
            &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
        RegisterRendererTypeUpdates(table, 1, &RecordUpdateTestChanges, &BeginStandardRendererUpdate,
            &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
        const int32_t shared = Handle(table, 3);
        ASSERT_GE(shared, 0);
        ASSERT_EQ(Handle(table, 1), shared);
        // Slot 1 now comes first among the slots with these callbacks.
        RegisterRendererTypeUpdates(table, 3, &RecordUpdateTestChanges, &BeginStandardRendererUpdate,
            &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
        EXPECT_EQ(Handle(table, 3), shared);
        EXPECT_EQ(Handle(table, 1), shared);
        // Either slot may end up as owner, so the flags are summed. A sum of 0 would leave the
        // system without a dispatching slot, and 2 would serve it twice.
        EXPECT_EQ(table.GetSlot(3).m_Owner + table.GetSlot(1).m_Owner, 1) << "the shared system keeps one owner";
        EXPECT_NE(GetTransformChangeDispatch()->GetRegisteredSystems() & (uint64_t{1} << shared), 0u);

        Transform& moved = MakeTransform("MovedShared");
        Watch(moved, shared);
        moved.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        RendererRegistry scene;
        // The stamp was not advanced here, yet a batch is expected: transform changes are
        // dispatched whether or not the stamp moved.
        DispatchTransformChanges(table, scene);
        ASSERT_EQ(UpdateTestBatches().size(), 1u) << "the shared system is still dispatched, once";
        EXPECT_EQ(UpdateTestBatches()[0].transforms, std::vector<Transform*>{&moved});

        // The owner leaves for other callbacks; the slot sharing its system goes on being served.
        const uint32_t owner = table.GetSlot(3).m_Owner != 0 ? 3u : 1u;
        const uint32_t sharer = owner == 3u ? 1u : 3u;
        RegisterRendererTypeUpdates(table, owner, &OtherUpdateTestChanges, &BeginStandardRendererUpdate,
            &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
        ASSERT_GE(Handle(table, owner), 0);
        EXPECT_NE(Handle(table, owner), shared);
        EXPECT_EQ(Handle(table, sharer), shared);
        EXPECT_EQ(table.GetSlot(sharer).m_Owner, 1);
        EXPECT_NE(GetTransformChangeDispatch()->GetRegisteredSystems() & (uint64_t{1} << shared), 0u);
        ownSystems = (uint64_t{1} << shared) | (uint64_t{1} << Handle(table, owner));

        UpdateTestBatches().clear();
        // Interest is not set again. It was given for the bit in shared, so the single batch below
        // arrives only if the remaining slot kept that very system. The new system of the former
        // owner has no interest in this transform and adds no batch.
        moved.SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
        DispatchTransformChanges(table, scene);
        ASSERT_EQ(UpdateTestBatches().size(), 1u);
        EXPECT_EQ(UpdateTestBatches()[0].transforms, std::vector<Transform*>{&moved});
    }
    EXPECT_EQ(GetTransformChangeDispatch()->GetRegisteredSystems() & ownSystems, 0u) << "the table unregisters its own";
    // Both systems must be gone and nothing else touched, so the whole mask has to equal the
    // baseline.
    EXPECT_EQ(GetTransformChangeDispatch()->GetRegisteredSystems(), registeredBefore);
}

TEST_F(RendererUpdateTable, PreviousFrameNotificationHappensOncePerStampAdvance)
{
    RendererUpdateManager table;
    RendererRegistry scene;
    StampTestRenderer unmoved;
    StampTestRenderer moved;
    // Stamp 0 matches the new table. At stamp 1 the last processed one is 0, so the unmoved
    // renderer is notified and the moved one, already at 1, is not. At stamp 2 the last processed
    // one is 1, and the roles swap.
    unmoved.SetTransformStamp(0);
    moved.SetTransformStamp(0);
    scene.AddNode(&unmoved, 0);
    scene.AddNode(&moved, 0);

    DispatchTransformChanges(table, scene);
    EXPECT_EQ(unmoved.m_KeepCount, 0) << "no camera asked for motion vectors: the stamp did not advance";

    table.IncrementStamp();
    moved.SetTransformStamp(1); // written during this stamp
    DispatchTransformChanges(table, scene);
    // The repeat within the same stamp must add nothing, which is why the count below is 1 and not
    // 2.
    DispatchTransformChanges(table, scene);
    EXPECT_EQ(unmoved.m_KeepCount, 1);
    EXPECT_EQ(moved.m_KeepCount, 0);
    EXPECT_EQ(table.GetLastProcessedStamp(), 1);

    table.IncrementStamp();
    DispatchTransformChanges(table, scene);
    EXPECT_EQ(unmoved.m_KeepCount, 1) << "its stamp is no longer the last processed one";
    EXPECT_EQ(moved.m_KeepCount, 1);
}

TEST_F(RendererUpdateTable, StandardJobDataStartsWithTheSceneBoundsAndNoStamp)
{
    RendererRegistry scene;
    StampTestRenderer renderer;
    scene.AddNode(&renderer, 0);
    void* jobData = BeginStandardRendererUpdate(scene, kMemTempAlloc);
    ASSERT_NE(jobData, nullptr);
    const RendererUpdateJobData& data = *static_cast<const RendererUpdateJobData*>(jobData);
    EXPECT_EQ(data.m_Bounds, scene.GetBounds().data());
    // The begin callback receives the scene but no table, so it cannot know the stamp and leaves
    // -1. The dispatch fills in the current one before the change callback reads it.
    EXPECT_EQ(data.m_Stamp, -1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(jobData) % 16, 0u);
    // This test called the begin callback itself, so it must also make the matching end call, with
    // the same allocation label.
    EndStandardRendererUpdate(jobData, kMemTempAlloc);
}

} // namespace

namespace
{
// The mesh renderer's own registration (type 1, made by its class initialisation in the fixture)
// on the process-wide table and registry.
class RendererUpdateNow : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it brings about the registration that the
        // assertions below check. A failed assertion here keeps the test body from running and
        // dereferencing a null table.
        MeshRendererTest::SetUp();
        ASSERT_NE(GetRendererUpdateManager(), nullptr);
        ASSERT_TRUE(HasRendererRegistry());
        ASSERT_GE(GetRendererUpdateManager()->GetSlot(MeshRenderer::kRendererType).m_SystemHandle, 0);
    }
    MeshRenderer& MakeActiveMeshRenderer()
    {
        GameObject& gameObject = MakeGameObjectWith({Transform::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
        gameObject.Activate();
        auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(gameObject, *MeshRenderer::GetClassTypeRecord()));
        // ASSERT_NE returns without a value and would not compile in a function that returns a
        // reference, hence EXPECT_NE.
        EXPECT_NE(renderer, nullptr);
        return *renderer;
    }
    // Reads the matrix cached in the renderer and not the Transform, so a test can tell whether an
    // update rewrote the cache.
    static Vector3f CachedPosition(const Renderer& renderer) { return renderer.GetRendererData().m_WorldMatrix.GetPosition(); }
    // Puts a false position into the cache while leaving the Transform alone, so no change is
    // pending. If x is still 100 after an update, the update skipped this renderer; any other
    // value means it was recomputed.
    static void Poison(Renderer& renderer)
    {
        Matrix4x4f far = Matrix4x4f::identity;
        far.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
        renderer.SetTransformInfo(renderer.GetTransformStamp(), far, 0, AABB());
    }
};

TEST_F(RendererUpdateNow, UpdatesOnlyWhatChangedAndWritesNoSceneEntryForARendererOutsideTheScene)
{
    RendererUpdateManager& table = *GetRendererUpdateManager();
    RendererRegistry& scene = GetRendererRegistry();
    MeshRenderer& inScene = MakeActiveMeshRenderer();
    ASSERT_TRUE(inScene.IsInScene());
    // Uses up the changes caused by creating the object. Otherwise the first on-demand update
    // would find one pending and overwrite the false position.
    DispatchTransformChanges(table, scene);
    EXPECT_EQ(CachedPosition(inScene), Vector3f(0.0f, 0.0f, 0.0f));

    Poison(inScene);
    UpdateRendererNow(table, inScene, scene);
    EXPECT_EQ(CachedPosition(inScene), Vector3f(100.0f, 0.0f, 0.0f)) << "nothing changed since the dispatch";
    inScene.GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    UpdateRendererNow(table, inScene, scene);
    EXPECT_EQ(CachedPosition(inScene), Vector3f(2.0f, 0.0f, 0.0f));

    MeshRenderer& outside = MakeActiveMeshRenderer();
    outside.SetAllowedInScene(false);
    ASSERT_FALSE(outside.IsInScene());
    // A copy, since the comparison below needs the values from before the update and not the
    // scene's current storage.
    const std::vector<AABB> boundsBefore(scene.GetBounds().begin(), scene.GetBounds().end());
    outside.GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0.0f, 3.0f, 0.0f));
    UpdateRendererNow(table, outside, scene);
    EXPECT_EQ(CachedPosition(outside), Vector3f(0.0f, 3.0f, 0.0f)) << "brought up to date on demand";
    // The sizes must agree before the loop uses one index for both arrays.
    ASSERT_EQ(scene.GetBounds().size(), boundsBefore.size());
    for (size_t i = 0; i < boundsBefore.size(); ++i)
        EXPECT_EQ(scene.GetBounds()[i].m_Center, boundsBefore[i].m_Center) << "scene entry " << i << " untouched";
    // The table and registry are process-wide, so the change still pending from this test is
    // consumed here and not left for the next one.
    DispatchTransformChanges(table, scene);
}
} // namespace
