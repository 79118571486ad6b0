// The kit controller on real Bullet without the engine: its description's validity, the manager's
// bookkeeping, overlap recovery on and off, the controller filter, trigger shapes, and the hits a
// move reports in sweep order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Physics/Kit/KitController.h"
#include "Runtime/Physics/Kit/KitControllerManager.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"

namespace
{
// Turns each reported hit into a short text such as "shape floor down", in the order of arrival,
// so a test can compare a whole move with a list. It reads userData as a C string, so the actors
// and controllers it may meet need a name there.
struct HitLog final : KitControllerHitReport
{
    std::vector<std::string> hits;
    void OnShapeHit(const KitControllerShapeHit& hit) override
    {
        hits.push_back(std::string("shape ") + static_cast<const char*>(hit.actor->userData) + " " + Direction(hit.dir));
    }
    void OnControllerHit(const KitControllerPairHit& hit) override
    {
        hits.push_back(std::string("controller ") + static_cast<const char*>(hit.other->GetUserData()) + " " + Direction(hit.dir));
    }
    // Sorts by the vertical part alone. For a unit direction the limit of 0.5 means within 60
    // degrees of straight up or down: (0.6, -0.8, 0) is "down", (0.9, -0.43, 0) is "side".
    static std::string Direction(const Vector3f& d)
    {
        return d.y < -0.5f ? "down" : d.y > 0.5f ? "up" : "side";
    }
};

struct RefuseAll final : KitControllerFilterCallback
{
    // False means that the two controllers ignore each other, so the mover passes through.
    bool Filter(const KitController&, const KitController&) override { return false; }
};

class KitControllerTest : public KitTestWorld
{
protected:
    KitControllerTest() : KitTestWorld(0.5f) {}

    void SetUp() override
    {
        // A fatal failure in the base's SetUp only returns from that function. The wrapper makes
        // this one stop too, before it uses a world that was not set up.
        ASSERT_NO_FATAL_FAILURE(KitTestWorld::SetUp());
        m_Scene = MakeScene(KitTestSceneDesc());
        ASSERT_NE(m_Scene, nullptr);
        m_Manager = KitControllerManager::Create(m_Scene);
        ASSERT_NE(m_Manager, nullptr);
    }
    void TearDown() override
    {
        // The manager was made on m_Scene, so it goes before the base's teardown. Controllers that
        // a test has not released go with it.
        m_Manager->Release();
        KitTestWorld::TearDown();
    }

    // Adds a static box and lists it in m_Actors. The name is stored as a bare pointer, so it must
    // outlive the actor; the tests pass string literals. By default the box is both solid and
    // visible to queries.
    KitActor& AddBox(const char* name, const Vector3f& centre, const Vector3f& halfExtents, uint8_t flags = kKitShapeSimulation | kKitShapeSceneQuery)
    {
        KitRigidStatic* actor = m_Physics->CreateRigidStatic(KitTestPose(centre));
        actor->AttachShape(*m_Physics->CreateShape(KitGeometry::Box(halfExtents), *m_Material, flags));
        actor->userData = const_cast<char*>(name);
        m_Scene->AddActor(*actor);
        m_Actors.push_back(actor);
        return *actor;
    }

    /// Radius 0.5, cylinder 1, step 0.3, offset 0.08, slope 45 degrees, centre at (x, y, 0).
    KitCapsuleControllerDesc Description(float x, float y, const char* name)
    {
        // The centre is half the cylinder plus the radius above the foot, 0.5 + 0.5 = 1. On a
        // floor at y = 0 the capsule therefore rests at 1.08, the contact offset included, which
        // is the height many of the tests start from or expect.
        KitCapsuleControllerDesc desc;
        desc.position[0] = x;
        desc.position[1] = y;
        // The limit is the cosine of the steepest slope, here cos 45°.
        desc.slopeLimit = 0.7071f;
        desc.contactOffset = 0.08f;
        desc.stepOffset = 0.3f;
        desc.radius = 0.5f;
        desc.height = 1.0f;
        desc.material = m_Material;
        desc.reportCallback = &m_Hits;
        desc.userData = const_cast<char*>(name);
        return desc;
    }

    static double Y(const KitController& controller)
    {
        // The controller keeps its position in double, so the tests can check small moves without
        // rounding to float first.
        double position[3];
        controller.GetPosition(position);
        return position[1];
    }
    static double X(const KitController& controller)
    {
        double position[3];
        controller.GetPosition(position);
        return position[0];
    }

    KitScene* m_Scene = nullptr;
    KitControllerManager* m_Manager = nullptr;
    // Descriptions point to this log, and it keeps growing from move to move. A test that checks a
    // second move has to clear it first.
    HitLog m_Hits;
};

struct DescriptionCase
{
    const char* name;
    // Changes one field of a description that is otherwise valid, so a refusal can only be due to
    // that field.
    void (*change)(KitCapsuleControllerDesc&);
};

TEST_F(KitControllerTest, InvalidDescriptionsAreRefused)
{
    // The step of 2.5 is above the capsule's whole height of 1 + 2 × 0.5 = 2. The last three
    // values are finite and positive, so a check for sign and finiteness alone would let them
    // through.
    const DescriptionCase cases[] = {
        {"no contact offset", [](KitCapsuleControllerDesc& d) { d.contactOffset = 0.0f; }},
        {"a negative step", [](KitCapsuleControllerDesc& d) { d.stepOffset = -0.1f; }},
        {"a step above the capsule", [](KitCapsuleControllerDesc& d) { d.stepOffset = 2.5f; }},
        {"a negative slope", [](KitCapsuleControllerDesc& d) { d.slopeLimit = -0.1f; }},
        {"no radius", [](KitCapsuleControllerDesc& d) { d.radius = 0.0f; }},
        {"no height", [](KitCapsuleControllerDesc& d) { d.height = 0.0f; }},
        {"no material", [](KitCapsuleControllerDesc& d) { d.material = nullptr; }},
        {"a volume growth below 1", [](KitCapsuleControllerDesc& d) { d.volumeGrowth = 0.5f; }},
        {"a position that is not finite", [](KitCapsuleControllerDesc& d) { d.position[2] = std::nan(""); }},
        {"an up direction of no length", [](KitCapsuleControllerDesc& d) { d.upDirection = Vector3f(); }},
        {"a radius past the sizes simulated", [](KitCapsuleControllerDesc& d) { d.radius = 1.8e25f; }},
        {"a height past the sizes simulated", [](KitCapsuleControllerDesc& d) { d.height = 4.5e30f; }},
        {"a contact offset past the sizes simulated", [](KitCapsuleControllerDesc& d) { d.contactOffset = 2e6f; }},
    };
    // Without this check a fault in the shared description would make every case below pass for
    // the wrong reason.
    EXPECT_TRUE(Description(0.0f, 2.0f, "valid").IsValid());
    for (const DescriptionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitCapsuleControllerDesc desc = Description(0.0f, 2.0f, "refused");
        c.change(desc);
        EXPECT_FALSE(desc.IsValid());
        // CreateController has to refuse by itself and not count on the caller having asked
        // IsValid. The count after the loop shows that no refused controller stayed registered.
        EXPECT_EQ(m_Manager->CreateController(desc), nullptr);
    }
    EXPECT_EQ(m_Manager->GetNbControllers(), 0u);
}

TEST_F(KitControllerTest, TheManagerFindsEachControllerByItsCapsule)
{
    KitController* first = m_Manager->CreateController(Description(0.0f, 2.0f, "first"));
    KitController* second = m_Manager->CreateController(Description(5.0f, 2.0f, "second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_Manager->GetNbControllers(), 2u);
    EXPECT_EQ(m_Manager->FindController(*first->GetActor()), first);
    EXPECT_EQ(m_Manager->FindController(*second->GetActor()), second);
    // An actor that belongs to no controller gives null and not the nearest or first one.
    KitActor& box = AddBox("box", Vector3f(0.0f, -1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(m_Manager->FindController(box), nullptr);
    EXPECT_EQ(first->GetActor()->GetScene(), m_Scene);
    EXPECT_EQ(first->GetShape()->GetGeometryType(), kKitGeometryCapsule);
    // Releasing the first must take it off the manager's list without disturbing the lookup of the
    // second.
    first->Release();
    EXPECT_EQ(m_Manager->GetNbControllers(), 1u);
    EXPECT_EQ(m_Manager->FindController(*second->GetActor()), second);
    // The manager's release takes the rest with it.
}

TEST_F(KitControllerTest, OverlapRecoveryPushesTheCapsuleOutOnlyWhenOn)
{
    for (const bool recovery : {false, true})
    {
        SCOPED_TRACE(recovery ? "on" : "off");
        // Set before the controller is created and moved, with a fresh floor and capsule in each
        // pass, so that the setting is the only difference between the two.
        m_Manager->SetOverlapRecoveryModule(recovery);
        AddBox("floor", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(10.0f, 0.5f, 10.0f));
        // Sunk 0.2 into the floor.
        KitController* controller = m_Manager->CreateController(Description(0.0f, 0.8f, "sunk"));
        ASSERT_NE(controller, nullptr);
        // The move of 0.01 is above the minimum of 0.001, so it is really made. With recovery the
        // capsule is lifted from 0.8 to its resting height of 1.08; without it, it only sinks
        // further.
        controller->Move(Vector3f(0.0f, -0.01f, 0.0f), 0.001f, 0.0f, KitControllerFilters());
        if (recovery)
            EXPECT_NEAR(Y(*controller), 1.08, 0.01);
        else
            EXPECT_LT(Y(*controller), 0.8);
        controller->Release();
        // The floor is the one actor in the list. It goes now so that the second pass does not
        // have two floors, and the list is cleared so that no released pointer stays in it.
        m_Actors.back()->Release();
        m_Actors.clear();
    }
}

TEST_F(KitControllerTest, TheControllerFilterDecidesWhetherControllersMeet)
{
    AddBox("floor", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(10.0f, 0.5f, 10.0f));
    // Both start at the resting height, so the small downward part of the move is enough to report
    // the floor.
    KitController* mover = m_Manager->CreateController(Description(0.0f, 1.08f, "mover"));
    KitController* other = m_Manager->CreateController(Description(2.0f, 1.08f, "other"));
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(mover->Move(Vector3f(2.0f, -0.01f, 0.0f), 0.001f, 0.02f, KitControllerFilters()),
        kKitControllerCollisionSides | kKitControllerCollisionDown);
    // The other stands at x = 2. Two radii of 0.5 and the contact offset of 0.08 stop the mover at
    // 0.92, although it was asked to go to 2.
    EXPECT_NEAR(X(*mover), 2.0 - 1.0 - 0.08, 0.02);
    // The sideways part of the move is swept before the downward part, so the controller is logged
    // before the floor.
    EXPECT_EQ(m_Hits.hits, (std::vector<std::string>{"controller other side", "shape floor down"}));
    EXPECT_FLOAT_EQ(mover->GetLastElapsedTime(), 0.02f);

    m_Hits.hits.clear();
    RefuseAll refuse;
    KitControllerFilters filters;
    filters.controllerFilter = &refuse;
    EXPECT_EQ(mover->Move(Vector3f(2.0f, -0.01f, 0.0f), 0.001f, 0.02f, filters), kKitControllerCollisionDown);
    // From 0.92 the full move of 2 leads to about 2.92, past the other controller at 2. With the
    // filter refusing the pair, neither the flags nor the log mention it.
    EXPECT_GT(X(*mover), 2.5);
    EXPECT_EQ(m_Hits.hits, (std::vector<std::string>{"shape floor down"}));
}

TEST_F(KitControllerTest, TriggersAndStaticsLeftOutAreNotMet)
{
    AddBox("floor", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(10.0f, 0.5f, 10.0f));
    // The box spans x from 1 to 2 and y from 0 to 2, right across the path, so a solid one would
    // stop the capsule well short of 3.
    AddBox("trigger", Vector3f(1.5f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 2.0f), kKitShapeSceneQuery | kKitShapeTrigger);
    KitController* controller = m_Manager->CreateController(Description(0.0f, 1.08f, "mover"));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->Move(Vector3f(3.0f, -0.01f, 0.0f), 0.001f, 0.0f, KitControllerFilters()), kKitControllerCollisionDown);
    EXPECT_NEAR(X(*controller), 3.0, 1e-5);
    // Without static actors in the filter the floor is not there either.
    KitControllerFilters dynamicOnly;
    // With only dynamic actors in the filter, the capsule sinks the full 0.5 into the floor, to
    // 0.58, and no collision flag is set.
    dynamicOnly.filterFlags = kKitQueryDynamic;
    EXPECT_EQ(controller->Move(Vector3f(0.0f, -0.5f, 0.0f), 0.001f, 0.0f, dynamicOnly), 0);
    EXPECT_NEAR(Y(*controller), 1.08 - 0.5, 1e-3);
}

TEST_F(KitControllerTest, MovesShorterThanTheMinimumAreNotMade)
{
    AddBox("floor", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(10.0f, 0.5f, 10.0f));
    KitController* controller = m_Manager->CreateController(Description(0.0f, 3.0f, "mover"));
    ASSERT_NE(controller, nullptr);
    // 0.005 is below the minimum of 0.01, so no part of it is made and the height is compared
    // exactly. The second move of 0.05 is above it and is made in full. The foot is 2 above the
    // floor, so no contact takes part.
    EXPECT_EQ(controller->Move(Vector3f(0.0f, -0.005f, 0.0f), 0.01f, 0.0f, KitControllerFilters()), 0);
    EXPECT_EQ(Y(*controller), 3.0);
    controller->Move(Vector3f(0.0f, -0.05f, 0.0f), 0.01f, 0.0f, KitControllerFilters());
    EXPECT_NEAR(Y(*controller), 2.95, 1e-6);
}
} // namespace
