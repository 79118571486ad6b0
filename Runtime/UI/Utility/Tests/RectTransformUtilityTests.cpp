// RectTransformUtility: the screen-point test with and without a camera (edges included only
// without one), and the pixel snapping of points and rectangles in pixel-perfect canvases.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/UI/Components/Tests/CanvasTestScene.h"
#include "Runtime/UI/Utility/RectTransformUtility.h"

namespace
{
class RectTransformUtilityTest : public CanvasTest
{
protected:
    // A 100 × 100 element centred on its pivot, on a plain root (world coordinates are screen ones).
    RectTransform& MakeSquare(const Quaternionf& rotation)
    {
        RectTransform& rect = RectOf(MakeNode("square", nullptr, false));
        rect.SetSizeDelta(Vector2f(100.0f, 100.0f));
        // Unrotated, the square covers x 150 to 250 and y 50 to 150; the points in the test depend
        // on these bounds.
        rect.SetPosition(Vector3f(200.0f, 100.0f, 0.0f));
        rect.SetRotation(rotation);
        return rect;
    }
};
} // namespace

TEST_F(RectTransformUtilityTest, WithoutACameraEdgesCountAndOutsideDoesNot)
{
    RectTransform& square = MakeSquare(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    struct Row
    {
        Vector2f point;
        bool inside;
    };
    // The rows take both routes to true: (150, 100) on the left edge already passes the crossing
    // count, while the corner (250, 150) gets no crossing and passes only because its distance to
    // an edge is exactly 0. At 149.999 the distance is small but not 0, so there is no tolerance.
    for (const Row& row : {Row {{200.0f, 100.0f}, true}, Row {{150.0f, 100.0f}, true}, Row {{149.999f, 100.0f}, false},
             Row {{250.0f, 150.0f}, true}, Row {{250.0f, 150.01f}, false}, Row {{0.0f, 0.0f}, false}})
        EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(row.point, &square, nullptr), row.inside)
            << row.point.x << ", " << row.point.y;
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(200.0f, 100.0f), nullptr, nullptr));

    // Turned 45°: the centre is inside, a point inside the corners' bounding square near a corner
    // of it is not.
    RectTransform& diamond = MakeSquare(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 3.14159265f / 4.0f));
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(200.0f, 100.0f), &diamond, nullptr));
    // The turned square reaches 50 * sqrt(2), about 70.7, from its centre along each axis. This
    // point is 60 away on both axes, and 60 + 60 exceeds 70.7, so it lies beyond the slanted edge.
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(260.0f, 160.0f), &diamond, nullptr));
    // 60 to the right on the axis is within 70.7, though it would be outside the unrotated square,
    // so the rotation must have been applied.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(260.0f, 100.0f), &diamond, nullptr));
}

TEST_F(RectTransformUtilityTest, WithACameraTheRayMeetsTheRectangle)
{
    Camera& camera = MakeCamera("camera");
    RectTransform& rect = RectOf(MakeNode("panel", nullptr, false));
    rect.SetSizeDelta(Vector2f(2.0f, 2.0f));
    rect.SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    // Pins the width that makes x = 960 the middle column; with another width the points below
    // would mean something else.
    ASSERT_EQ(camera.GetPixelRect().width, 1920.0f);
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(960.0f, 540.0f), &rect, &camera));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(10.0f, 10.0f), &rect, &camera));
    // The ray is the same as in the first check, but the rectangle now lies on its backward
    // extension, which must not count as a hit.
    rect.SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(Vector2f(960.0f, 540.0f), &rect, &camera))
        << "behind the camera";
}

TEST_F(RectTransformUtilityTest, PixelPerfectCanvasesSnapToTheirGrid)
{
    GameObject& root = MakeNode("canvas", nullptr, true);
    Canvas& canvas = CanvasOf(root);
    canvas.SetRenderMode(kCanvasScreenSpaceOverlay);
    canvas.SetScaleFactor(2.0f);
    canvas.SetPixelPerfect(true);
    // The canvas corner is the grid's origin: 1920 pixels at scale 2 are 960 units, half of them
    // left of the pivot. These are fatal checks because the snapped values below are worked out
    // from it.
    ASSERT_EQ(RectOf(root).GetRect().x, -480.0f);
    ASSERT_EQ(RectOf(root).GetRect().y, -270.0f);
    GameObject& element = MakeNode("element", &root, false);
    // At the canvas's pivot, element and canvas coordinates agree, so the expected values can be
    // worked out in canvas units.
    RectOf(element).SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    Transform* elementTransform = element.GetTransform();

    const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 0.0f), elementTransform, &canvas);
    // (10.3 + 480) * 2 = 980.6 rounds to 981, and 981 / 2 - 480 = 10.5.
    EXPECT_FLOAT_EQ(snapped.x, 10.5f);
    EXPECT_FLOAT_EQ(snapped.y, 0.0f);

    // The edges lie at -5.1 and 5.1 across, -2.55 and 2.55 up. They snap to -5 and 5, and to -2.5
    // and 2.5, which gives the size 10 by 5.
    RectOf(element).SetSizeDelta(Vector2f(10.2f, 5.1f));
    const Rectf rect = RectTransformUtility::PixelAdjustRect(&RectOf(element), &canvas);
    EXPECT_FLOAT_EQ(rect.x, -5.0f) << "-5.1 to the half-unit grid";
    EXPECT_FLOAT_EQ(rect.width, 10.0f);
    EXPECT_FLOAT_EQ(rect.y, -2.5f);
    EXPECT_FLOAT_EQ(rect.height, 5.0f);

    // Unchanged: without pixel perfection, in world space, or without a canvas.
    struct Row
    {
        const char* what;
        bool pixelPerfect;
        int32_t mode;
        bool withCanvas;
    };
    // Each row breaks one condition and keeps the others valid, so a failure points at a single
    // check. Both canvas settings are written for each row, so nothing carries over from the row
    // before.
    for (const Row& row : {Row {"not pixel perfect", false, kCanvasScreenSpaceOverlay, true},
             Row {"world space", true, kCanvasWorldSpace, true}, Row {"no canvas", true, kCanvasScreenSpaceOverlay, false}})
    {
        canvas.SetPixelPerfect(row.pixelPerfect);
        canvas.SetRenderMode(row.mode);
        Canvas* used = row.withCanvas ? &canvas : nullptr;
        const Vector2f point = RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 0.2f), elementTransform, used);
        // Exact comparison, because the point must come back as it was given; a trip through the
        // matrices could change its last bits. Both 10.3 and 0.2 lie off the grid, so an unwanted
        // snap would show in either coordinate.
        EXPECT_EQ(point.x, 10.3f) << row.what;
        EXPECT_EQ(point.y, 0.2f) << row.what;
        const Rectf same = RectTransformUtility::PixelAdjustRect(&RectOf(element), used);
        EXPECT_EQ(same.x, RectOf(element).GetRect().x) << row.what;
        EXPECT_EQ(same.width, RectOf(element).GetRect().width) << row.what;
    }
    // The canvas is valid here, so the empty result comes from the missing rectangle alone.
    const Rectf none = RectTransformUtility::PixelAdjustRect(nullptr, &canvas);
    EXPECT_EQ(none.width, 0.0f);
}

TEST(DistanceToLineSegment, EndsMiddleAndDegenerateSegments)
{
    const Vector3f a(0.0f, 0.0f, 0.0f);
    const Vector3f b(10.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(DistanceToLineSegment(Vector3f(5.0f, 3.0f, 0.0f), a, b), 3.0f);
    // The projection falls at t = -0.3 and is held at a, leaving a 3-4-5 triangle; the next case
    // has t = 1.3 and is held at b.
    EXPECT_FLOAT_EQ(DistanceToLineSegment(Vector3f(-3.0f, 4.0f, 0.0f), a, b), 5.0f) << "before a";
    EXPECT_FLOAT_EQ(DistanceToLineSegment(Vector3f(13.0f, 4.0f, 0.0f), a, b), 5.0f) << "past b";
    // With both ends equal the squared length is 0, and without its guard the division would be 0
    // / 0.
    EXPECT_FLOAT_EQ(DistanceToLineSegment(Vector3f(3.0f, 4.0f, 0.0f), a, a), 5.0f) << "a zero-length segment";
}
