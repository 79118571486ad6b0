// Rigidbody2D: its stored form and the conversions of older data, the repairs after loading, the
// body it builds (type mapping, sleep state), every setter's range and NaN repair, the
// freeze-position wheel joints, the auto-mass warning, the drag behaviour, and what becomes of
// the colliders' fixtures when the body goes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Bodies/Tests/StoredRigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Joints/WheelJoint.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
using solver2d::b2Body;

// NaN compares false with everything, so a plain min/max clamp can let it through. The tests
// therefore expect it to become a field's default, while infinities end at the nearest limit of
// the range.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Each test gets a fresh physics scope. AddBody gives a component already on a GameObject, with
// its solver body built; LoadBody gives one filled from stored data that is on no GameObject yet.
// TearDown then checks that the test left no physics memory behind.
class Rigidbody2DTest : public testing::Test
{
protected:
    // The position is set before the component is added, because adding it builds the solver body
    // at once, at the Transform's pose. The other order would start the body at the node's old
    // place and leave the move to a later synchronisation.
    Rigidbody2D* AddBody(const char* name, const Vector3f& position, GameObject* parent = nullptr)
    {
        GameObject* node = scope->MakeNode(name, parent);
        node->GetTransform()->SetPosition(position);
        return scope->Add<Rigidbody2D>(*node);
    }
    /// A body whose fields come from `stored`, applied as a load applies it.
    Rigidbody2D* LoadBody(StoredRigidbody2D& stored)
    {
        // No GameObject is involved here, so a test that needs the solver body must append the
        // component to a node afterwards.
        auto* body = static_cast<Rigidbody2D*>(scope->MakeObject(Rigidbody2D::GetClassTypeRecord()));
        StoredObject object = StoreObject(stored);
        ReadTypeChecked(object.tree, object.bytes, *body, 0, GetFieldRenameRegistry(), "Rigidbody2D");
        // Must follow the read: it repairs the fields in place, so values read after it would keep
        // their NaN or out-of-range contents.
        body->CheckConsistency();
        return body;
    }

    void TearDown() override
    {
        // The scope has to go before the count is taken, since its objects still hold physics
        // memory while it lives.
        scope.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
    }

    // Members are initialised in declaration order, so this baseline must stay above scope.
    // Declared below it, the baseline would include the scope's own allocations and the comparison
    // in TearDown would no longer match.
    size_t m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>();
};

// The kinematic flag decides the type up to version 3, and the fixed angle becomes a constraint at
// version 1. From version 4 the stored body type counts by itself.
TEST_F(Rigidbody2DTest, OlderStoredVersionsConvertTheKinematicFlagAndTheFixedAngle)
{
    struct Case
    {
        int32_t version;
        int32_t bodyType;
        bool isKinematic;
        bool fixedAngle;
        int32_t constraints;
        int32_t expectedType;
        int32_t expectedConstraints;
    };
    // In the first row the flag is false but the type is 1, so kKinematic can come from the type
    // alone. In the third, version 3 with type 0 and the flag set also gives kKinematic, and its
    // constraints value 1 passes through unchanged. In the sixth, version 1 with a fixed angle and
    // constraints 0 gives kFreezeRotation.
    const Case cases[] = {
        {4, 1, false, false, 3, Rigidbody2D::kKinematic, 3},
        {4, 2, true, true, 0, Rigidbody2D::kStatic, 0}, // old fields are not read at version 4
        {3, 0, true, false, 1, Rigidbody2D::kKinematic, 1},
        {3, 0, false, false, 0, Rigidbody2D::kDynamic, 0},
        {2, 0, true, false, 2, Rigidbody2D::kKinematic, 2},
        {1, 0, false, true, 0, Rigidbody2D::kDynamic, Rigidbody2D::kFreezeRotation},
        {1, 0, true, false, 0, Rigidbody2D::kKinematic, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " kinematic " << c.isKinematic);
        StoredRigidbody2D stored;
        stored.version = c.version;
        stored.bodyType = c.bodyType;
        stored.isKinematic = c.isKinematic;
        stored.fixedAngle = c.fixedAngle;
        stored.constraints = c.constraints;
        const Rigidbody2D* body = LoadBody(stored);
        EXPECT_EQ(body->GetBodyType(), c.expectedType);
        EXPECT_EQ(body->GetConstraints(), c.expectedConstraints);
    }
}

// The tree is built from the class's own transfer code, so a field added, dropped, renamed or
// moved there shows up here as a change of the stored form.
TEST_F(Rigidbody2DTest, TheStoredFormListsItsFieldsInOrderAtVersionFourWithTheirFlags)
{
    auto* body = static_cast<Rigidbody2D*>(scope->MakeObject(Rigidbody2D::GetClassTypeRecord()));
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, body, static_cast<int32_t>(sizeof(Rigidbody2D)));
    build.TransferRoot(*body, "Rigidbody2D");
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, Rigidbody2D::kSerializedVersion);
    std::vector<std::string> names;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
    {
        const std::string name = child.Name();
        // Names are kept in the order of the walk, so the comparison at the end catches a wrong
        // order as well as a missing or extra field.
        names.push_back(name);
        // The flags are masked to the bit in question below, so other bits on the same field may
        // change without failing the test.
        const uint32_t flags = child.GetNode().m_MetaFlag;
        if (name == "m_BodyType")
            EXPECT_EQ(flags & 0x800000u, 0x800000u);
        else if (name == "m_Constraints")
            EXPECT_EQ(flags & 0x400000u, 0x400000u);
        else if (name == "m_Material")
        {
            EXPECT_STREQ(child.Type(), "PPtr<PhysicsMaterial2D>");
            // For the material reference the flag sits on the path ID inside the pointer, not on
            // the m_Material node itself.
            EXPECT_EQ(FindStoredChild(child, "m_PathID").GetNode().m_MetaFlag & 1u, 1u);
        }
    }
    // The old kinematic flag and fixed angle have no entry here: they are read from older data but
    // no longer belong to the current form.
    const std::vector<std::string> expected = {"m_GameObject", "m_BodyType", "m_Simulated",
        "m_UseFullKinematicContacts", "m_UseAutoMass", "m_Mass", "m_LinearDrag", "m_AngularDrag", "m_GravityScale",
        "m_Material", "m_Interpolate", "m_SleepingMode", "m_CollisionDetection", "m_Constraints"};
    EXPECT_EQ(names, expected);
}

TEST_F(Rigidbody2DTest, CheckConsistencyRepairsRangesEnumerationsAndNaN)
{
    struct Case
    {
        const char* what;
        StoredRigidbody2D stored;
    };
    // A bad enumeration falls back to its default and is not clamped to the nearest value: body
    // type 3 becomes kDynamic, not kStatic. Without that repair ToSolverBodyType would turn the 3
    // into a static solver body.
    StoredRigidbody2D bad;
    bad.mass = kNaN;
    bad.linearDrag = kNaN;
    bad.angularDrag = kNaN;
    bad.gravityScale = kNaN;
    bad.bodyType = 3;
    bad.interpolate = 3;
    bad.sleepingMode = 7;
    bad.collisionDetection = 2;
    const Rigidbody2D* body = LoadBody(bad);
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
    EXPECT_FLOAT_EQ(body->GetLinearDrag(), 0.0f);
    EXPECT_FLOAT_EQ(body->GetAngularDrag(), 0.05f);
    EXPECT_FLOAT_EQ(body->GetGravityScale(), 1.0f);
    EXPECT_EQ(body->GetBodyType(), Rigidbody2D::kDynamic);
    EXPECT_EQ(body->GetInterpolation(), Rigidbody2D::kInterpolateNone);
    EXPECT_EQ(body->GetSleepMode(), Rigidbody2D::kStartAwake);
    EXPECT_EQ(body->GetCollisionDetection(), 0);

    // Infinities and values beyond a limit are clamped, not replaced by the default. Mass -5 rises
    // to kMinMass and negative angular drag to 0, while gravity scale may be negative and so has a
    // lower limit of -kMaxValue.
    StoredRigidbody2D far;
    far.mass = -5.0f;
    far.linearDrag = kInf;
    far.angularDrag = -1.0f;
    far.gravityScale = -kInf;
    far.bodyType = -1;
    far.interpolate = -2;
    body = LoadBody(far);
    EXPECT_FLOAT_EQ(body->GetMass(), Rigidbody2D::kMinMass);
    EXPECT_FLOAT_EQ(body->GetLinearDrag(), Rigidbody2D::kMaxValue);
    EXPECT_FLOAT_EQ(body->GetAngularDrag(), 0.0f);
    EXPECT_FLOAT_EQ(body->GetGravityScale(), -Rigidbody2D::kMaxValue);
    EXPECT_EQ(body->GetBodyType(), Rigidbody2D::kDynamic);
    EXPECT_EQ(body->GetInterpolation(), Rigidbody2D::kInterpolateNone);
}

// The same limits as after loading must hold at run time, and the repaired value must reach the
// solver body as well as the component.
TEST_F(Rigidbody2DTest, SettersClampTheirValuesAndMapNaNToTheFieldsDefault)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    struct Case
    {
        float value;
        float mass, linearDrag, angularDrag, gravityScale;
    };
    // One input goes to all four setters. For -3 the mass becomes kMinMass and both drags 0, but
    // the gravity scale keeps -3. For 2.0e6 all four stop at 1.0e6. For NaN each field takes its
    // own default: 1, 0, 0.05 and 1.
    const Case cases[] = {
        {2.5f, 2.5f, 2.5f, 2.5f, 2.5f},
        {-3.0f, Rigidbody2D::kMinMass, 0.0f, 0.0f, -3.0f},
        {0.0f, Rigidbody2D::kMinMass, 0.0f, 0.0f, 0.0f},
        {2.0e6f, 1.0e6f, 1.0e6f, 1.0e6f, 1.0e6f},
        {-kInf, Rigidbody2D::kMinMass, 0.0f, 0.0f, -1.0e6f},
        {kNaN, 1.0f, 0.0f, 0.05f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // This relies on auto-mass being off, as it is on a new body; with it on, SetMass logs a
        // warning and changes nothing.
        body->SetMass(c.value);
        body->SetLinearDrag(c.value);
        body->SetAngularDrag(c.value);
        body->SetGravityScale(c.value);
        EXPECT_FLOAT_EQ(body->GetMass(), c.mass);
        EXPECT_FLOAT_EQ(body->GetLinearDrag(), c.linearDrag);
        EXPECT_FLOAT_EQ(body->GetAngularDrag(), c.angularDrag);
        EXPECT_FLOAT_EQ(body->GetGravityScale(), c.gravityScale);
        // The getters may answer from the component's own fields, so the solver's copies are
        // compared separately to prove that the setters pushed the repaired value on.
        const b2Body& solver = *body->GetBody();
        EXPECT_FLOAT_EQ(solver.m_Mass, c.mass);
        EXPECT_FLOAT_EQ(solver.m_LinearDamping, c.linearDrag);
        EXPECT_FLOAT_EQ(solver.m_AngularDamping, c.angularDrag);
        EXPECT_FLOAT_EQ(solver.m_GravityScale, c.gravityScale);
    }
}

TEST_F(Rigidbody2DTest, TheBodyTypeMapsOntoTheSolversTypes)
{
    struct Case
    {
        int32_t type;
        solver2d::b2BodyType solver;
    };
    // Values outside the enumeration, here 3 and -1, map to a static body, the one that cannot
    // start moving on its own.
    for (const Case c : {Case{0, solver2d::kDynamicBody}, Case{1, solver2d::kKinematicBody},
             Case{2, solver2d::kStaticBody}, Case{3, solver2d::kStaticBody}, Case{-1, solver2d::kStaticBody}})
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Rigidbody2D::ToSolverBodyType(c.type), c.solver);
    }
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    // A new body is dynamic, so starting with 1 and ending with 0 makes each call a real change of
    // type.
    for (const int32_t type : {1, 2, 0})
    {
        body->SetBodyType(type, false);
        EXPECT_EQ(body->GetBody()->m_Type, Rigidbody2D::ToSolverBodyType(type));
    }
}

// The sleep state at creation depends on the stored mode and type, which is why the body is loaded
// first and put on a GameObject afterwards.
TEST_F(Rigidbody2DTest, StartAsleepAndStaticBodiesAreCreatedAsleep)
{
    struct Case
    {
        int32_t type;
        int32_t sleepMode;
        bool awake;
        bool sleepAllowed;
    };
    const Case cases[] = {
        {Rigidbody2D::kDynamic, Rigidbody2D::kStartAwake, true, true},
        {Rigidbody2D::kDynamic, Rigidbody2D::kStartAsleep, false, true},
        {Rigidbody2D::kDynamic, Rigidbody2D::kNeverSleep, true, false},
        // Created asleep with sleeping allowed; the load's settings push then clears the flag (a
        // static body stays asleep).
        {Rigidbody2D::kStatic, Rigidbody2D::kNeverSleep, false, false},
        {Rigidbody2D::kStatic, Rigidbody2D::kStartAwake, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " sleep mode " << c.sleepMode);
        StoredRigidbody2D stored;
        stored.bodyType = c.type;
        stored.sleepingMode = c.sleepMode;
        Rigidbody2D* body = LoadBody(stored);
        // Appending the component is what builds the solver body, so the stored mode has to be in
        // place by now. Setting it later would change the sleep flag but not put the body to
        // sleep.
        scope->MakeNode("Body")->AppendComponent(*body);
        ASSERT_NE(body->GetBody(), nullptr);
        EXPECT_EQ(body->GetBody()->IsAwake(), c.awake);
        EXPECT_EQ((body->GetBody()->m_Flags & b2Body::kSleepAllowed) != 0, c.sleepAllowed);
    }
}

TEST_F(Rigidbody2DTest, ALoadWithTheSleepBitPutsStartAsleepBodiesToSleepAndWakesTheOthers)
{
    struct Case
    {
        int32_t sleepMode;
        bool awake;
    };
    for (const Case c : {Case{Rigidbody2D::kStartAsleep, false}, Case{Rigidbody2D::kStartAwake, true},
             Case{Rigidbody2D::kNeverSleep, true}})
    {
        SCOPED_TRACE(c.sleepMode);
        Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
        body->SetSleepMode(c.sleepMode);
        // The body is first put in the opposite of the expected state. If the load did nothing,
        // the final check would then fail instead of passing by accident.
        if (c.awake)
            body->GetBody()->PutToSleep();
        else
            body->GetBody()->Wake();
        body->ApplyLoadedState(0x8);
        EXPECT_EQ(body->GetBody()->IsAwake(), c.awake);
    }
}

// Unlike creation or a load with the sleep bit, the setter leaves an awake body awake.
TEST_F(Rigidbody2DTest, SettingStartAsleepAtRunTimeOnlyChangesTheSleepFlag)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    // Clears the sleep-allowed bit first, so that finding it set after the next call proves that
    // call set it.
    body->SetSleepMode(Rigidbody2D::kNeverSleep);
    EXPECT_EQ(body->GetBody()->m_Flags & b2Body::kSleepAllowed, 0);
    body->SetSleepMode(Rigidbody2D::kStartAsleep);
    EXPECT_NE(body->GetBody()->m_Flags & b2Body::kSleepAllowed, 0);
    EXPECT_TRUE(body->GetBody()->IsAwake());
}

// A wheel joint lets its bodies slide along its axis and holds them across it. Freezing x
// therefore needs an axis along y, and freezing y one along x.
TEST_F(Rigidbody2DTest, FreezePositionBuildsWheelJointsToTheGroundAtTheCentreOfMass)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(2.0f, 3.0f, 0.0f));
    body->SetConstraints(Rigidbody2D::kFreezePositionX);
    // The cast is unchecked; the kind test below confirms that the joint really is a wheel joint.
    auto* x = static_cast<solver2d::b2WheelJoint*>(body->GetPositionXJoint());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(body->GetPositionYJoint(), nullptr);
    EXPECT_EQ(x->GetKind(), solver2d::kJointWheel);
    EXPECT_EQ(x->GetBodyA(), GetPhysics2DGroundBody());
    EXPECT_EQ(x->GetBodyB(), body->GetBody());
    EXPECT_FLOAT_EQ(x->m_LocalXAxisA.x, 0.0f);
    EXPECT_FLOAT_EQ(x->m_LocalXAxisA.y, 1.0f);
    // Without colliders the centre of mass is the body's origin, so the anchor lies at the
    // position given above, (2, 3).
    EXPECT_FLOAT_EQ(x->GetWorldAnchorA().x, 2.0f);
    EXPECT_FLOAT_EQ(x->GetWorldAnchorA().y, 3.0f);
    EXPECT_EQ(x->GetUserData(), nullptr);
    // Colliders with no Rigidbody2D above them hang on the ground body. If the joint turned off
    // collisions between its two bodies, a frozen body would pass through all of those.
    EXPECT_TRUE(x->GetCollideConnected());

    body->SetConstraints(Rigidbody2D::kFreezePositionX | Rigidbody2D::kFreezePositionY);
    auto* y = static_cast<solver2d::b2WheelJoint*>(body->GetPositionYJoint());
    ASSERT_NE(y, nullptr);
    EXPECT_FLOAT_EQ(y->m_LocalXAxisA.x, 1.0f);
    EXPECT_FLOAT_EQ(y->m_LocalXAxisA.y, 0.0f);

    // A new centre of mass (a collider away from the body's origin) moves both joints there.
    GameObject* node = body->GetGameObjectPtr();
    auto* box = scope->Add<BoxCollider2D>(*node);
    box->SetOffset(Vector2f(1.0f, 0.0f));
    // The joints are fetched again instead of through x and y, so the checks hold whether they
    // were moved or rebuilt. The body is at x = 2 and the box offset is 1, so the centre and both
    // anchors belong at x = 3.
    ASSERT_NE(body->GetPositionXJoint(), nullptr);
    const solver2d::b2Vec2 centre = body->GetBody()->GetWorldCenter();
    EXPECT_FLOAT_EQ(centre.x, 3.0f);
    EXPECT_FLOAT_EQ(body->GetPositionXJoint()->GetWorldAnchorA().x, 3.0f);
    EXPECT_FLOAT_EQ(body->GetPositionYJoint()->GetWorldAnchorA().x, 3.0f);

    // The body then moves only along the y axis through the centre.
    scope->Settings().SetGravity(Vector2f(5.0f, -9.81f));
    // Dropping the y bit frees the vertical axis. The sideways gravity of 5 would push the body
    // along x if the remaining joint did not hold it, so both parts of the result are put to the
    // test.
    body->SetConstraints(Rigidbody2D::kFreezePositionX);
    ASSERT_TRUE(scope->Step(10));
    EXPECT_NEAR(body->GetBody()->GetWorldCenter().x, 3.0f, 1e-3f);
    EXPECT_LT(body->GetBody()->GetWorldCenter().y, 3.0f);

    body->SetConstraints(0);
    EXPECT_EQ(body->GetPositionXJoint(), nullptr);
    EXPECT_EQ(body->GetPositionYJoint(), nullptr);

    // Capturing starts before the type change, so the single warning expected below covers both
    // calls: becoming static with no constraints must not log one.
    LogCapture capture;
    body->SetBodyType(Rigidbody2D::kStatic, false);
    body->SetConstraints(Rigidbody2D::kFreezePositionX);
    EXPECT_EQ(body->GetPositionXJoint(), nullptr) << "a static body never gets them";
    // The value is stored although no joint is built, so the setting is not lost while the body is
    // static.
    EXPECT_EQ(body->GetConstraints(), Rigidbody2D::kFreezePositionX);
    EXPECT_EQ(capture.CountContaining("Cannot use 'constraints' on a static body."), 1u);
}

TEST_F(Rigidbody2DTest, MassCannotBeSetUnderAutoMassAndAutoMassTakesTheCollidersMass)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    auto* box = scope->Add<BoxCollider2D>(*body->GetGameObjectPtr());
    box->SetSize(Vector2f(2.0f, 3.0f));
    body->SetUseAutoMass(true);
    // The mass follows the collider's area at its default density: 2 x 3 gives 6.
    EXPECT_NEAR(body->GetMass(), 6.0f, 1e-3f);
    // Started after the auto-mass setup, so the one entry expected can come only from SetMass.
    LogCapture capture;
    body->SetMass(10.0f);
    EXPECT_NEAR(body->GetMass(), 6.0f, 1e-3f);
    // Stops the test here if nothing was logged, since the lines below read the first entry.
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "Mass cannot be set on the rigid-body when it is using auto-mass.");
    EXPECT_EQ(capture.Entries()[0].type, kLogTypeWarning);
    EXPECT_EQ(capture.Entries()[0].instanceID, body->GetInstanceID());
}

// Dragging changes the solver's type but not the component's. A dynamic body reports kDynamic
// throughout while its solver body is kinematic, and ending the drag derives the solver type from
// that kept value again.
TEST_F(Rigidbody2DTest, DragBehaviourMakesOnlyADynamicSolverBodyKinematic)
{
    for (const int32_t type : {Rigidbody2D::kDynamic, Rigidbody2D::kKinematic, Rigidbody2D::kStatic})
    {
        SCOPED_TRACE(type);
        Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
        body->SetBodyType(type, false);
        body->SetDragBehaviour(true);
        const solver2d::b2BodyType expected =
            type == Rigidbody2D::kDynamic ? solver2d::kKinematicBody : Rigidbody2D::ToSolverBodyType(type);
        EXPECT_EQ(body->GetBody()->m_Type, expected);
        EXPECT_EQ(body->GetBodyType(), type);
        body->SetDragBehaviour(false);
        EXPECT_EQ(body->GetBody()->m_Type, Rigidbody2D::ToSolverBodyType(type));
    }
}

TEST_F(Rigidbody2DTest, TheCollidersOfADestroyedBodyMoveUpTheHierarchyOrToTheGround)
{
    // Middle is a child of Top, so the box has a second body above it to fall back on once its
    // nearest one goes.
    Rigidbody2D* top = AddBody("Top", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* middle = AddBody("Middle", Vector3f(0.0f, 1.0f, 0.0f), top->GetGameObjectPtr());
    auto* box = scope->Add<BoxCollider2D>(*middle->GetGameObjectPtr());
    ASSERT_EQ(box->GetBody(), middle->GetBody());
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    EXPECT_EQ(middle->GetAttachedColliders(attached), 1);

    // Destroys the component and leaves its GameObject and the box alive, so the box must find
    // another body further up.
    scope->DestroyNow(middle);
    EXPECT_EQ(box->GetBody(), top->GetBody());
    scope->DestroyNow(top);
    EXPECT_EQ(box->GetBody(), GetPhysics2DGroundBody());
    // The shapes must exist on the new body; fixtures that died with the old one and were not made
    // again would leave this list empty.
    EXPECT_FALSE(box->GetShapes().empty());
}

// In contrast to destroying just the component, the collider goes inactive too, so its fixtures
// disappear instead of moving to the ground body.
TEST_F(Rigidbody2DTest, DeactivatingTheGameObjectDestroysTheBodyAndItsFixtures)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    auto* box = scope->Add<BoxCollider2D>(*body->GetGameObjectPtr());
    ASSERT_FALSE(box->GetShapes().empty());
    body->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(body->GetBody(), nullptr);
    EXPECT_TRUE(box->GetShapes().empty());
    EXPECT_TRUE(IsPhysics2DWorldEmpty());
    body->GetGameObjectPtr()->SetActive(true);
    // Activation builds the solver body again, so a b2Body pointer kept from before must not be
    // used; the test asks GetBody each time.
    ASSERT_NE(body->GetBody(), nullptr);
    EXPECT_EQ(box->GetBody(), body->GetBody());
}

TEST_F(Rigidbody2DTest, BecomingStaticDuringAMoveGivesTheSavedVelocityAndDragBackFirst)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    body->SetLinearDrag(0.5f);
    // Written straight to the solver so that the move has a velocity to put aside.
    body->GetBody()->m_LinearVelocity = {1.0f, 2.0f};
    // A pending move drives the body by a velocity of its own with damping 0, and keeps the real
    // velocity and drag aside. The target has y = 0, so the 2 that GetVelocity reports can only be
    // the saved value.
    body->MovePosition(Vector2f(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearDamping, 0.0f);
    EXPECT_FLOAT_EQ(body->GetVelocity().y, 2.0f) << "the saved velocity while the move is pending";
    // The saved values must return before the type changes and the move is dropped; otherwise the
    // damping would stay at the move's 0 instead of 0.5.
    body->SetBodyType(Rigidbody2D::kStatic, false);
    EXPECT_FALSE(body->GetPoseRecord().movePositionPending);
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearDamping, 0.5f);
    EXPECT_EQ(body->GetBody()->m_Type, solver2d::kStaticBody);
}
} // namespace

namespace
{
TEST_F(Rigidbody2DTest, SimulatedTakesTheBodyOutOfTheWorldAndBackAtItsTransform)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(1.0f, 2.0f, 0.0f));
    // The solver body stays in existence but inactive, so GetBody can still be used while the body
    // is out of the simulation.
    body->SetSimulated(false, true);
    EXPECT_FALSE(body->GetBody()->IsActive());
    // Were the body still simulated, the steps would write its own pose over this one.
    body->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(-3.0f, 4.0f, 0.0f));
    ASSERT_TRUE(scope->Step(3));
    EXPECT_FLOAT_EQ(body->GetGameObjectPtr()->GetTransform()->GetPosition().y, 4.0f) << "not written while out";
    // Coming back, the body starts where its Transform is now, before any synchronisation.
    body->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(5.0f, 6.0f, 0.0f));
    // No step runs between moving the Transform and these checks, so the pose (5, 6) must have
    // been read by SetSimulated itself.
    body->SetSimulated(true, true);
    EXPECT_TRUE(body->GetBody()->IsActive());
    EXPECT_FLOAT_EQ(body->GetBody()->m_Pose.position.x, 5.0f);
    EXPECT_FLOAT_EQ(body->GetBody()->m_Pose.position.y, 6.0f);
}

TEST_F(Rigidbody2DTest, MoveTargetsThatAreNotANumberMoveNothingAndFarOnesAreKeptInRange)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    body->SetGravityScale(0.0f);
    // One NaN component is enough to reject the whole target: the valid y of 1 is not used either,
    // and no move becomes pending.
    body->MovePosition(Vector2f(kNaN, 1.0f));
    body->MoveRotation(kNaN);
    EXPECT_FALSE(body->GetPoseRecord().movePositionPending);
    EXPECT_FALSE(body->GetPoseRecord().moveRotationPending);
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearVelocity.x, 0.0f);
    // Infinity and -3.0e7 are clamped to kMaxValue and -kMaxValue. The move's velocity is the
    // distance to the target divided by the fixed step; from the origin, a step of 0.02 would give
    // 50 times kMaxValue.
    body->MovePosition(Vector2f(kInf, -3.0e7f));
    const float step = scope->FixedStep();
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearVelocity.x, Rigidbody2D::kMaxValue / step);
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearVelocity.y, -Rigidbody2D::kMaxValue / step);
}

TEST_F(Rigidbody2DTest, TheBodysFlagsFollowCollisionDetectionFreezeRotationAndGravityScale)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    // The reference can be held through the whole test because these setters change the solver
    // body in place and do not rebuild it.
    b2Body& solver = *body->GetBody();
    body->SetCollisionDetection(1);
    EXPECT_TRUE(solver.IsBullet());
    body->SetCollisionDetection(0);
    EXPECT_FALSE(solver.IsBullet());
    body->SetFreezeRotation(true);
    EXPECT_NE(solver.m_Flags & b2Body::kFixedRotation, 0);
    EXPECT_TRUE(body->GetFreezeRotation());
    body->SetFreezeRotation(false);
    EXPECT_EQ(solver.m_Flags & b2Body::kFixedRotation, 0);
    // A gravity scale change wakes a sleeping body unless the new scale is 0.
    solver.PutToSleep();
    // The zero scale has to be tried first: a scale of 2 wakes the body, after which it could no
    // longer show that 0 leaves it asleep.
    body->SetGravityScale(0.0f);
    EXPECT_FALSE(solver.IsAwake());
    body->SetGravityScale(2.0f);
    EXPECT_TRUE(solver.IsAwake());
    EXPECT_FLOAT_EQ(solver.m_GravityScale, 2.0f);
}
} // namespace
