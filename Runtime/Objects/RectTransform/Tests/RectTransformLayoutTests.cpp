// The rectangle of a RectTransform: where anchors, pivot and size put it, how it follows its
// parent, what its changes announce, and how Transform writes feed back into the layout.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/Tests/RectTransformTestSupport.h"

namespace
{

// Steps through the bit pattern: read as an integer, neighbouring floats of one sign differ by 1.
// For a negative value a positive step leads away from zero, so AddUlps(-3.0f, 10) lies just below
// -3. memcpy reads the bits without breaking the aliasing rules.
float AddUlps(float value, int32_t ulps)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    bits += ulps;
    float result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

void ExpectRect(const Rectf& rect, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}

// Anchors on the parent's corners make the anchored span the whole parent, and the size delta is
// added to that span. With a delta of 0 the rectangle is exactly as large as the parent; a delta
// set afterwards makes it larger or smaller by that amount.
void Stretch(RectTransform& rect)
{
    rect.SetAnchorMin(Vector2f(0.0f, 0.0f));
    rect.SetAnchorMax(Vector2f(1.0f, 1.0f));
    rect.SetSizeDelta(Vector2f(0.0f, 0.0f));
}
} // namespace

// The smallest positive value matches zero but not its negative counterpart, so differing signs
// count as a difference even where the gap is tiny. Only the two zeros are equal across the sign.
// Unlike operator==, the comparison lets a NaN match itself.
TEST(RectTransformNearlyEqual, ComparesSignAndUnitsInTheLastPlace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* what;
        float a;
        float b;
        bool nearlyEqual;
    };
    const Row rows[] = {
        {"equal", 1.5f, 1.5f, true},
        {"10 units apart", 1.0f, AddUlps(1.0f, 10), true},
        {"11 units apart", 1.0f, AddUlps(1.0f, 11), false},
        {"10 units apart below zero", -3.0f, AddUlps(-3.0f, 10), true},
        {"zero and negative zero", 0.0f, -0.0f, true},
        {"the smallest values of either sign", std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(), false},
        {"zero and the smallest value", 0.0f, std::numeric_limits<float>::denorm_min(), true},
        {"a NaN and itself", nan, nan, true},
        {"a NaN and a number", nan, 1.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Both orders are checked because the tolerance has to be symmetric.
        EXPECT_EQ(AlmostEqualUlps(row.a, row.b), row.nearlyEqual);
        EXPECT_EQ(AlmostEqualUlps(row.b, row.a), row.nearlyEqual);
    }
}

// With a size of 100 and a pivot of 0.5 the lower-left corner lies at -0.5 * 100 = -50 from the
// pivot on both axes. The x and y of the local copies (3 and 4) give way to the anchored position
// of 0, while z stays 7 because the layout does not set it.
TEST_F(RectTransformTest, ARootWithTheDefaultsSitsAtTheOriginWithAHundredUnitSquare)
{
    RectTransform& rect = MakeBareRect();
    EXPECT_TRUE(rect.IsRectDirty());
    rect.SetLocalCopies(Vector3f(3.0f, 4.0f, 7.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f::one);
    ExpectRect(rect.GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
    EXPECT_FALSE(rect.IsRectDirty());
    const Vector3f local = rect.GetLocalPosition();
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 0.0f);
    EXPECT_EQ(local.z, 7.0f);
}

namespace
{
// The GameObject a receiver of the dimensions message destroys (0: none), once.
int32_t g_DestroyedOnDimensionsChange = 0;

// The ID is read and cleared before the destruction, so the second child's message, or one sent
// while the objects are being destroyed, finds 0 and does nothing. An ID is kept rather than a
// pointer because the registry can tell whether it still names an object.
void DestroyOnDimensionsChange(Object*, int32_t, MessageData*)
{
    const int32_t victim = g_DestroyedOnDimensionsChange;
    g_DestroyedOnDimensionsChange = 0;
    if (victim != 0)
        DestroyObject(FindRegisteredObject(victim));
}
} // namespace

// Resizing the root updates its stretched children, and the first child's message destroys the
// root's GameObject while the root's own SetSizeDelta is still running. The update has to notice
// this and stop, without touching the root or going on to the second child.
TEST_F(RectTransformTest, AChildsDimensionsReceiverThatDestroysTheParentEndsTheParentsUpdate)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(*TransformMessageRecorder::GetClassTypeRecord(), g_OnRectTransformDimensionsChangeMessage,
        &DestroyOnDimensionsChange, nullptr);
    table.Build();
    RectTransform& root = MakeRect("Root");
    RectTransform& first = MakeRect("First");
    RectTransform& second = MakeRect("Second");
    for (RectTransform* child : {&first, &second})
    {
        ASSERT_TRUE(child->SetParent(&root, 0));
        Stretch(*child);
    }
    // Pointers and IDs are collected while the objects are alive, since asking a destroyed object
    // for its ID would read freed memory. Later an object counts as alive only if its ID still
    // leads to the same pointer.
    std::vector<std::pair<Object*, int32_t>> made;
    for (Object* object : m_Objects)
        made.emplace_back(object, object->GetInstanceID());
    const int32_t rootID = root.GetGameObjectPtr()->GetInstanceID();
    g_DestroyedOnDimensionsChange = rootID;

    // After this call `root`, `first` and `second` refer to destroyed objects, so the checks below
    // use only the saved IDs and pointer values.
    root.SetSizeDelta(Vector2f(200.0f, 100.0f));

    EXPECT_EQ(g_DestroyedOnDimensionsChange, 0) << "the first child heard of its new size";
    EXPECT_EQ(FindRegisteredObject(rootID), nullptr);
    // The destroyed objects leave the fixture's list.
    m_Objects.clear();
    for (const auto& [object, id] : made)
        if (FindRegisteredObject(id) == object)
            m_Objects.push_back(object);
    EXPECT_TRUE(m_Objects.empty()) << "the children went with their parent";
}

// The root grows to 200 by 100 around its centred pivot, which puts its corner at (-100, -50). The
// child spans the whole parent with a delta of 0 and has the same pivot, so it ends with the same
// rectangle.
TEST_F(RectTransformTest, AStretchedChildFollowsItsParentAndHearsTheChangeFirst)
{
    RectTransform& root = MakeRect("Root");
    RectTransform& child = MakeRect("Child");
    ASSERT_TRUE(child.SetParent(&root, 0));
    Stretch(child);
    ExpectRect(child.GetRect(), -50.0f, -50.0f, 100.0f, 100.0f);
    EXPECT_EQ(child.GetLocalPosition().x, 0.0f);
    EXPECT_EQ(child.GetLocalPosition().y, 0.0f);

    // Building the hierarchy has already sent messages; clearing them leaves only those of the
    // resize.
    ClearHeard();
    root.SetSizeDelta(Vector2f(200.0f, 100.0f));
    ExpectRect(root.GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);
    ExpectRect(child.GetRect(), -100.0f, -50.0f, 200.0f, 100.0f);
    // The order matters: the children are updated and told before the parent announces its own
    // change.
    EXPECT_EQ(HeardReceivers(kDimensionsChangeMessageName), (std::vector<std::string>{"Child", "Root"}));
    // Neither local position moved, so no OnTransformChanged went out.
    EXPECT_TRUE(HeardReceivers("OnTransformChanged").empty());
}

TEST_F(RectTransformTest, AnchorsPivotAndOffsetsPlaceTheRectangleInItsParent)
{
    RectTransform& root = MakeRect("Root");
    root.SetSizeDelta(Vector2f(200.0f, 100.0f));
    RectTransform& child = MakeRect("Child");
    ASSERT_TRUE(child.SetParent(&root, 0));
    // The right half of the parent, 10 units narrower, its pivot at the lower-left corner,
    // moved up by 5.
    child.SetAnchorMin(Vector2f(0.5f, 0.0f));
    child.SetAnchorMax(Vector2f(1.0f, 1.0f));
    child.SetSizeDelta(Vector2f(-10.0f, 0.0f));
    child.SetPivot(Vector2f(0.0f, 0.0f));
    // The parent spans x -100 to 100 and y -50 to 50, so the anchors enclose x 0 to 100 and y -50
    // to 50. The size is (100 - 10, 100 + 0) = (90, 100). The pivot of (0, 0) refers to the span's
    // corner (0, -50), and the anchored position lifts it to (0, -45).
    child.SetAnchoredPosition(Vector2f(0.0f, 5.0f));

    Vector2f corner;
    Vector2f size;
    child.CalculateRectInParentSpace(corner, size);
    EXPECT_FLOAT_EQ(corner.x, 0.0f);
    EXPECT_FLOAT_EQ(corner.y, -45.0f);
    EXPECT_FLOAT_EQ(size.x, 90.0f);
    EXPECT_FLOAT_EQ(size.y, 100.0f);
    // GetRect measures from the child's own pivot, while the corner above is measured in the
    // parent's space. The same lower-left corner is therefore (0, 0) here and (0, -45) there.
    ExpectRect(child.GetRect(), 0.0f, 0.0f, 90.0f, 100.0f);
    EXPECT_FLOAT_EQ(child.GetLocalPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(child.GetLocalPosition().y, -45.0f);
}

// The anchors span nothing in an empty rectangle, so the size is the size delta alone, 10 by 20,
// and the centred pivot puts the corner at (-5, -10). The parent's own position of (30, 40) does
// not enter, because the result is in the parent's space.
TEST_F(RectTransformTest, AParentThatIsNoRectTransformCountsAsAnEmptyRectangle)
{
    Transform& plain = MakeTransform("Plain");
    plain.SetLocalPosition(Vector3f(30.0f, 40.0f, 0.0f));
    RectTransform& child = MakeRect("Child");
    ASSERT_TRUE(child.SetParent(&plain, 0));
    Stretch(child);
    child.SetSizeDelta(Vector2f(10.0f, 20.0f));
    Vector2f corner;
    Vector2f size;
    child.CalculateRectInParentSpace(corner, size);
    EXPECT_EQ(corner.x, -5.0f);
    EXPECT_EQ(corner.y, -10.0f);
    EXPECT_EQ(size.x, 10.0f);
    EXPECT_EQ(size.y, 20.0f);
}

TEST_F(RectTransformTest, ASetterGivenANearlyEqualValueChangesAndSendsNothing)
{
    // Values this large pass through the rectangle's arithmetic exactly.
    RectTransform& rect = MakeRect("Rect");
    rect.SetAnchoredPosition(Vector2f(400.0f, 200.0f));
    ClearHeard();

    // Both components sit exactly on the 10-unit limit, one above and one below, and the stored
    // value stays the old one rather than the near one.
    rect.SetAnchoredPosition(Vector2f(AddUlps(400.0f, 10), AddUlps(200.0f, -10)));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(400.0f, 200.0f));
    EXPECT_TRUE(Heard().empty());

    // One component beyond the tolerance is enough to store and move.
    rect.SetAnchoredPosition(Vector2f(400.0f, AddUlps(200.0f, 11)));
    EXPECT_EQ(rect.GetAnchoredPosition().y, AddUlps(200.0f, 11));
    EXPECT_EQ(rect.GetLocalPosition().y, AddUlps(200.0f, 11));
    EXPECT_EQ(HeardReceivers("OnTransformChanged"), (std::vector<std::string>{"Rect"}));
}

// Each setter has to leave the rectangle clean when it returns, without a separate update call.
// `moves` expects one OnTransformChanged and `resizes` one dimensions message. The pivot row
// counts as a resize although the size stays 100 by 100: its rectangle shifts from x -50 to x 0.
TEST_F(RectTransformTest, EverySetterUpdatesAtOnceWithItsMessages)
{
    struct Row
    {
        const char* what;
        void (RectTransform::*set)(const Vector2f&);
        Vector2f value;
        bool moves;
        bool resizes;
    };
    const Row rows[] = {
        {"anchor min", &RectTransform::SetAnchorMin, Vector2f(0.0f, 0.0f), false, false},
        {"anchor max", &RectTransform::SetAnchorMax, Vector2f(1.0f, 1.0f), false, false},
        {"anchored position", &RectTransform::SetAnchoredPosition, Vector2f(5.0f, 0.0f), true, false},
        {"size delta", &RectTransform::SetSizeDelta, Vector2f(60.0f, 100.0f), false, true},
        // The pivot stays where the anchored position puts it; the rectangle moves around it.
        {"pivot", &RectTransform::SetPivot, Vector2f(0.0f, 0.5f), false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A root: its parent rectangle is empty, so the anchors alone change nothing.
        RectTransform& rect = MakeRect(row.what);
        ClearHeard();
        (rect.*row.set)(row.value);
        EXPECT_FALSE(rect.IsRectDirty());
        EXPECT_EQ(HeardReceivers("OnTransformChanged").size(), row.moves ? 1u : 0u);
        EXPECT_EQ(HeardReceivers(kDimensionsChangeMessageName).size(), row.resizes ? 1u : 0u);
    }
}

// Passing true asks for messages, so the silence comes from the lack of a change and not from the
// argument.
TEST_F(RectTransformTest, AnUpdateThatChangesNothingAnswersZeroAndSendsNothing)
{
    RectTransform& rect = MakeRect("Rect");
    ClearHeard();
    EXPECT_EQ(rect.UpdateRectTransform(true), 0u);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(RectTransformTest, AnUpdateAnswersWhatChangedAndSendsOnlyWhenAsked)
{
    RectTransform& rect = MakeRect("Rect");
    // The direct setter only stores the value, which leaves the work, and the answer about what
    // changed, to the explicit update.
    rect.SetAnchoredPositionDirect(Vector2f(8.0f, 0.0f));
    ClearHeard();
    EXPECT_EQ(rect.UpdateRectTransform(false), RectTransform::kLocalPositionChanged);
    EXPECT_TRUE(Heard().empty());

    // The reset sets the anchored position to 0 but leaves the local position at (8, 0). The next
    // update therefore moves it from (8, 0) to (0, 9).
    rect.Reset();
    rect.SetAnchoredPositionDirect(Vector2f(0.0f, 9.0f));
    // The size delta of the reset is the one the rectangle has: only the position moves.
    EXPECT_EQ(rect.UpdateRectTransform(true), RectTransform::kLocalPositionChanged);
    // The moved position announces itself with "position changed, state applied", which the
    // RectTransform's own handler passes over.
    EXPECT_EQ(Heard(), (std::vector<HeardTransformMessage>{{"Rect", "OnTransformChanged", 0x101}}));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(0.0f, 9.0f));
}

// For a root with default anchors the reference point is the origin, so local x and y equal the
// anchored position one for one. The anchored position has no third component, which is why z
// passes through unchanged.
TEST_F(RectTransformTest, MovingTheLocalPositionThroughTheTransformMovesTheAnchoredPosition)
{
    RectTransform& rect = MakeRect("Rect");
    rect.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(10.0f, 0.0f));

    // A world write goes the same way; z is free.
    rect.SetPosition(Vector3f(-2.0f, 6.0f, 3.0f));
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(-2.0f, 6.0f, 3.0f));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(-2.0f, 6.0f));
}

TEST_F(RectTransformTest, TheTransformChangedHandlerActsOnThePositionAndTheParentOnly)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    // `moved` is written to the local position before the handler runs; `anchored` and `local` are
    // the values expected after it. `updates` tells whether the handler ran a layout update, which
    // shows as a cleared dirty flag. Where the parent changed, the layout's anchored position of
    // (0, 0) overwrites the moved position; where only the position changed, the anchored position
    // adopts it.
    struct Row
    {
        const char* what;
        uint32_t flags;
        Vector2f moved;
        Vector2f anchored;
        Vector2f local;
        bool updates;
    };
    const Row rows[] = {
        {"a position change takes the new position", 0x01, Vector2f(10.0f, 5.0f), Vector2f(10.0f, 5.0f),
            Vector2f(10.0f, 5.0f), true},
        {"a change through an ancestor too", 0x11, Vector2f(10.0f, 5.0f), Vector2f(10.0f, 5.0f), Vector2f(10.0f, 5.0f),
            true},
        {"a layout write takes it without an update", 0x21, Vector2f(10.0f, 5.0f), Vector2f(10.0f, 5.0f),
            Vector2f(10.0f, 5.0f), false},
        {"applied state is passed over", 0x101, Vector2f(10.0f, 5.0f), Vector2f(0.0f, 0.0f), Vector2f(10.0f, 5.0f),
            false},
        {"a sibling move is passed over", 0x201, Vector2f(10.0f, 5.0f), Vector2f(0.0f, 0.0f), Vector2f(10.0f, 5.0f),
            false},
        {"a rotation is passed over", 0x02, Vector2f(10.0f, 5.0f), Vector2f(0.0f, 0.0f), Vector2f(10.0f, 5.0f), false},
        {"a nearly equal position is passed over", 0x01, Vector2f(tiny, 0.0f), Vector2f(0.0f, 0.0f),
            Vector2f(tiny, 0.0f), false},
        {"a new parent updates from the layout", 0x80, Vector2f(10.0f, 5.0f), Vector2f(0.0f, 0.0f),
            Vector2f(0.0f, 0.0f), true},
        {"the parent wins over the position", 0x81, Vector2f(10.0f, 5.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f),
            true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        RectTransform& rect = MakeRect(row.what);
        // Dirty (the reset leaves the slot's pose alone), so that an update shows.
        rect.Reset();
        // A slot-level write sends nothing: the handler is called by hand.
        rect.WriteLocalPosition(Vector3f(row.moved.x, row.moved.y, 0.0f), 0);
        rect.OnTransformChanged(row.flags);
        EXPECT_EQ(rect.IsRectDirty(), !row.updates);
        EXPECT_EQ(rect.GetAnchoredPosition(), row.anchored);
        const Vector3f local = rect.GetLocalPosition();
        EXPECT_EQ(Vector2f(local.x, local.y), row.local);
    }
}

// The reset restores a size of 100 by 100 while the computed rectangle is still 30 by 40. An
// answer without the pending update would give that old size and leave out the new offset. With it
// the world x is 100 + 5 = 105, and the query's update sends no messages.
TEST_F(RectTransformTest, TheSizeAndWorldPositionComeAfterThePendingUpdate)
{
    RectTransform& parent = MakeRect("Parent");
    parent.SetLocalPosition(Vector3f(100.0f, 0.0f, 0.0f));
    RectTransform& rect = MakeRect("Rect");
    ASSERT_TRUE(rect.SetParent(&parent, 0));
    rect.SetSizeDelta(Vector2f(30.0f, 40.0f));
    rect.Reset();
    rect.SetAnchoredPositionDirect(Vector2f(5.0f, 0.0f));
    ASSERT_TRUE(rect.IsRectDirty());
    ClearHeard();

    Vector3f position;
    Vector2f size;
    rect.GetSizeAndPosition(position, size);
    EXPECT_FALSE(rect.IsRectDirty());
    EXPECT_EQ(size, Vector2f(100.0f, 100.0f));
    EXPECT_EQ(position, Vector3f(105.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Heard().empty());
}
