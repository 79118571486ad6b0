// Box and sphere colliders on GameObjects: their shapes on the real kit scene, geometry from size,
// radius and scale, the trigger rule, enabling, bad values and the deferred warning.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Physics/Queries/RaycastHit.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Drives box and sphere colliders through their setters, Transforms and messages, then reads the
// outcome back from the kit shape, its actor and the captured log. ColliderTest builds objects
// through its base fixture and steps them with m_Manager; ColliderMessageTest adds a built message
// table for changes that reach a collider as a message. GetShape() is the state the checks hinge
// on: it is null while a collider is disabled or its values are not finite, and a rebuild can
// replace it, so tests fetch it again after a change. The negative size warning is queued by the
// setter and printed by Simulate, so a LogCapture has to be open before the step.
constexpr float kEpsilon = 1.1920929e-7f;

class ColliderTest : public PhysicsModuleTest
{
protected:
    // Makes a GameObject at the origin with the one named component and hands that component back.
    // The component is created by name but looked up by type, so className and T must name the
    // same class. Tests that need a body beside the collider, or another position, call
    // MakeGameObject themselves.
    template<class T>
    T* Make(const char* className, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        return Get<T>(MakeGameObject("collider", {className}, Vector3f(), scale));
    }
};

// Trigger and enabled state are tested on one box on purpose: disabling destroys the shape, so the
// trigger setting has to live on the collider for the shape built by SetEnabled(true) to carry it
// again.
TEST_F(ColliderTest, ABoxColliderLivesOnAStaticActorWithItsFilterRecord)
{
    BoxCollider* box = Make<BoxCollider>("BoxCollider");
    ASSERT_NE(box, nullptr);
    KitShape* shape = box->GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetActor()->GetType(), kKitActorRigidStatic);
    EXPECT_EQ(shape->GetActor()->GetScene(), GetPhysicsScene());
    EXPECT_EQ(shape->userData, box);
    EXPECT_FLOAT_EQ(shape->GetGeometry().halfExtents.x, 0.5f);
    // The low byte of word0 is the layer, 0 for a new object. word2 is 1 in the simulation record,
    // and word1 and word3 are the low and high halves of the collider's address.
    const KitFilterData data = shape->GetSimulationFilterData();
    EXPECT_EQ(data.word0 & 0xFF, 0u);
    EXPECT_EQ(data.word2, 1u);
    // word3 is widened before the shift because shifting a 32-bit value by 32 places is undefined.
    const uint64_t address = (static_cast<uint64_t>(data.word3) << 32) | data.word1;
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(box));
    EXPECT_EQ(shape->GetFlags(), kKitShapeSimulation | kKitShapeSceneQuery | kKitShapeVisualization);
    EXPECT_EQ(shape->GetContactOffset(), 0.01f);

    box->SetIsTrigger(true);
    // A trigger trades the simulation flag for the trigger flag and keeps the scene query flag.
    EXPECT_EQ(box->GetShape()->GetFlags(), kKitShapeSceneQuery | kKitShapeTrigger | kKitShapeVisualization);
    box->SetEnabled(false);
    EXPECT_EQ(box->GetShape(), nullptr);
    // Disabling removes the static actor along with the shape, so an empty actor does not stay
    // behind in the scene.
    EXPECT_EQ(GetPhysicsScene()->GetNbActors(kKitActorTypeRigidStatic), 0u);
    box->SetEnabled(true);
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_TRUE((box->GetShape()->GetFlags() & kKitShapeTrigger) != 0);
}

// Along each axis the half extent is |scale · size| / 2, with kEpsilon as the floor. Scale 4 with
// size -1 gives 2.0, scale 3 with size 1 gives 1.5, and size 0 gives kEpsilon instead of a box
// without thickness.
TEST_F(ColliderTest, BoxHalfExtentsFollowSizeAndScale)
{
    struct Case
    {
        Vector3f scale;
        Vector3f size;
        Vector3f expected;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(0.5f, 0.5f, 0.5f)},
        {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(0.5f, 0.5f, 0.5f)},  // negative scale forced positive
        {Vector3f(1, 1, 1), Vector3f(0, 2, 0), Vector3f(kEpsilon, 1.0f, kEpsilon)},
        {Vector3f(2, 3, 4), Vector3f(1, 1, -1), Vector3f(1.0f, 1.5f, 2.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected.x);
        BoxCollider* box = Make<BoxCollider>("BoxCollider", c.scale);
        box->SetSize(c.size);
        ASSERT_NE(box->GetShape(), nullptr);
        const Vector3f h = box->GetShape()->GetGeometry().halfExtents;
        EXPECT_FLOAT_EQ(h.x, c.expected.x);
        EXPECT_FLOAT_EQ(h.y, c.expected.y);
        EXPECT_FLOAT_EQ(h.z, c.expected.z);
    }
}

// The warning is a queued state, not an immediate message. The first step prints it and empties
// the queue, so two steps yield one line. A negative box that has turned positive by the time of
// the step prints nothing.
TEST_F(ColliderTest, ANegativeBoxWarnsOnceAtTheNextStepUnlessTheScaleTurnsPositiveFirst)
{
    BoxCollider* box = Make<BoxCollider>("BoxCollider", Vector3f(-1.0f, 1.0f, 1.0f));
    box->SetSize(Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(box->IsNegativeSizeWarningQueued());
    {
        // The inner scope closes this capture before the second one opens, so each count covers
        // just its own steps.
        LogCapture capture;
        m_Manager->Simulate(0.02f);
        m_Manager->Simulate(0.02f);
        EXPECT_EQ(capture.CountContaining("BoxColliders does not support negative scale or size."), 1u);
    }
    // The size is set once while the scale is still negative and once more after it has turned
    // positive. The later evaluation decides, so the step below stays silent.
    box->SetSize(Vector3f(1.0f, 1.0f, 1.0f));
    box->GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    box->SetSize(Vector3f(1.0f, 1.0f, 1.0f));
    LogCapture capture;
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(capture.CountContaining("BoxColliders does not support negative scale or size."), 0u);
}

// The radius is |radius| times the largest absolute scale axis, with 0.00001 as the floor. Scale
// (1, 3, -5) with radius 1 gives 5, since the sign of -5 is dropped before the axes are compared;
// a scale of zero gives 0.00001 instead of a sphere without size.
TEST_F(ColliderTest, SphereRadiiFollowTheLargestScaleAxis)
{
    struct Case
    {
        Vector3f scale;
        float radius;
        float expected;
    };
    const Case cases[] = {
        {Vector3f(2, 1, 1), 0.5f, 1.0f},
        {Vector3f(0, 0, 0), 0.5f, 0.00001f},
        {Vector3f(1, 1, 1), -2.0f, 2.0f},
        {Vector3f(1, 3, -5), 1.0f, 5.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        SphereCollider* sphere = Make<SphereCollider>("SphereCollider", c.scale);
        sphere->SetRadius(c.radius);
        ASSERT_NE(sphere->GetShape(), nullptr);
        EXPECT_FLOAT_EQ(sphere->GetShape()->GetGeometry().radius, c.expected);
    }
}

// Both the setter and an explicit CreateIfActive must leave the collider without a shape, so a bad
// value cannot get in by the second route. The message count is a lower bound, which leaves open
// how often each collider reports.
TEST_F(ColliderTest, ValuesThatAreNotFiniteGiveNoShape)
{
    SphereCollider* sphere = Make<SphereCollider>("SphereCollider");
    LogCapture capture;
    sphere->SetRadius(NAN);
    sphere->CreateIfActive();
    EXPECT_EQ(sphere->GetShape(), nullptr);
    BoxCollider* box = Make<BoxCollider>("BoxCollider");
    box->SetSize(Vector3f(INFINITY, 1.0f, 1.0f));
    box->CreateIfActive();
    EXPECT_EQ(box->GetShape(), nullptr);
    EXPECT_GE(capture.CountContaining("Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. "), 2u);
}

TEST_F(ColliderTest, TheContactOffsetChangesOnlyOnALiveShapeAndOnlyToAPositiveValue)
{
    BoxCollider* box = Make<BoxCollider>("BoxCollider");
    LogCapture capture;
    // Zero already counts as out of range: it is reported once and the default of 0.01 stays.
    box->SetContactOffset(0.0f);
    EXPECT_EQ(capture.CountContaining("Contact offset must be greater than zero"), 1u);
    EXPECT_EQ(box->GetContactOffset(), 0.01f);
    box->SetContactOffset(0.05f);
    EXPECT_EQ(box->GetShape()->GetContactOffset(), 0.05f);
    box->SetEnabled(false);
    // Without a live shape the value is neither stored nor reported. The getter still gives 0.05
    // and the message count stays at 1.
    box->SetContactOffset(0.2f);
    EXPECT_EQ(box->GetContactOffset(), 0.05f);
    EXPECT_EQ(capture.CountContaining("Contact offset must be greater than zero"), 1u);
}

TEST_F(ColliderTest, AStepWithoutAMovingBodyOrOfZeroLengthDoesNothing)
{
    Make<BoxCollider>("BoxCollider");
    LogCapture capture;
    m_Manager->Simulate(0.0f);
    // A length of exactly 0 is already enough for this message.
    EXPECT_EQ(capture.CountContaining("Physics.Simulate(...) was called with a negative time."), 1u);
    m_Manager->Simulate(0.02f);
    // The length passed was a valid 0.02, but with just a static box in the scene the step is
    // skipped and the recorded length stays 0.
    EXPECT_EQ(m_Manager->GetLastSimulationStep(), 0.0f);
}

// Writes a box in its version 1 form, with half sizes under "m_Extents". StoreObject turns it into
// a type tree and bytes, and reading those into a BoxCollider has to double the values: an extent
// of 0.5 becomes a size of 1.0.
struct OldBoxLayout
{
    Vector3f extents = Vector3f(0.5f, 0.5f, 0.5f);
    static const char* GetTypeString() { return "BoxCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the stored tree and, together with the field name, marks the value
        // as a half size.
        transfer.SetVersion(1);
        transfer.Transfer(extents, "m_Extents");
    }
};

TEST_F(ColliderTest, OldBoxDataStoresTheHalfSize)
{
    OldBoxLayout old;
    StoredObject stored = StoreObject(old);
    BoxCollider* box = Make<BoxCollider>("BoxCollider");
    ReadTypeChecked(stored.tree, stored.bytes, *box, 0, GetFieldRenameRegistry(), "BoxCollider");
    EXPECT_EQ(box->GetSize().x, 1.0f);
    EXPECT_EQ(box->GetSize().z, 1.0f);
}
} // namespace

namespace
{
TEST_F(ColliderTest, IgnoredCollidersNeverPairAndForgetEachOtherWhenOneGoes)
{
    GameObject& ground = MakeGameObject("ground", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f));
    GameObject& ghost = MakeGameObject("ghost", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 0.6f, 0.0f));
    BoxCollider* floor = Get<BoxCollider>(ground);
    SphereCollider* sphere = Get<SphereCollider>(ghost);
    // Called with the sphere first, but the relation is kept on both colliders, as the next two
    // checks show.
    m_Manager->IgnoreCollision(*sphere, *floor, true);
    EXPECT_TRUE(sphere->IsIgnoring(floor));
    EXPECT_TRUE(floor->IsIgnoring(sphere));
    for (int i = 0; i < 30; ++i)
        m_Manager->Simulate(0.02f);
    // A sphere held up by the floor would rest with its centre near 0.5. Below 0 after 30 steps,
    // 0.6 seconds, means it has passed through.
    EXPECT_LT(ghost.GetTransform()->GetPosition().y, 0.0f);
    // Disabling keeps the relation; destroying one side dissolves it.
    sphere->SetEnabled(false);
    sphere->SetEnabled(true);
    EXPECT_TRUE(sphere->IsIgnoring(floor));
    // Just the collider component is destroyed here, not its GameObject. The floor has to drop its
    // side of the relation too, since a left-over entry would outlive the collider it names.
    DestroyObject(sphere);
    EXPECT_FALSE(floor->IsIgnoring(sphere));
}
} // namespace

namespace
{
// Size, centre and radius are first moved off their defaults so that the reset can be seen.
// PostReset finds no renderer to fit to, restores size 1, radius 0.5 and centre 0, and the live
// shapes follow without a further call.
TEST_F(ColliderTest, FittingWithoutARendererGivesTheDefaultShapes)
{
    BoxCollider* box = Make<BoxCollider>("BoxCollider");
    box->SetSize(Vector3f(3.0f, 3.0f, 3.0f));
    box->SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    box->PostReset();
    EXPECT_EQ(box->GetSize().x, 1.0f);
    EXPECT_EQ(box->GetCenter().x, 0.0f);
    EXPECT_FLOAT_EQ(box->GetShape()->GetGeometry().halfExtents.y, 0.5f);
    EXPECT_FALSE(box->IsStaticBatchWarningQueued());
    SphereCollider* sphere = Make<SphereCollider>("SphereCollider");
    sphere->SetRadius(4.0f);
    sphere->SetCenter(Vector3f(0.0f, 2.0f, 0.0f));
    sphere->PostReset();
    EXPECT_EQ(sphere->GetRadius(), 0.5f);
    EXPECT_EQ(sphere->GetCenter().y, 0.0f);
    EXPECT_FLOAT_EQ(sphere->GetShape()->GetGeometry().radius, 0.5f);
}
} // namespace

namespace
{
TEST_F(ColliderTest, AStaticColliderFollowsItsTransformAtTheNextSynchronisation)
{
    BoxCollider* box = Make<BoxCollider>("BoxCollider");
    Transform* transform = box->GetGameObjectPtr()->GetTransform();
    transform->SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    transform->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // Has to be read before SyncTransforms: setting the Transform alone leaves the kit actor at
    // its old pose.
    EXPECT_EQ(box->GetShape()->GetActor()->GetGlobalPose().p.x, 0.0f);
    m_Manager->SyncTransforms();
    const KitTransform pose = box->GetShape()->GetActor()->GetGlobalPose();
    EXPECT_FLOAT_EQ(pose.p.x, 3.0f);
    EXPECT_FLOAT_EQ(pose.p.z, 5.0f);
    // One synchronisation carries the scale as well as the position: size 1 under scale 2 gives a
    // half extent of 1.
    EXPECT_FLOAT_EQ(box->GetShape()->GetGeometry().halfExtents.y, 1.0f);
}
} // namespace

namespace
{
TEST_F(ColliderTest, AColliderReparentedUnderABodyMovesOntoItAndBackWhenTakenAway)
{
    GameObject& holder = MakeGameObject("holder", {"Rigidbody"}, Vector3f(0.0f, 2.0f, 0.0f));
    BoxCollider* box = Make<BoxCollider>("BoxCollider");
    EXPECT_EQ(box->GetRigidbody(), nullptr);
    Transform* transform = box->GetGameObjectPtr()->GetTransform();
    // No synchronisation or step follows; the change of parent alone moves the shape onto the
    // body's actor.
    ASSERT_TRUE(transform->SetParent(holder.GetTransform(), Transform::kWorldPositionStays));
    EXPECT_EQ(box->GetRigidbody(), Get<Rigidbody>(holder));
    EXPECT_EQ(box->GetShape()->GetActor(), Get<Rigidbody>(holder)->GetActor());
    ASSERT_TRUE(transform->SetParent(nullptr, Transform::kWorldPositionStays));
    EXPECT_EQ(box->GetRigidbody(), nullptr);
    // Once taken away, the box gets a static actor again instead of being left without one.
    EXPECT_EQ(box->GetShape()->GetActor()->GetType(), kKitActorRigidStatic);
}
} // namespace

namespace
{
TEST_F(ColliderTest, AColliderRayMeetsOnlyItsOwnShapeWhereItEntersIt)
{
    BoxCollider* box = Make<BoxCollider>("BoxCollider");
    box->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(3.0f, 0.0f, 0.0f));
    SphereCollider* sphere = Get<SphereCollider>(ball);
    const float infinity = std::numeric_limits<float>::infinity();

    RaycastHit hit;
    // The box stands in the way of neither ray: each collider answers for itself alone.
    ASSERT_TRUE(sphere->Raycast(Vector3f(), Vector3f(2.0f, 0.0f, 0.0f), infinity, hit));
    // The direction passed has length 2, yet the distance is in world units: centre 3 less radius
    // 0.5 gives 2.5.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 2.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(hit.collider, sphere);
    EXPECT_EQ(hit.collider->GetGameObjectPtr(), &ball);
    EXPECT_EQ(hit.faceID, -1) << "no triangle off a mesh";
    ASSERT_TRUE(box->Raycast(Vector3f(), Vector3f(0.0f, 0.0f, 1.0f), 100.0f, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    EXPECT_EQ(hit.collider, box);

    // Out of reach, beside it, from inside, along no direction: false and the record untouched.
    const RaycastHit before = hit;
    // The near face is at 5 - 0.5 = 4.5, so a reach of 4 falls short.
    EXPECT_FALSE(box->Raycast(Vector3f(), Vector3f(0.0f, 0.0f, 1.0f), 4.0f, hit));
    EXPECT_FALSE(box->Raycast(Vector3f(), Vector3f(0.0f, 1.0f, 0.0f), infinity, hit));
    EXPECT_FALSE(box->Raycast(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, 1.0f), infinity, hit));
    EXPECT_FALSE(box->Raycast(Vector3f(), Vector3f(), infinity, hit));
    EXPECT_FALSE(box->Raycast(Vector3f(), Vector3f(0.0f, 0.0f, 1.0f), std::numeric_limits<float>::quiet_NaN(), hit));
    EXPECT_EQ(hit.distance, before.distance);

    // A moved Transform is synchronised before the ray; without synchronisation the kit's pose stands.
    box->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 8.0f));
    // Synchronisation is switched off after the move and before the ray, so the kit still holds
    // the box at z = 5 and the ray meets it at 4.5. Switched on again, the same ray synchronises
    // first and finds the face at 8 - 0.5 = 7.5.
    m_Manager->SetAutoSyncTransforms(false);
    ASSERT_TRUE(box->Raycast(Vector3f(), Vector3f(0.0f, 0.0f, 1.0f), infinity, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    m_Manager->SetAutoSyncTransforms(true);
    ASSERT_TRUE(box->Raycast(Vector3f(), Vector3f(0.0f, 0.0f, 1.0f), infinity, hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-4f);

    box->SetEnabled(false);
    EXPECT_FALSE(box->Raycast(Vector3f(), Vector3f(0.0f, 0.0f, 1.0f), infinity, hit));
}

// The colliders' message handlers registered as the engine's start-up registers them.
class ColliderMessageTest : public ColliderTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the table is initialised from the type registry. Build
        // comes last, after InitializeClass has registered the collider's handlers.
        ColliderTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        Collider::InitializeClass();
        table.Build();
    }
    void TearDown() override
    {
        // The table is cleared after the base has torn down, so messages sent meanwhile still find
        // their handlers.
        ColliderTest::TearDown();
        GetMessageHandlerTable().Clear();
    }
};

TEST_F(ColliderMessageTest, ANewLayerReachesBothFilterRecordsAndKeepsTheRestOfThem)
{
    BoxCollider* box = Make<BoxCollider>("BoxCollider");
    GameObject& gameObject = *box->GetGameObjectPtr();
    KitFilterData simulation = box->GetShape()->GetSimulationFilterData();
    // These bits lie above the low byte that holds the layer. SetLayer(5) may replace just that
    // byte, so 0x21C00 must become 0x21C05.
    simulation.word0 |= 0x21C00;
    box->GetShape()->SetSimulationFilterData(simulation);
    gameObject.SetLayer(5);
    const KitFilterData updated = box->GetShape()->GetSimulationFilterData();
    EXPECT_EQ(updated.word0, 0x21C05u);
    EXPECT_EQ(updated.word1, simulation.word1);
    EXPECT_EQ(updated.word2, 1u);
    EXPECT_EQ(updated.word3, simulation.word3);
    // The extra bits were added to the simulation record alone, yet they appear here too: the
    // query record follows the simulation record, except that its word2 is 0.
    const KitFilterData query = box->GetShape()->GetQueryFilterData();
    EXPECT_EQ(query.word0, 0x21C05u);
    EXPECT_EQ(query.word1, simulation.word1);
    EXPECT_EQ(query.word2, 0u);
    EXPECT_EQ(query.word3, simulation.word3);

    // Pairs follow the layer: layers 5 and 6 kept apart, a body on layer 6 falls through the box.
    m_Manager->IgnoreLayerCollision(5, 6, true);
    GameObject& ball = MakeGameObject("ball", {"SphereCollider", "Rigidbody"}, Vector3f(0.0f, 1.5f, 0.0f));
    // The layer is set before the first step, so the ball does not meet the box while still on its
    // original layer.
    ball.SetLayer(6);
    // A ball held by the box would rest with its centre at 0.5 + 0.5 = 1.0, so ending below -1
    // shows that it fell through.
    for (int i = 0; i < 60; ++i)
        m_Manager->Simulate(0.02f);
    EXPECT_LT(ball.GetTransform()->GetPosition().y, -1.0f);
}

TEST_F(ColliderMessageTest, ForceRecreateColliderRebuildsTheShapeOfAnActiveEnabledCollider)
{
    SphereCollider* sphere = Make<SphereCollider>("SphereCollider");
    GameObject& gameObject = *sphere->GetGameObjectPtr();
    // Marks the old shape with an offset the collider itself does not know. A rebuilt shape can
    // then be told by its offset, which is surer than comparing pointers, as freed memory may be
    // reused at the same address.
    sphere->GetShape()->SetContactOffset(0.05f);
    MessageData data;
    gameObject.SendMessageToComponents(g_ForceRecreateColliderMessage, data);
    ASSERT_NE(sphere->GetShape(), nullptr);
    // The new shape takes the collider's own contact offset, not the one set on the old shape.
    EXPECT_FLOAT_EQ(sphere->GetShape()->GetContactOffset(), sphere->GetContactOffset());
    // A count of one shows that the old shape was released and not just replaced.
    EXPECT_EQ(GetKitPhysics()->GetNbShapes(), 1u);

    sphere->SetEnabled(false);
    // The message must not bring back the shape of a disabled collider.
    gameObject.SendMessageToComponents(g_ForceRecreateColliderMessage, data);
    EXPECT_EQ(sphere->GetShape(), nullptr);
}
} // namespace
