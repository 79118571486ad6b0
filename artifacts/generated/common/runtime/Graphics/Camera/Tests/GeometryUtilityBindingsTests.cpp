// The geometry utility bindings on the fake runtime against the math library they forward to:
// the names in order, the plane test over the script's whole array (none for a null one), the
// six frustum planes written only into an array of at least six (null and shorter ones refused
// with nothing written) and the bounds of transformed points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The comparison is by position as well as by name, so a binding added, dropped or moved in the
// registrar needs the same change in this list.
const std::vector<std::string> kGeometryUtilityCallOrder = {"INTERNAL_CALL_TestPlanesAABB",
    "INTERNAL_CALL_Internal_ExtractPlanes", "INTERNAL_CALL_Internal_CalculateBounds"};

// The caller spells out the C++ signature it wants, and the member is joined to the class prefix
// to form the registered name. A failed lookup is recorded by a non-fatal expectation, so the null
// still reaches the caller.
template<class Function>
Function* GeometryCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterGeometryUtilityBindings,
        std::string("QueltEngine.GeometryUtility::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

TEST(GeometryUtilityBindingNames, RegistersItsThreeNamesOnceInOrder)
{
    EXPECT_TRUE(RegistersExactlyOnceInOrder(&RegisterGeometryUtilityBindings, "QueltEngine.GeometryUtility", kGeometryUtilityCallOrder));
}

class GeometryUtilityBindings : public testing::Test
{
protected:
    // Each element starts as a plane of four -7 values. After a call, an element that still holds
    // them was not written, which is how the extraction test tells refused and surplus elements
    // from extracted ones.
    ScriptingArrayPtr Planes(int32_t length)
    {
        ScriptingArrayPtr array = runtime.NewArray(runtime.EngineClass("Plane"), int32_t(sizeof(Plane)), length);
        for (int32_t i = 0; i < length; ++i)
            *PlaneAt(array, i) = Plane(-7.0f, -7.0f, -7.0f, -7.0f);
        return array;
    }
    // The result points into the managed array, so assigning through it changes what the binding
    // will read. The stride has to stay the element size given to NewArray in Planes.
    static Plane* PlaneAt(ScriptingArrayPtr array, int32_t index)
    {
        return static_cast<Plane*>(GetScriptingArrayElementPtr(array, index, sizeof(Plane)));
    }
    // This is a projection alone, with no camera transform, so the extracted planes are in camera
    // space, where the view runs along negative z from 0.3 to 100.
    static Matrix4x4f Perspective()
    {
        Matrix4x4f matrix;
        matrix.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        return matrix;
    }

    // A member of the fixture, so each test starts with a new runtime and sees no array of another
    // test.
    FakeScriptingRuntime runtime;
};

TEST_F(GeometryUtilityBindings, ThePlaneTestUsesEveryPlaneOfTheArray)
{
    Plane frustum[6];
    ExtractProjectionPlanes(Perspective(), frustum);
    // In order: in front, behind, far to the side, past the far plane, and across it. At depth 10
    // the view reaches about 8.7 to each side (10 x tan 30 x 1.5), so the box at x 50 is well
    // outside; the last one spans z -101 to -99.
    const AABB boxes[] = {AABB(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(1.0f, 1.0f, 1.0f)),
        AABB(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f)), AABB(Vector3f(50.0f, 0.0f, -10.0f), Vector3f(1.0f, 1.0f, 1.0f)),
        AABB(Vector3f(0.0f, 0.0f, -200.0f), Vector3f(1.0f, 1.0f, 1.0f)), AABB(Vector3f(0.0f, 0.0f, -100.0f), Vector3f(1.0f, 1.0f, 1.0f))};
    // Each shorter array holds the first planes of the same frustum. A binding that took six
    // planes for granted instead of the array's length would disagree with the library on the
    // short ones.
    for (int32_t count = 0; count <= 6; ++count)
    {
        ScriptingArrayPtr planes = Planes(count);
        for (int32_t i = 0; i < count; ++i)
            *PlaneAt(planes, i) = frustum[i];
        for (const AABB& box : boxes)
            EXPECT_EQ(GeometryCall<bool(ScriptingArrayPtr, const AABB*)>("INTERNAL_CALL_TestPlanesAABB")(planes, &box),
                TestPlanesAABB(frustum, count, box))
                << count << " planes, box at z " << box.m_Center.z << " x " << box.m_Center.x;
    }
    // In front of the camera is inside the full frustum, behind it outside; a null array tests no plane.
    ScriptingArrayPtr all = Planes(6);
    for (int32_t i = 0; i < 6; ++i)
        *PlaneAt(all, i) = frustum[i];
    EXPECT_TRUE(GeometryCall<bool(ScriptingArrayPtr, const AABB*)>("INTERNAL_CALL_TestPlanesAABB")(all, &boxes[0]));
    EXPECT_FALSE(GeometryCall<bool(ScriptingArrayPtr, const AABB*)>("INTERNAL_CALL_TestPlanesAABB")(all, &boxes[1]));
    // This is the box the full frustum has just rejected, so a true answer cannot come from its
    // position.
    EXPECT_TRUE(GeometryCall<bool(ScriptingArrayPtr, const AABB*)>("INTERNAL_CALL_TestPlanesAABB")(nullptr, &boxes[1]));
}

TEST_F(GeometryUtilityBindings, ExtractPlanesNeedsAnArrayOfAtLeastSix)
{
    const Matrix4x4f matrix = Perspective();
    Plane expected[6];
    ExtractProjectionPlanes(matrix, expected);
    // The lengths 5 and 6 stand on either side of the limit, and 8 shows that surplus elements are
    // left alone. The null row has length 0, which keeps the element loop below from touching a
    // null array.
    const struct
    {
        int32_t length;
        bool isNull;
        bool refused;
    } rows[] = {{0, true, true}, {0, false, true}, {1, false, true}, {5, false, true}, {6, false, false}, {8, false, false}};
    for (const auto& row : rows)
    {
        ScriptingArrayPtr planes = row.isNull ? nullptr : Planes(row.length);
        const std::optional<FakeManagedException> raised = CatchManaged(
            [&] { GeometryCall<void(ScriptingArrayPtr, const Matrix4x4f*)>("INTERNAL_CALL_Internal_ExtractPlanes")(planes, &matrix); });
        // Fatal, because the branch below dereferences the exception whenever a refusal is
        // expected.
        ASSERT_EQ(raised.has_value(), row.refused) << row.length;
        if (row.refused)
        {
            EXPECT_EQ(raised->className, "ArgumentException") << row.length;
            EXPECT_EQ(raised->message, "Planes array must have at least 6 elements.");
        }
        // The elements are read after refused calls too, so planes written before the length check
        // would show up here.
        for (int32_t i = 0; i < row.length; ++i)
        {
            const Plane& plane = *PlaneAt(planes, i);
            // With length 8, planes 0 to 5 are compared with the library's and 6 and 7 with the -7
            // filling. The conditional yields a temporary, which the const reference keeps alive
            // for the loop body.
            const Plane& want = row.refused || i >= 6 ? Plane(-7.0f, -7.0f, -7.0f, -7.0f) : expected[i];
            EXPECT_EQ(plane.m_Normal.x, want.m_Normal.x) << row.length << " plane " << i;
            EXPECT_EQ(plane.m_Normal.z, want.m_Normal.z) << row.length << " plane " << i;
            EXPECT_EQ(plane.m_Distance, want.m_Distance) << row.length << " plane " << i;
        }
    }
}

TEST_F(GeometryUtilityBindings, BoundsEncloseTheTransformedPoints)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(10.0f, 0.0f, -2.0f));
    const std::vector<Vector3f> points = {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, {-1.0f, 4.0f, 0.5f}};
    ScriptingArrayPtr array = runtime.NewArray(runtime.EngineClass("Vector3"), int32_t(sizeof(Vector3f)), int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        *static_cast<Vector3f*>(GetScriptingArrayElementPtr(array, int(i), sizeof(Vector3f))) = points[i];
    using BoundsCall = void(ScriptingArrayPtr, const Matrix4x4f*, AABB*);
    AABB bounds;
    GeometryCall<BoundsCall>("INTERNAL_CALL_Internal_CalculateBounds")(array, &matrix, &bounds);
    // The moved points span x 9 to 11, y 0 to 4 and z -2 to 1, which gives the centre (10, 2,
    // -0.5) and the half sizes (1, 2, 1.5). All these values are exact in binary, so plain
    // equality holds.
    EXPECT_EQ(bounds.m_Center.x, 10.0f);
    EXPECT_EQ(bounds.m_Center.y, 2.0f);
    EXPECT_EQ(bounds.m_Center.z, -0.5f);
    EXPECT_EQ(bounds.m_Extent.x, 1.0f);
    EXPECT_EQ(bounds.m_Extent.y, 2.0f);
    EXPECT_EQ(bounds.m_Extent.z, 1.5f);

    // No points: what the math library answers for none.
    AABB none;
    // The expected value is computed by the library from a null pointer and a count of 0, so the
    // test ties the binding to that answer and not to particular numbers.
    GeometryCall<BoundsCall>("INTERNAL_CALL_Internal_CalculateBounds")(nullptr, &matrix, &none);
    AABB expected;
    CalculateBoundsOfPoints(expected, matrix, nullptr, 0);
    EXPECT_EQ(none.m_Center.x, expected.m_Center.x);
    EXPECT_EQ(none.m_Extent.x, expected.m_Extent.x);
}
} // namespace
