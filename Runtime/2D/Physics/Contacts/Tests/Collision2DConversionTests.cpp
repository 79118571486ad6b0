// What a script's collision message gets: the managed Collision2D made from a contact record, seen
// from each collider of the pair, and the ContactPoint2D array of the pair's live record, whose
// managed layout is the native one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Contacts/Collision2DConversion.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Looks the field up by name and copies sizeof(T) bytes from the object's address plus the field's
// offset, so T must have the managed field's exact size. A name that is not found records a
// failure and yields a zero value, which lets the remaining checks run. The object itself is not
// checked for null here; callers assert that first.
template<class T>
T ReadCollisionField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name);
    EXPECT_NE(field, nullptr) << name;
    T value{};
    if (field != nullptr)
        std::memcpy(&value, reinterpret_cast<const char*>(object) + GetScriptingFieldOffset(field), sizeof(T));
    return value;
}

// One contact seen from two sides: a ground collider without a Rigidbody2D, whose top is at y =
// 0.5, and a moving box with a body resting on it. The ground's missing body is what exercises the
// zero body IDs and the null body arguments.
class Collision2DConversionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp with scope still null; gtest then skips the test body
        // but runs TearDown, where resetting a null pointer does nothing.
        ASSERT_TRUE(EnsureTestManagedRuntime());
        scope = std::make_unique<Physics2DTestScope>();
        GameObject* groundNode = scope->MakeNode("Ground");
        ground = scope->Add<BoxCollider2D>(*groundNode);
        ground->SetSize(Vector2f(20.0f, 1.0f));
        GameObject* boxNode = scope->MakeNode("Box");
        boxNode->GetTransform()->SetPosition(Vector3f(0.0f, 0.99f, 0.0f));
        body = scope->Add<Rigidbody2D>(*boxNode);
        // Without gravity the step adds no downward speed, so the relative velocity can be
        // expected to have a y of 0.
        body->SetGravityScale(0.0f);
        box = scope->Add<BoxCollider2D>(*boxNode);
        // Written to the solver body directly, and before the step, so that the record which the
        // step makes already carries the motion of 3 along x.
        body->GetBody()->m_LinearVelocity = solver2d::b2Vec2{3.0f, 0.0f};
        scope->Step();
    }
    void TearDown() override { scope.reset(); }

    // Returns a pointer into the manager's own records, or null when the pair has none, so a test
    // asserts on it before use.
    Contact2DRecord* Record() { return scope->Manager().GetContacts()->FindRecord(ground, box); }

    // The colliders and the body below are made through this scope and are plain pointers, not to
    // be used once TearDown has reset it.
    std::unique_ptr<Physics2DTestScope> scope;
    BoxCollider2D* ground = nullptr;
    BoxCollider2D* box = nullptr;
    Rigidbody2D* body = nullptr;
};
} // namespace

TEST_F(Collision2DConversionTest, TheCollisionNamesTheIncomingSideAndItsVelocityRelativeToTheReceiver)
{
    Contact2DRecord* record = Record();
    ASSERT_NE(record, nullptr);
    ScriptingClassPtr klass = GetCoreScriptingClasses().Class(kCoreRowCollision2D);
    ASSERT_NE(klass, nullptr);
    const struct
    {
        Collider2D* receiver;
        Collider2D* incoming;
        // An ID of 0 stands for no body, which is the ground's case on either side of the table.
        int32_t incomingBody, receivingBody;
        // Incoming velocity minus receiving velocity: with the box receiving it is 0 - 3 = -3,
        // with the ground receiving it is 3 - 0 = 3.
        float velocityX;
    } cases[] = {
        {box, ground, 0, body->GetInstanceID(), -3.0f},
        {ground, box, body->GetInstanceID(), 0, 3.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.receiver == box ? "the box receives" : "the ground receives");
        // The conversion takes its point of view from this field, so it must be set before each
        // call; the same record then serves both rows.
        record->receiver = row.receiver;
        // Through the module interface, as the script message dispatcher converts it.
        ScriptingObjectPtr collision = GetPhysics2DModuleInterface().ConvertCollision2DToManaged(
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record)));
        ASSERT_NE(collision, nullptr);
        EXPECT_EQ(GetManagedObjectClass(collision), klass);
        EXPECT_EQ(ReadCollisionField<int32_t>(collision, klass, "m_Collider"), row.incoming->GetInstanceID());
        EXPECT_EQ(ReadCollisionField<int32_t>(collision, klass, "m_OtherCollider"), row.receiver->GetInstanceID());
        EXPECT_EQ(ReadCollisionField<int32_t>(collision, klass, "m_Rigidbody"), row.incomingBody);
        EXPECT_EQ(ReadCollisionField<int32_t>(collision, klass, "m_OtherRigidbody"), row.receivingBody);
        EXPECT_EQ(ReadCollisionField<void*>(collision, klass, "m_Contacts"), nullptr) << "made when first asked for";
        const Vector2f velocity = ReadCollisionField<Vector2f>(collision, klass, "m_RelativeVelocity");
        EXPECT_NEAR(velocity.x, row.velocityX, 1e-3f);
        EXPECT_NEAR(velocity.y, 0.0f, 1e-3f);
        EXPECT_EQ(ReadCollisionField<int32_t>(collision, klass, "m_Enabled"), 1);
    }
    // A zero handle stands for no record and converts to null.
    EXPECT_EQ(ConvertContact2DRecordToManaged(0), nullptr);
}

// No record is passed in: CreateCollisionContacts finds the pair's record from the two colliders.
// The incoming collider and its body come out in the "other" IDs, the receiving ones in the plain
// IDs. The box lies above the ground, so the normal from ground to box is +1 in y, and -1 the
// other way.
TEST_F(Collision2DConversionTest, TheContactArrayIsTheLiveRecordsPointsFromTheReceiversSide)
{
    const struct
    {
        const char* side;
        Collider2D* incoming;
        Collider2D* receiving;
        Rigidbody2D* rigidbody;
        Rigidbody2D* otherRigidbody;
        float normalY, velocityX;
    } cases[] = {
        // From the incoming collider towards the receiving one, with the incoming one's motion
        // relative to the receiver.
        {"the box receives", ground, box, nullptr, body, 1.0f, -3.0f},
        {"the ground receives", box, ground, body, nullptr, -1.0f, 3.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.side);
        ScriptingArrayPtr points =
            CreateCollisionContacts(row.incoming, row.receiving, row.rigidbody, row.otherRigidbody, true);
        ASSERT_NE(points, nullptr);
        // The box's flat side on the ground gives two contact points. This is an assertion because
        // the loop below reads both elements without a further check.
        ASSERT_EQ(GetScriptingArrayLength(points), 2);
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            ContactPoint2D point;
            // A plain byte copy is right only while the managed and native structs agree field by
            // field, which the layout test below guards.
            std::memcpy(&point, GetScriptingArrayElementPtr(points, i, sizeof(ContactPoint2D)), sizeof(point));
            // The surfaces meet at the ground's top, half of its height of 1; the tolerance leaves
            // room for the small overlap the box starts with.
            EXPECT_NEAR(point.point[1], 0.5f, 0.05f);
            EXPECT_NEAR(point.normal[0], 0.0f, 1e-5f);
            EXPECT_NEAR(point.normal[1], row.normalY, 1e-5f);
            EXPECT_NEAR(point.relativeVelocity[0], row.velocityX, 1e-3f);
            EXPECT_EQ(point.otherColliderID, row.incoming->GetInstanceID());
            EXPECT_EQ(point.colliderID, row.receiving->GetInstanceID());
            EXPECT_EQ(point.otherRigidbodyID, row.rigidbody != nullptr ? row.rigidbody->GetInstanceID() : 0);
            EXPECT_EQ(point.rigidbodyID, row.otherRigidbody != nullptr ? row.otherRigidbody->GetInstanceID() : 0);
            EXPECT_EQ(point.enabled, 1);
        }
    }
    // Nothing for a missing or doubled collider, or a pair that does not touch.
    EXPECT_EQ(GetScriptingArrayLength(CreateCollisionContacts(nullptr, box, nullptr, nullptr, true)), 0);
    EXPECT_EQ(GetScriptingArrayLength(CreateCollisionContacts(box, box, nullptr, nullptr, true)), 0);
    // At y = 5 the box is far above the ground's top at 0.5. The step has to follow the move so
    // that the contact has ended before the array is asked for again.
    box->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    scope->Step();
    EXPECT_EQ(GetScriptingArrayLength(CreateCollisionContacts(ground, box, nullptr, body, true)), 0);
}

// Contact points are copied between native and managed memory as raw bytes, so a field moved on
// one side would silently put values under the wrong name. Three float pairs take 0 to 24, then
// the fields follow every 4 bytes up to 52.
TEST_F(Collision2DConversionTest, TheManagedContactPointIsLaidOutAsTheNativeOne)
{
    ScriptingClassPtr klass = GetCoreScriptingClasses().Class(kCoreRowContactPoint2D);
    ASSERT_NE(klass, nullptr);
    const struct
    {
        const char* field;
        int offset;
    } cases[] = {
        {"m_Point", 0}, {"m_Normal", 8}, {"m_RelativeVelocity", 16}, {"m_Separation", 24}, {"m_NormalImpulse", 28},
        {"m_TangentImpulse", 32}, {"m_Collider", 36}, {"m_OtherCollider", 40}, {"m_Rigidbody", 44},
        {"m_OtherRigidbody", 48}, {"m_Enabled", 52},
    };
    // A value type's field offsets count the object header it would have when boxed.
    ScriptingFieldPtr first = GetScriptingClassFieldByName(klass, "m_Point");
    ASSERT_NE(first, nullptr);
    // Taking the first field's offset as the header makes the other offsets relative to it: with a
    // header of 16 bytes, m_Normal would report 24, and 24 - 16 gives 8.
    const int header = GetScriptingFieldOffset(first);
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.field);
        ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, row.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(GetScriptingFieldOffset(field) - header, row.offset);
    }
}
