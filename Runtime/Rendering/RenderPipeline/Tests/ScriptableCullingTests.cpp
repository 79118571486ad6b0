// The rectangle of a view that a light's box covers, as scripts read it from a visible light: the
// box's corners through the culling matrix into 0..1 view units, clamped to the view, and the whole
// view once any corner lies behind the camera.
#include <gtest/gtest.h>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"

TEST(ScriptableLightScreenRect, CoversTheBoxsProjectedCornersWithinTheView)
{
    // A camera at the origin looking down -z (the view convention), 90 degrees, square.
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    struct RectCase
    {
        const char* what;
        AABB box;
        Rectf expected;
    };
    const RectCase cases[] = {
        // At depth 10 the view spans -10..10: a box of half size 5 at the centre covers the middle half.
        {"centred", AABB(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(5.0f, 5.0f, 0.0f)), Rectf(0.25f, 0.25f, 0.5f, 0.5f)},
        {"to the right, cut at the view's edge", AABB(Vector3f(10.0f, 0.0f, -10.0f), Vector3f(5.0f, 5.0f, 0.0f)),
            Rectf(0.75f, 0.25f, 0.25f, 0.5f)},
        {"wholly outside on the left", AABB(Vector3f(-40.0f, 0.0f, -10.0f), Vector3f(5.0f, 5.0f, 0.0f)), Rectf(0.0f, 0.25f, 0.0f, 0.5f)},
        {"around the camera", AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), Rectf(0.0f, 0.0f, 1.0f, 1.0f)},
        {"behind the camera", AABB(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f)), Rectf(0.0f, 0.0f, 1.0f, 1.0f)},
    };
    for (const RectCase& rectCase : cases)
    {
        const Rectf rect = ScriptableLightScreenRect(rectCase.box, projection);
        EXPECT_NEAR(rect.x, rectCase.expected.x, 1e-5f) << rectCase.what;
        EXPECT_NEAR(rect.y, rectCase.expected.y, 1e-5f) << rectCase.what;
        EXPECT_NEAR(rect.width, rectCase.expected.width, 1e-5f) << rectCase.what;
        EXPECT_NEAR(rect.height, rectCase.expected.height, 1e-5f) << rectCase.what;
    }
}
