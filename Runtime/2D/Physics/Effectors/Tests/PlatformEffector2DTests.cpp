// The platform effector in a world: which way bodies pass a one-way platform for its arc and
// offset (without gravity, so a body that is let through keeps going and one that is held stays on
// its side), the re-judging of resting bodies when a setting changes, the side rule's friction and
// bounce, and the setters' and stored form's ranges.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Runtime/2D/Physics/Effectors/PlatformEffector2D.h"
#include "Runtime/2D/Physics/Effectors/Tests/EffectorKindTest.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"

namespace
{
/// The platform effector as older files store it, under the old names of four fields.
struct StoredOldPlatformEffector2D
{
    // These defaults fill the stored fields that a test leaves alone, so a test sets just the
    // values it wants to see change on the way through the reader.
    float rotationalOffset = 0.0f;
    bool oneWay = true;
    bool useOneWayGrouping = false;
    float surfaceArc = 180.0f;
    bool sideFriction = false;
    bool sideBounce = false;
    float sideAngleVariance = 1.0f;

    // This is the name of the current class, so the old layout is stored as if it were a
    // PlatformEffector2D; the rename test passes the same string to ReadTypeChecked.
    static const char* GetTypeString() { return "PlatformEffector2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The three leading fields are locals because no test varies them, but they still have to
        // be stored ahead of the platform's own fields. The mask has its 32 bits set.
        bool enabled = true;
        bool useColliderMask = true;
        uint32_t mask = 0xFFFFFFFFu;
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(useColliderMask, "m_UseColliderMask");
        transfer.Align();
        transfer.Transfer(mask, "m_ColliderMask");
        transfer.Transfer(rotationalOffset, "m_RotationalOffset");
        // m_OneWay, m_SideFriction, m_SideBounce and m_SideAngleVariance are the four old names.
        // The current class exposes their values through GetUseOneWay, GetUseSideFriction,
        // GetUseSideBounce and GetSideArc. Writing a current name here would let the rename test
        // pass without any renaming.
        transfer.Transfer(oneWay, "m_OneWay");
        transfer.Transfer(useOneWayGrouping, "m_UseOneWayGrouping");
        transfer.Align();
        transfer.Transfer(surfaceArc, "m_SurfaceArc");
        transfer.Transfer(sideFriction, "m_SideFriction");
        transfer.Transfer(sideBounce, "m_SideBounce");
        transfer.Align();
        transfer.Transfer(sideAngleVariance, "m_SideAngleVariance");
    }
};

class PlatformEffector2DTest : public EffectorKindTest
{
protected:
    /// A solid 4 x 0.5 platform at the origin; a round one (radius 0.25) is the second fixture of
    /// its contacts with boxes, where the solver's normal points towards it.
    PlatformEffector2D& Platform(bool round = false)
    {
        GameObject& node = Place("Platform", Vector3f(0.0f, 0.0f, 0.0f));
        // The effector has to be on the node before the collider, which links the effector of its
        // GameObject when it builds. The same order holds for the box and the circle.
        auto& platform = *scope->Add<PlatformEffector2D>(node);
        if (!round)
        {
            UsedBox(node, Vector2f(4.0f, 0.5f), false);
            return platform;
        }
        auto& circle = *scope->Add<CircleCollider2D>(node);
        circle.SetRadius(0.25f);
        circle.SetUsedByEffector(true);
        return platform;
    }
};
} // namespace

// A body that is let through keeps its speed, so the sign of its coordinate tells the outcome. At
// 5 units a second, 60 steps of 0.02 s cover 6 units: a body starting at y = 2 would end near -4
// if it passed, and stays near 0.5, the two half heights of 0.25 added, if it is held.
TEST_F(PlatformEffector2DTest, OneWayPlatformsPassBodiesByTheirArcAndOffset)
{
    struct Case
    {
        const char* name;
        std::function<void(PlatformEffector2D&)> configure;
        Vector2f start;
        Vector2f velocity;
        bool wantHeld;
        // Swaps the box for the circle, so the same falling and rising cases are also judged with
        // the contact normal reversed.
        bool round = false;
    };
    const auto defaults = [](PlatformEffector2D&) {};
    // With an arc of 0 no approach direction counts as the surface, so even a fall onto the top
    // goes through.
    const auto noArc = [](PlatformEffector2D& platform) { platform.SetSurfaceArc(0.0f); };
    // Half a turn points the arc downwards, which swaps the outcomes of falling and rising.
    const auto upsideDown = [](PlatformEffector2D& platform) { platform.SetRotationalOffset(180.0f); };
    // With one-way off the arc is not consulted, and a body rising from below is held as by an
    // ordinary collider.
    const auto twoWay = [](PlatformEffector2D& platform) { platform.SetUseOneWay(false); };
    const Case cases[] = {
        {"falling onto the top", defaults, Vector2f(0.0f, 2.0f), Vector2f(0.0f, -5.0f), true},
        {"rising from below", defaults, Vector2f(0.0f, -2.0f), Vector2f(0.0f, 5.0f), false},
        {"sliding into the side", defaults, Vector2f(-4.0f, 0.0f), Vector2f(5.0f, 0.0f), true},
        {"falling with no arc", noArc, Vector2f(0.0f, 2.0f), Vector2f(0.0f, -5.0f), false},
        {"sliding into the side with no arc", noArc, Vector2f(-4.0f, 0.0f), Vector2f(5.0f, 0.0f), false},
        {"falling onto an upside-down platform", upsideDown, Vector2f(0.0f, 2.0f), Vector2f(0.0f, -5.0f), false},
        {"rising into an upside-down platform", upsideDown, Vector2f(0.0f, -2.0f), Vector2f(0.0f, 5.0f), true},
        {"rising into a two-way platform", twoWay, Vector2f(0.0f, -2.0f), Vector2f(0.0f, 5.0f), true},
        {"falling onto a round platform", defaults, Vector2f(0.0f, 2.0f), Vector2f(0.0f, -5.0f), true, true},
        {"rising through a round platform", defaults, Vector2f(0.0f, -2.0f), Vector2f(0.0f, 5.0f), false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh world per case keeps the previous platform and body out of this one. Gravity is
        // on in these worlds by default, as the resting-bodies test needs, so it has to be turned
        // off again after the restart.
        Restart();
        scope->Settings().SetGravity(Vector2f(0.0f, 0.0f));
        PlatformEffector2D& platform = Platform(c.round);
        c.configure(platform);
        Rigidbody2D& body = BoxBody("Body", Vector3f(c.start.x, c.start.y, 0.0f), Vector2f(0.5f, 0.5f));
        body.SetVelocity(c.velocity);
        ASSERT_TRUE(scope->Step(60));
        const solver2d::b2Vec2 end = body.GetBody()->GetWorldCenter();
        // The cases start on one axis, so a start x other than 0 means the body travels along x,
        // otherwise along y. The start and end coordinates on that axis multiply to a positive
        // number when the body stayed on its side: 2 * 0.5 when held, 2 * -4 when passed.
        const float startSide = c.start.x != 0.0f ? c.start.x : c.start.y;
        const float endSide = c.start.x != 0.0f ? end.x : end.y;
        EXPECT_EQ(startSide * endSide > 0.0f, c.wantHeld) << "ended at " << end.x << ", " << end.y;
    }
}

TEST_F(PlatformEffector2DTest, ChangingASettingDropsTheRestingBodiesContactsAndJudgesThemAgain)
{
    PlatformEffector2D& platform = Platform();
    // Gravity stays on here. The boxes start with their undersides at 0.55 and drop 0.3 onto the
    // platform's top at 0.25, which leaves their centres at 0.5.
    Rigidbody2D& left = BoxBody("Left", Vector3f(-1.0f, 0.8f, 0.0f), Vector2f(0.5f, 0.5f));
    Rigidbody2D& right = BoxBody("Right", Vector3f(1.0f, 0.8f, 0.0f), Vector2f(0.5f, 0.5f));
    ASSERT_TRUE(scope->Step(30));
    ASSERT_EQ(platform.GetContactRecordCount(), 2);
    EXPECT_NEAR(left.GetBody()->GetWorldCenter().y, 0.5f, 0.02f);

    // Both contacts end at once: each end removes its record while the others are still walked.
    platform.SetSurfaceArc(0.0f);
    // No step has run since the setter, so the records are gone as part of the call itself.
    EXPECT_EQ(platform.GetContactRecordCount(), 0);
    // A sleeping body would hang where it is, because the solver does not move it; dropping the
    // contact must leave it awake to be judged again.
    EXPECT_TRUE(left.GetBody()->IsAwake());
    ASSERT_TRUE(scope->Step(30));
    // At -0.5 the box has cleared the platform completely: 0.25 for the platform's lower half and
    // 0.25 for its own upper half.
    EXPECT_LT(left.GetBody()->GetWorldCenter().y, -0.5f);
    EXPECT_LT(right.GetBody()->GetWorldCenter().y, -0.5f);
}

// The two runs differ in the grouping flag alone. The body is let through the left piece from
// below, and while it still overlaps that piece it is sent sideways into the right one, whose side
// would hold it if judged separately.
TEST_F(PlatformEffector2DTest, AGroupedPlatformLetsABodyPassingOnePieceThroughTheNext)
{
    for (bool grouping : {true, false})
    {
        SCOPED_TRACE(grouping ? "grouped" : "not grouped");
        Restart();
        scope->Settings().SetGravity(Vector2f(0.0f, 0.0f));
        GameObject& node = Place("Platform", Vector3f(0.0f, 0.0f, 0.0f));
        auto& platform = *scope->Add<PlatformEffector2D>(node);
        platform.SetUseOneWayGrouping(grouping);
        // Each box is 2 wide, so the pieces cover x from -2 to 0 and from 0 to 2 and meet at the
        // origin without a gap.
        for (float x : {-1.0f, 1.0f})
            UsedBox(node, Vector2f(2.0f, 0.5f), false).SetOffset(Vector2f(x, 0.0f));
        // Up into the left piece, which lets it through; then sideways into the right one.
        Rigidbody2D& body = BoxBody("Body", Vector3f(-0.6f, -0.8f, 0.0f), Vector2f(0.4f, 0.4f));
        // Twenty steps of 0.02 s at speed 2 lift the body by 0.8, from y = -0.8 to the middle of
        // the platform.
        body.SetVelocity(Vector2f(0.0f, 2.0f));
        ASSERT_TRUE(scope->Step(20));
        // The second half of the test means something only if the body is now level with the
        // pieces, so it stops here otherwise.
        ASSERT_NEAR(body.GetBody()->GetWorldCenter().y, 0.0f, 0.05f);
        body.SetVelocity(Vector2f(2.0f, 0.0f));
        ASSERT_TRUE(scope->Step(30));
        // Moving freely, the body covers 1.2 units in 30 steps and reaches about x = 0.6. Held by
        // the side at x = 0, its centre stays near -0.2, half its width of 0.4. The limit of 0.3
        // lies between the two.
        EXPECT_EQ(body.GetBody()->GetWorldCenter().x > 0.3f, grouping) << body.GetBody()->GetWorldCenter().x;
    }
}

TEST_F(PlatformEffector2DTest, ContactsAgainstTheSidesLoseFrictionAndBounceUnlessAsked)
{
    struct Case
    {
        const char* name;
        bool useSideFriction;
        float wantSideFriction;
    };
    const Case cases[] = {{"side friction off", false, 0.0f}, {"side friction on", true, 0.4f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        scope->Settings().SetGravity(Vector2f(0.0f, 0.0f));
        PlatformEffector2D& platform = Platform();
        platform.SetUseSideFriction(c.useSideFriction);
        // Both bodies start 0.05 away from the platform: this one's right edge is at -2.05 against
        // the side at -2, and the other's underside is at 0.3 against the top at 0.25. At speed 1
        // they move 0.02 a step, so six steps are enough for both to touch.
        Rigidbody2D& side = BoxBody("Side", Vector3f(-2.3f, 0.0f, 0.0f), Vector2f(0.5f, 0.5f));
        side.SetVelocity(Vector2f(1.0f, 0.0f));
        Rigidbody2D& top = BoxBody("Top", Vector3f(0.0f, 0.55f, 0.0f), Vector2f(0.5f, 0.5f));
        top.SetVelocity(Vector2f(0.0f, -1.0f));
        ASSERT_TRUE(scope->Step(6));
        ASSERT_EQ(platform.GetContactRecordCount(), 2);
        for (const EffectorContact& record : platform.GetContacts())
        {
            // The test does not rely on the order of the records, so each is matched to its body
            // before the expected friction is chosen.
            const bool isSide = record.otherBody == side.GetBody();
            SCOPED_TRACE(isSide ? "side" : "top");
            // The contact on top keeps 0.4 whichever way the switch is set, which shows that the
            // side rule leaves it alone.
            EXPECT_NEAR(record.contact->m_Friction, isSide ? c.wantSideFriction : 0.4f, 1e-6);
            EXPECT_EQ(record.contact->m_Restitution, 0.0f);
            // Both bodies are held, so neither contact may have been switched off by the one-way
            // rule.
            EXPECT_TRUE(record.contact->IsEnabled());
        }
    }
}

TEST_F(PlatformEffector2DTest, SettersClampAndKeepTheOldValueForOneThatIsNotFinite)
{
    // A row gives the setter, its getter and the lowest and highest value kept. The offset's
    // limits stop just short of a full turn in both directions.
    const EffectorFloatSetting<PlatformEffector2D> settings[] = {
        {"surface arc", &PlatformEffector2D::SetSurfaceArc, &PlatformEffector2D::GetSurfaceArc, 0.0f, 360.0f},
        {"side arc", &PlatformEffector2D::SetSideArc, &PlatformEffector2D::GetSideArc, 0.0f, 180.0f},
        {"rotational offset", &PlatformEffector2D::SetRotationalOffset, &PlatformEffector2D::GetRotationalOffset,
            -359.9999f, 359.9999f},
    };
    PlatformEffector2D& platform = Platform();
    // 30 lies inside all three ranges, so it is a value that each setter can keep unchanged.
    ExpectSettersClampAndKeepTheOldValueWhenNotFinite<PlatformEffector2D>(platform, settings, 30.0f);
}

TEST_F(PlatformEffector2DTest, TheStoredFormIsReadBackAndRepaired)
{
    auto* source = static_cast<PlatformEffector2D*>(scope->MakeObject(PlatformEffector2D::GetClassTypeRecord()));
    // The three floats differ from one another because ReplaceStoredFloat picks the one to
    // overwrite by its value; two equal ones could not be told apart.
    source->SetRotationalOffset(11.0f);
    source->SetUseOneWay(false);
    source->SetUseOneWayGrouping(true);
    source->SetSurfaceArc(22.0f);
    source->SetUseSideBounce(true);
    source->SetSideArc(33.0f);
    StoredObject stored = StoreJointAtVersion(*source, 1);
    // The bad values are put into the stored bytes, since the setters would clamp or refuse them
    // and they would never reach the reader.
    ASSERT_TRUE(ReplaceStoredFloat(stored, 11.0f, 500.0f));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 22.0f, std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(ReplaceStoredFloat(stored, 33.0f, std::numeric_limits<float>::infinity()));
    auto* loaded = LoadStoredJoint<PlatformEffector2D>(*scope, stored);
    // The finite 500 is clamped to the upper limit, while NaN and infinity become 0 below.
    // Infinity is therefore not treated as a very large angle, which would have given the side arc
    // 180.
    EXPECT_EQ(loaded->GetRotationalOffset(), 359.9999f);
    EXPECT_FALSE(loaded->GetUseOneWay());
    EXPECT_TRUE(loaded->GetUseOneWayGrouping());
    EXPECT_EQ(loaded->GetSurfaceArc(), 0.0f);
    EXPECT_FALSE(loaded->GetUseSideFriction());
    EXPECT_TRUE(loaded->GetUseSideBounce());
    EXPECT_EQ(loaded->GetSideArc(), 0.0f);
}

TEST_F(PlatformEffector2DTest, FieldsStoredUnderTheirOldNamesAreRead)
{
    StoredOldPlatformEffector2D old;
    // The four renamed fields get values other than the struct's defaults, so each of them has to
    // arrive under its new name to satisfy the checks below.
    old.oneWay = false;
    old.sideFriction = true;
    old.sideBounce = true;
    old.sideAngleVariance = 45.0f;
    StoredObject stored = StoreObject(old);
    auto* loaded = static_cast<PlatformEffector2D*>(scope->MakeObject(PlatformEffector2D::GetClassTypeRecord()));
    // The registry of renamed fields is what connects the old names in the stored tree to the
    // fields of the current class.
    const StoredReadResult result = ReadTypeChecked(
        stored.tree, stored.bytes, *loaded, 0, GetFieldRenameRegistry(), StoredOldPlatformEffector2D::GetTypeString());
    EXPECT_FALSE(result.outOfRange);
    EXPECT_FALSE(loaded->GetUseOneWay());
    EXPECT_TRUE(loaded->GetUseSideFriction());
    EXPECT_TRUE(loaded->GetUseSideBounce());
    EXPECT_EQ(loaded->GetSideArc(), 45.0f);
}
