// The contact queries over the manager's contact records: the touching rules (state, enabled,
// triggers), the layer, depth and normal filters on the other collider and on normals as the
// queried collider sees them, the capacity rule that writes whole point sets, the turn of a point
// set into the view of the collider on the record's second side, and the managed array form whose
// capacity is the array's length. Most records are written by the test so that normals and flags
// are exact; one world is stepped to check the records the solver leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Contacts/Collision2DConversion.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactQueries.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
namespace ContactQueries2D = Physics2DContactQueries;

// Most tests write records straight into the manager's table through Touch and query them without
// stepping, so the solver cannot alter the states, flags and normals under test. The fixture also
// compares memory use before and after each test, so a query that leaks physics or temporary
// memory fails whichever test ran it.
class Physics2DContactQueriesTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The written records go before the colliders they name.
        scope->Manager().GetContacts()->GetTable().Clear();
        // The scope must be gone before the byte counts are compared, because what it holds would
        // count as live memory.
        scope.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
        EXPECT_EQ(Physics2DTempAllocatedBytes(), m_TempBytes);
    }

    // The colliders have no Rigidbody2D and all sit at x = y = 0. That overlap is harmless where
    // no step is run; z is there for the depth filter, and layer for the layer filter.
    BoxCollider2D* AddCollider(const char* name, uint32_t layer = 0, float z = 0.0f)
    {
        GameObject* node = scope->MakeNode(name);
        node->SetLayer(layer);
        node->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, z));
        return scope->Add<BoxCollider2D>(*node);
    }

    struct WantedSet
    {
        /// As the subject sees it: pointing towards the subject.
        Vector2f normal;
        // How many of the set's two points count. Touch fills both slots regardless, so with 1 the
        // second slot holds a value that a query must not write out.
        int32_t pointCount = 2;
        bool enabled = true;
    };

    /// A record of (subject, other) holding `sets`, stored as the contact map stores them.
    Contact2DRecord& Touch(Collider2D* subject, Collider2D* other, const std::vector<WantedSet>& sets,
        Contact2DState state = kContact2DStay, bool enabled = true, bool trigger = false)
    {
        // Tells whether sorting by instance ID made the subject collider B, in which case the
        // wanted normal has to be stored reversed.
        bool swapped = false;
        const Contact2DKey key =
            MakeContact2DKey(subject, subject->GetInstanceID(), other, other->GetInstanceID(), &swapped);
        Contact2DRecord& record = scope->Manager().GetContacts()->GetTable().Insert(key);
        record.colliderA = key.colliderA;
        record.colliderB = key.colliderB;
        record.bodyA = record.colliderA->GetAttachedRigidbody(false);
        record.bodyB = record.colliderB->GetAttachedRigidbody(false);
        record.state = state;
        record.enabled = enabled;
        record.isTrigger = trigger;
        // Kept equal to the number of point sets written below.
        record.touchCount = int32_t(sets.size());
        const bool subjectIsA = !swapped;
        // Runs on across all sets so that every point differs: the first set holds 1 and 2, the
        // second 3 and 4. The first point therefore has a relative velocity of 10 and a normal
        // impulse of 1, which later tests expect.
        float value = 1.0f;
        for (const WantedSet& wanted : sets)
        {
            Contact2DPointSet set = {};
            set.enabled = wanted.enabled;
            // Uses the first shape of each collider, so a collider must already have built its
            // shapes when it is passed to Touch.
            set.fixtureA = record.colliderA->GetShapes()[0];
            set.fixtureB = record.colliderB->GetShapes()[0];
            set.pointCount = wanted.pointCount;
            // Stored from B towards A.
            set.normal = subjectIsA ? wanted.normal : Vector2f(-wanted.normal.x, -wanted.normal.y);
            for (int32_t i = 0; i < 2; ++i)
            {
                set.point[i] = Vector2f(value, -value);
                set.relativeVelocity[i] = Vector2f(value * 10.0f, 0.0f);
                set.separation[i] = -0.01f * value;
                set.normalImpulse[i] = value;
                set.tangentImpulse[i] = -value;
                value += 1.0f;
            }
            record.points.push_back(set);
        }
        return record;
    }

    // Bounds are in degrees and stored as given, even when out of range or reversed; putting them
    // in order is left to the queries, and one case below depends on that.
    static QueryFilter2D NormalFilter(float low, float high, bool outside)
    {
        QueryFilter2D filter;
        filter.filterByNormal = true;
        filter.normalAngleLow = low;
        filter.normalAngleHigh = high;
        filter.normalOutside = outside;
        return filter;
    }

    // Measures counter-clockwise from +x, so 90 gives about (0, 1). The factor is pi / 180.
    static Vector2f AtAngle(float degrees)
    {
        const float radians = degrees * 0.017453292f;
        return Vector2f(std::cos(radians), std::sin(radians));
    }

    // Members are initialised in the order they are declared, so both counts are taken before the
    // scope exists. Declaring the scope above them would include its allocations in the starting
    // figures, and the comparison in TearDown would no longer match.
    size_t m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    size_t m_TempBytes = Physics2DTempAllocatedBytes();
    std::unique_ptr<Physics2DTestScope> scope = std::make_unique<Physics2DTestScope>();
};

// Each case goes through the touching test, the pair test, the point list and the collider list,
// since all four must apply the normal range alike.
TEST_F(Physics2DContactQueriesTest, TheNormalRangeKeepsOnlyNormalsAsTheSubjectSeesThem)
{
    BoxCollider2D* subject = AddCollider("subject");
    struct Case
    {
        Vector2f normal;
        QueryFilter2D filter;
        bool kept;
    };
    // The flag turns the range around: a normal at 45 degrees lies outside [90, 270] and is kept,
    // while one at exactly 90 lies on the closed bound, counts as inside and is dropped.
    const QueryFilter2D facingPlusX = NormalFilter(90.0f, 270.0f, true);
    const QueryFilter2D swappedAndClamped = NormalFilter(400.0f, -20.0f, false);
    const Vector2f minusY(0.0f, -1.0f);
    const Case cases[] = {
        // Outside the closed range [90, 270]: within 90 degrees of +x.
        {Vector2f(1.0f, 0.0f), facingPlusX, true},
        {AtAngle(45.0f), facingPlusX, true},
        {AtAngle(89.0f), facingPlusX, true},
        {Vector2f(0.0f, 1.0f), facingPlusX, false},
        {Vector2f(-1.0f, 0.0f), facingPlusX, false},
        {minusY, facingPlusX, false},
        {AtAngle(271.0f), facingPlusX, true},
        {AtAngle(-60.0f), facingPlusX, true},
        // -y wraps by 359.9999 to 269.9999, just below 270.
        {minusY, NormalFilter(269.9998f, 359.9999f, false), true},
        {minusY, NormalFilter(270.0f, 359.9999f, false), false},
        {minusY, NormalFilter(0.0f, 269.9998f, false), false},
        // 400 and -20 become 359.9999 and 0, exchanged: the whole turn.
        {minusY, swappedAndClamped, true},
        {Vector2f(1.0f, 0.0f), swappedAndClamped, true},
        {AtAngle(179.0f), swappedAndClamped, true},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        // A fresh collider is made for every case and stays until TearDown; without a record it
        // plays no part in later queries.
        BoxCollider2D* other = AddCollider("other");
        Touch(subject, other, {{c.normal}});
        EXPECT_EQ(ContactQueries2D::IsTouchingWithFilter(subject, c.filter), c.kept);
        EXPECT_EQ(ContactQueries2D::IsTouchingPairWithFilter(subject, other, c.filter), c.kept);
        ContactPoint2D points[2];
        // The record has one set of two points, so a kept normal gives 2 and a dropped one 0.
        EXPECT_EQ(ContactQueries2D::GetColliderContacts(subject, c.filter, points, 2), c.kept ? 2 : 0);
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        EXPECT_EQ(ContactQueries2D::GetColliderContactColliders(subject, c.filter, colliders), c.kept ? 1 : 0);
        // A record left over from a kept case could make the subject count as touching in the next
        // one.
        scope->Manager().GetContacts()->GetTable().Clear();
    }
}

// Two sets of two points are offered to arrays of different capacity. With room for 3 the first
// set takes two places and the second, needing two, finds one left, so 2 are written and the last
// place stays empty.
TEST_F(Physics2DContactQueriesTest, PointSetsAreWrittenWholeUntilOneDoesNotFit)
{
    BoxCollider2D* subject = AddCollider("subject");
    BoxCollider2D* other = AddCollider("other");
    Touch(subject, other, {{Vector2f(0.0f, 1.0f)}, {Vector2f(0.0f, 1.0f)}});
    const struct
    {
        int32_t capacity;
        int32_t written;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {9, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
        ContactPoint2D points[10];
        // Fills the array with a recognisable byte so that an untouched entry can be told from a
        // written one. The array has ten entries and at most four are written, so the entry just
        // after them exists.
        std::memset(points, 0xCD, sizeof(points));
        EXPECT_EQ(ContactQueries2D::GetColliderContacts(subject, QueryFilter2D(), points, c.capacity), c.written);
        // Nothing beyond what was written is touched.
        EXPECT_EQ(points[c.written].colliderID, int32_t(0xCDCDCDCD));
    }
    // A set of one point fits where a set of two did not: writing still stops at the first misfit.
    scope->Manager().GetContacts()->GetTable().Clear();
    Touch(subject, other, {{Vector2f(0.0f, 1.0f), 2}, {Vector2f(0.0f, 1.0f), 1}});
    ContactPoint2D points[3];
    EXPECT_EQ(ContactQueries2D::GetColliderContacts(subject, QueryFilter2D(), points, 1), 0);
    // Room for 3 takes both sets, 2 + 1, where room for 1 stopped at the first.
    EXPECT_EQ(ContactQueries2D::GetColliderContacts(subject, QueryFilter2D(), points, 3), 3);
}

TEST_F(Physics2DContactQueriesTest, ADisabledContactIsNotTouchingButIsListedWithEnabledZero)
{
    BoxCollider2D* subject = AddCollider("subject");
    BoxCollider2D* other = AddCollider("other", 4);
    // Both the record and its point set are disabled. The state is still Stay, so the state cannot
    // be the reason for the answers below.
    Touch(subject, other, {{Vector2f(0.0f, 1.0f), 2, false}}, kContact2DStay, false);
    EXPECT_FALSE(ContactQueries2D::IsTouchingWithFilter(subject, QueryFilter2D()));
    // The mask holds every layer, so the false answer cannot come from the layer test.
    EXPECT_FALSE(ContactQueries2D::IsTouchingLayers(subject, 0xFFFFFFFFu));
    EXPECT_FALSE(ContactQueries2D::IsTouchingPair(subject, other));
    EXPECT_FALSE(ContactQueries2D::IsTouchingPairWithFilter(subject, other, QueryFilter2D()));
    ContactPoint2D points[2];
    ASSERT_EQ(ContactQueries2D::GetColliderContacts(subject, QueryFilter2D(), points, 2), 2);
    EXPECT_EQ(points[0].enabled, 0);
    EXPECT_EQ(points[1].enabled, 0);
    // The two list forms differ here: the query for one collider lists a disabled contact, the
    // query for a pair leaves it out.
    EXPECT_EQ(ContactQueries2D::GetColliderColliderContacts(subject, other, QueryFilter2D(), points, 2), 0);
}

// Enter and Stay count as touching, Exit and EnterExit do not. The plain pair and layer tests
// accept a trigger, while the filtered ones accept it only with includeTriggers.
TEST_F(Physics2DContactQueriesTest, TouchingFollowsTheStateAndTriggersNeedIncludeTriggers)
{
    BoxCollider2D* subject = AddCollider("subject");
    BoxCollider2D* other = AddCollider("other", 6);
    QueryFilter2D withTriggers;
    withTriggers.includeTriggers = true;
    const struct
    {
        Contact2DState state;
        bool trigger;
        bool touchingPair;
        bool touchingFiltered;
        bool touchingFilteredWithTriggers;
        // Points do not follow the touching rule: a contact that has ended still lists its 2
        // points, and a trigger lists none even when the filter includes triggers.
        int32_t points;
    } cases[] = {
        {kContact2DEnter, false, true, true, true, 2},
        {kContact2DStay, false, true, true, true, 2},
        {kContact2DExit, false, false, false, false, 2},
        {kContact2DEnterExit, false, false, false, false, 2},
        {kContact2DStay, true, true, false, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " trigger " << c.trigger);
        Touch(subject, other, {{Vector2f(1.0f, 0.0f)}}, c.state, true, c.trigger);
        EXPECT_EQ(ContactQueries2D::IsTouchingPair(subject, other), c.touchingPair);
        // The answer must not depend on the order of the arguments.
        EXPECT_EQ(ContactQueries2D::IsTouchingPair(other, subject), c.touchingPair);
        EXPECT_EQ(ContactQueries2D::IsTouchingLayers(subject, 1u << 6), c.touchingPair);
        // The other collider is on layer 6, the one layer this mask leaves out, so the answer is
        // false in every state.
        EXPECT_FALSE(ContactQueries2D::IsTouchingLayers(subject, ~(1u << 6)));
        EXPECT_EQ(ContactQueries2D::IsTouchingWithFilter(subject, QueryFilter2D()), c.touchingFiltered);
        EXPECT_EQ(ContactQueries2D::IsTouchingWithFilter(subject, withTriggers), c.touchingFilteredWithTriggers);
        EXPECT_EQ(ContactQueries2D::IsTouchingPairWithFilter(subject, other, withTriggers), c.touchingFilteredWithTriggers);
        ContactPoint2D points[2];
        EXPECT_EQ(ContactQueries2D::GetColliderContacts(subject, withTriggers, points, 2), c.points);
        scope->Manager().GetContacts()->GetTable().Clear();
    }
    // A collider paired with itself or with null gives false.
    EXPECT_FALSE(ContactQueries2D::IsTouchingPair(subject, subject));
    EXPECT_FALSE(ContactQueries2D::IsTouchingPair(nullptr, subject));
}

TEST_F(Physics2DContactQueriesTest, TheLayerAndDepthTestsLookAtTheOtherCollider)
{
    BoxCollider2D* subject = AddCollider("subject", 1, 0.0f);
    // The two others differ in both layer and depth, so each filter can pick one without the
    // other: near is on layer 2 at z = 1, far on layer 3 at z = 5.
    BoxCollider2D* near = AddCollider("near", 2, 1.0f);
    BoxCollider2D* far = AddCollider("far", 3, 5.0f);
    Touch(subject, near, {{Vector2f(0.0f, 1.0f)}});
    Touch(subject, far, {{Vector2f(0.0f, 1.0f)}});

    QueryFilter2D layer3;
    layer3.filterByLayer = true;
    layer3.layerMask = 1 << 3;
    QueryFilter2D depthFrom2;
    depthFrom2.filterByDepth = true;
    depthFrom2.depthLow = 2.0f;
    depthFrom2.depthHigh = -std::numeric_limits<float>::infinity();
    // Near lies exactly on the low bound of 1, which belongs to the range and is therefore
    // rejected by the outside form; far at 5 lies beyond 4 and is kept.
    QueryFilter2D outsideAtLowBound = depthFrom2;
    outsideAtLowBound.depthLow = 1.0f;
    outsideAtLowBound.depthHigh = 4.0f;
    outsideAtLowBound.depthOutside = true;
    // The subject's own layer and depth play no part.
    QueryFilter2D subjectLayer;
    // This mask matches the subject's layer and neither of the others', so a result would mean the
    // filter had looked at the wrong collider.
    subjectLayer.filterByLayer = true;
    subjectLayer.layerMask = 1 << 1;
    const struct
    {
        const char* name;
        QueryFilter2D filter;
        std::vector<Collider2D*> expected;
    } cases[] = {
        {"no filter", QueryFilter2D(), {near, far}},
        {"layer 3", layer3, {far}},
        {"from depth 2: either infinity as the high end is the top", depthFrom2, {far}},
        {"outside [1, 4] rejects the low bound", outsideAtLowBound, {far}},
        {"the subject's layer", subjectLayer, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        ContactQueries2D::GetColliderContactColliders(subject, c.filter, colliders);
        std::vector<Collider2D*> found(colliders.begin(), colliders.end());
        // Both lists are sorted by address before they are compared, because the order in which
        // records are visited is not what this test is about.
        std::sort(found.begin(), found.end());
        std::vector<Collider2D*> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
        ContactPoint2D points[8];
        // Two points for each expected collider make at most 4, well within the 8 places, so
        // capacity does not affect the count.
        EXPECT_EQ(ContactQueries2D::GetColliderContacts(subject, c.filter, points, 8), int32_t(2 * expected.size()));
        EXPECT_EQ(ContactQueries2D::IsTouchingWithFilter(subject, c.filter), !expected.empty());
    }
    // Already listed colliders are not appended again.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    colliders.push_back(near);
    // The return value counts what was appended, not the length of the list: near is there
    // already, so 1 is returned while the list holds 2.
    EXPECT_EQ(ContactQueries2D::GetColliderContactColliders(subject, QueryFilter2D(), colliders), 1);
    EXPECT_EQ(colliders.size(), 2u);
}

TEST_F(Physics2DContactQueriesTest, PointsComeOutSeenFromTheQueriedColliderOnEitherSide)
{
    BoxCollider2D* first = AddCollider("first");
    BoxCollider2D* second = AddCollider("second");
    // The lower instance ID becomes collider A of the record, so the two are sorted first to know
    // which one reads the record as stored and which one reads it turned round.
    BoxCollider2D* low = first->GetInstanceID() < second->GetInstanceID() ? first : second;
    BoxCollider2D* high = low == first ? second : first;
    // Stored with low as collider A: the normal towards low is +y.
    Touch(low, high, {{Vector2f(0.0f, 1.0f), 1}});

    ContactPoint2D fromLow[1], fromHigh[1];
    ASSERT_EQ(ContactQueries2D::GetColliderContacts(low, QueryFilter2D(), fromLow, 1), 1);
    ASSERT_EQ(ContactQueries2D::GetColliderContacts(high, QueryFilter2D(), fromHigh, 1), 1);
    EXPECT_EQ(fromLow[0].normal[1], 1.0f);
    EXPECT_EQ(fromHigh[0].normal[1], -1.0f);
    EXPECT_EQ(fromLow[0].relativeVelocity[0], 10.0f);
    // Turning the view reverses the normal and the relative velocity, here from 10 to -10, and
    // exchanges the IDs. The position, separation and impulse stay as they are.
    EXPECT_EQ(fromHigh[0].relativeVelocity[0], -10.0f);
    EXPECT_EQ(fromLow[0].colliderID, low->GetInstanceID());
    EXPECT_EQ(fromLow[0].otherColliderID, high->GetInstanceID());
    EXPECT_EQ(fromHigh[0].colliderID, high->GetInstanceID());
    EXPECT_EQ(fromHigh[0].otherColliderID, low->GetInstanceID());
    EXPECT_EQ(fromHigh[0].point[0], fromLow[0].point[0]);
    EXPECT_EQ(fromHigh[0].separation, fromLow[0].separation);
    EXPECT_EQ(fromHigh[0].normalImpulse, 1.0f);

    // The pair form tests the normal towards its first argument and writes from the second's view.
    ContactPoint2D pair[1];
    // The normal towards low is +y, an angle of 90, inside [80, 100], so the set passes; the point
    // is then written as high sees it, with a normal of -1.
    EXPECT_EQ(ContactQueries2D::GetColliderColliderContacts(low, high, NormalFilter(80.0f, 100.0f, false), pair, 1), 1);
    EXPECT_EQ(pair[0].colliderID, high->GetInstanceID());
    EXPECT_EQ(pair[0].normal[1], -1.0f);
    // With the arguments exchanged the tested normal points towards high, which is -y or 270
    // degrees: outside [80, 100], but inside the [260, 280] of the next call.
    EXPECT_EQ(ContactQueries2D::GetColliderColliderContacts(high, low, NormalFilter(80.0f, 100.0f, false), pair, 1), 0);
    EXPECT_EQ(ContactQueries2D::GetColliderColliderContacts(high, low, NormalFilter(260.0f, 280.0f, false), pair, 1), 1);
    EXPECT_EQ(pair[0].colliderID, low->GetInstanceID());
    EXPECT_EQ(pair[0].normal[1], 1.0f);
}

// The pair form has no queried side for layer and depth, so it looks at the collider with the
// higher instance ID whichever way the arguments are given. Both orders must accept the high
// collider's layer and refuse the low one's.
TEST_F(Physics2DContactQueriesTest, ThePairFiltersTestLayerAndDepthOnTheHigherInstanceID)
{
    BoxCollider2D* first = AddCollider("first", 7);
    BoxCollider2D* second = AddCollider("second", 8);
    // Which of the two gets the higher ID is not assumed; the masks below are built from the
    // layers the sorted colliders really have.
    BoxCollider2D* high = first->GetInstanceID() > second->GetInstanceID() ? first : second;
    BoxCollider2D* low = high == first ? second : first;
    Touch(low, high, {{Vector2f(0.0f, 1.0f)}});
    QueryFilter2D highLayer;
    highLayer.filterByLayer = true;
    highLayer.layerMask = 1 << high->GetGameObjectPtr()->GetLayer();
    QueryFilter2D lowLayer = highLayer;
    lowLayer.layerMask = 1 << low->GetGameObjectPtr()->GetLayer();
    for (Collider2D* argument : {static_cast<Collider2D*>(low), static_cast<Collider2D*>(high)})
    {
        Collider2D* other = argument == low ? high : low;
        EXPECT_TRUE(ContactQueries2D::IsTouchingPairWithFilter(argument, other, highLayer));
        EXPECT_FALSE(ContactQueries2D::IsTouchingPairWithFilter(argument, other, lowLayer));
    }
}

// Here the record comes from a simulated world rather than from Touch, so this test ties the
// solver's own records to the rules that the written ones check.
TEST_F(Physics2DContactQueriesTest, ARestingBodyReadsItsRecordsFromItsOwnSide)
{
    GameObject* groundNode = scope->MakeNode("ground");
    auto* ground = scope->Add<BoxCollider2D>(*groundNode);
    ground->SetSize(Vector2f(20.0f, 1.0f));
    GameObject* boxNode = scope->MakeNode("box");
    boxNode->GetTransform()->SetPosition(Vector3f(0.0f, 0.99f, 0.0f));
    auto* rigidbody = scope->Add<Rigidbody2D>(*boxNode);
    auto* box = scope->Add<BoxCollider2D>(*boxNode);
    ASSERT_TRUE(scope->Step(3));

    ContactPoint2D points[4];
    ASSERT_EQ(ContactQueries2D::GetRigidbodyContacts(rigidbody, QueryFilter2D(), points, 4), 2);
    for (const ContactPoint2D& point : points)
    {
        // The pointer difference is the entry's index. The query wrote two of the four entries, so
        // the loop leaves before reading the others.
        if (&point - points >= 2)
            break;
        EXPECT_NEAR(point.normal[0], 0.0f, 1e-5f);
        EXPECT_NEAR(point.normal[1], 1.0f, 1e-5f);
        EXPECT_EQ(point.colliderID, box->GetInstanceID());
        EXPECT_EQ(point.otherColliderID, ground->GetInstanceID());
        EXPECT_EQ(point.rigidbodyID, rigidbody->GetInstanceID());
        // The ground has no Rigidbody2D, which is reported as ID 0.
        EXPECT_EQ(point.otherRigidbodyID, 0);
        EXPECT_EQ(point.enabled, 1);
    }
    ContactPoint2D groundPoints[4];
    ASSERT_EQ(ContactQueries2D::GetColliderContacts(ground, QueryFilter2D(), groundPoints, 4), 2);
    // The same contact asked for from the ground has its normal pointing down, away from the box
    // and towards the ground.
    EXPECT_NEAR(groundPoints[0].normal[1], -1.0f, 1e-5f);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // The body's query lists the collider on the far side of the contact, not the body's own box.
    EXPECT_EQ(ContactQueries2D::GetRigidbodyContactColliders(rigidbody, QueryFilter2D(), colliders), 1);
    EXPECT_EQ(colliders[0], ground);
    EXPECT_TRUE(ContactQueries2D::IsTouchingPair(ground, box));
}

TEST_F(Physics2DContactQueriesTest, TheManagedArrayFormWritesNoMoreThanTheArrayHolds)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    ScriptingClassPtr klass = GetCoreScriptingClasses().Class(kCoreRowContactPoint2D);
    ASSERT_NE(klass, nullptr);
    BoxCollider2D* subject = AddCollider("subject");
    BoxCollider2D* other = AddCollider("other");
    // Three sets of two points give 6 in all, so an array of 8 is not filled, and one of 3 takes a
    // single whole set.
    Touch(subject, other, {{Vector2f(0.0f, 1.0f)}, {Vector2f(0.0f, 1.0f)}, {Vector2f(0.0f, 1.0f)}});
    const struct
    {
        uint32_t length;
        int32_t written;
    } cases[] = {{0, 0}, {3, 2}, {4, 4}, {8, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        // The element size is that of the native struct, which the queries write into the managed
        // array directly.
        ScriptingArrayPtr array = NewScriptingArray(klass, int(sizeof(ContactPoint2D)), c.length);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(ContactQueries2D::GetColliderContacts(subject, QueryFilter2D(), array), c.written);
        // The pair form writes from its second argument's view, so the subject goes second here.
        // Both calls then leave the subject as colliderID, which the check below reads after the
        // second call has overwritten the first one's points.
        EXPECT_EQ(ContactQueries2D::GetColliderColliderContacts(other, subject, QueryFilter2D(), array), c.written);
        // An array of length 0 has no first element to look at.
        if (c.written > 0)
        {
            const auto* first = static_cast<const ContactPoint2D*>(
                GetScriptingArrayElementPtr(array, 0, int(sizeof(ContactPoint2D))));
            EXPECT_EQ(first->colliderID, subject->GetInstanceID());
        }
    }
    // A null array is treated as having no room, so nothing is written and 0 comes back.
    EXPECT_EQ(ContactQueries2D::GetColliderContacts(subject, QueryFilter2D(), ScriptingArrayPtr(nullptr)), 0);
}
} // namespace
