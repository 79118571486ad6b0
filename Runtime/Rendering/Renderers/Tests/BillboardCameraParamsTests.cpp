// The billboard camera values: the basis and heading from a world-to-camera matrix (the identity,
// a camera looking straight down, the four headings), the built-in vectors and keyword they are
// written to, and the scope a shadow pass writes its own within, which gives the camera's back.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Renderers/BillboardCameraParams.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

/// A world-to-camera matrix whose first row is `right` and third row `forward`.
Matrix4x4f CameraRows(const Vector3f& right, const Vector3f& forward)
{
    // Starting from the identity leaves the fourth row and the translation column untouched, so
    // the matrix carries no camera position; the tests pass the position separately.
    Matrix4x4f m = Matrix4x4f::identity;
    for (int column = 0; column < 3; ++column)
    {
        // Indexing from x relies on x, y and z lying next to each other as three floats.
        m.Get(0, column) = (&right.x)[column];
        // With a zero middle row the matrix cannot be inverted, so the expected values rest on the
        // first and third rows alone.
        m.Get(1, column) = 0.0f;
        m.Get(2, column) = (&forward.x)[column];
    }
    return m;
}

void ExpectVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}
} // namespace

// Apart from the straight-down row, the expected normal is the third row with y dropped, scaled to
// length one, and the tangent is (-normal.z, 0, normal.x). The tilted row (0, 3, 4) drops to (0,
// 0, 4), which gives normal (0, 0, 1) and tangent (-1, 0, 0), the same as the identity. Looking
// straight down leaves nothing horizontal, so the tangent is the first row, still of length 2, and
// the normal follows from it.
TEST(BillboardCameraBasis, TheBasisAndHeadingFollowTheCamerasZAxisAroundTheVertical)
{
    struct Row
    {
        const char* what;
        Matrix4x4f matrix;
        Vector3f tangent;
        Vector3f normal;
        // Radians of the normal in the xz plane, from +x towards +z, wrapped to [0, 2 pi): a
        // normal of -z is 3 pi / 2, not -pi / 2.
        float angle;
    };
    const Row rows[] = {
        {"identity", Matrix4x4f::identity, Vector3f(-1, 0, 0), Vector3f(0, 0, 1), kPi / 2},
        {"looking straight down: the first row as it is", CameraRows(Vector3f(2, 0, 0), Vector3f(0, -1, 0)),
            Vector3f(2, 0, 0), Vector3f(0, 0, -1), 3 * kPi / 2},
        {"tangent +x", CameraRows(Vector3f(1, 0, 0), Vector3f(0, 0, -1)), Vector3f(1, 0, 0), Vector3f(0, 0, -1), 3 * kPi / 2},
        {"tangent -z", CameraRows(Vector3f(1, 0, 0), Vector3f(-1, 0, 0)), Vector3f(0, 0, -1), Vector3f(-1, 0, 0), kPi},
        {"tangent +z", CameraRows(Vector3f(1, 0, 0), Vector3f(1, 0, 0)), Vector3f(0, 0, 1), Vector3f(1, 0, 0), 0.0f},
        {"a tilted camera: horizontal unit tangent", CameraRows(Vector3f(1, 0, 0), Vector3f(0, 3, 4)),
            Vector3f(-1, 0, 0), Vector3f(0, 0, 1), kPi / 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const BillboardCameraBasis basis = ComputeBillboardCameraBasis(row.matrix);
        ExpectVector(basis.tangent, row.tangent);
        ExpectVector(basis.normal, row.normal);
        EXPECT_NEAR(basis.angle, row.angle, 1e-6f);
        // The near check would accept a slightly negative angle for the row that expects 0, so the
        // half-open range is checked on its own.
        EXPECT_GE(basis.angle, 0.0f);
        EXPECT_LT(basis.angle, 2 * kPi);
    }
}

namespace
{
class BillboardCameraParamsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Start-up steps run before the keyword is looked up; if the lookup still fails, the fatal
        // assertion keeps the test body from running with index -1.
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_Keyword = GetBillboardFaceCameraPositionKeyword();
        ASSERT_GE(m_Keyword, 0);
    }
    Vector4f Value(int32_t index) const { return m_Builtins.GetVectorParam(index); }

    BuiltinShaderParamValues m_Builtins;
    ShaderKeywordBits m_Keywords;
    int32_t m_Keyword = -1;
};
} // namespace

TEST_F(BillboardCameraParamsTest, TheValuesGoToTheBuiltinsNamedForThemWithTheKeywordAsAsked)
{
    for (const auto& [name, index] : {std::pair{"quelt_BillboardNormal", kBuiltinVecBillboardNormal},
             std::pair{"quelt_BillboardTangent", kBuiltinVecBillboardTangent},
             std::pair{"quelt_BillboardCameraParams", kBuiltinVecBillboardCameraParams}})
    {
        int32_t found = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &found));
        EXPECT_EQ(found, index) << name;
    }
    EXPECT_NE(GetBillboardPropertyNames().info, -1) << "interned before start-up";
    EXPECT_NE(GetBillboardPropertyNames().imageTexCoords, GetBillboardPropertyNames().size);

    // Cleared first, so that the dirty state seen below comes from the call.
    m_Builtins.ClearDirty();
    const float angle = SetBillboardCameraParams(m_Keywords, m_Builtins, true, Matrix4x4f::identity, Vector3f(1, 2, 3));
    EXPECT_NEAR(angle, kPi / 2, 1e-6f);
    EXPECT_TRUE(m_Builtins.IsDirty());
    EXPECT_TRUE(m_Keywords.IsEnabled(m_Keyword));
    EXPECT_EQ(Value(kBuiltinVecBillboardNormal), Vector4f(0, 0, 1, 0));
    EXPECT_EQ(Value(kBuiltinVecBillboardTangent), Vector4f(-1, 0, 0, 0));
    // The position fills x, y and z and the returned heading fills w. The comparison is exact
    // because w must be that very float.
    EXPECT_EQ(Value(kBuiltinVecBillboardCameraParams), Vector4f(1, 2, 3, angle));
    SetBillboardCameraParams(m_Keywords, m_Builtins, false, Matrix4x4f::identity, Vector3f(1, 2, 3));
    EXPECT_FALSE(m_Keywords.IsEnabled(m_Keyword));
    EXPECT_EQ(m_Keywords.Count(), 0) << "no other keyword touched";
}

TEST_F(BillboardCameraParamsTest, AShadowViewsScopeGivesTheCamerasValuesBackAndAnUnsetScopeChangesNothing)
{
    // The camera faces its position; a spot light's view does not, a point light's face does.
    Matrix4x4f cameraView = CameraRows(Vector3f(0, 0, 1), Vector3f(1, 0, 0));
    SetBillboardCameraParams(m_Keywords, m_Builtins, true, cameraView, Vector3f(4, 5, 6));
    // The third row +x gives the camera normal (1, 0, 0) and heading 0, so the parameters are (4,
    // 5, 6, 0). Both shadow rows use another direction and position, so a value left behind by
    // either would differ.
    const Vector4f cameraNormal = Value(kBuiltinVecBillboardNormal);
    const Vector4f cameraParams = Value(kBuiltinVecBillboardCameraParams);
    struct Row
    {
        const char* what;
        bool face;
        Matrix4x4f view;
        Vector3f position;
    };
    const Row rows[] = {
        {"a spot or cascade view", false, CameraRows(Vector3f(1, 0, 0), Vector3f(0, 0, -1)), Vector3f(0, 0, 0)},
        {"a point light face", true, Matrix4x4f::identity, Vector3f(7, 8, 9)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        BillboardCameraParamsScope scope(m_Keywords, m_Builtins);
        scope.Set(row.face, row.view, row.position);
        EXPECT_EQ(m_Keywords.IsEnabled(m_Keyword), row.face) << "inside the shadow pass";
        EXPECT_EQ(Value(kBuiltinVecBillboardCameraParams).x, row.position.x);
        // Set has changed the values by now; clearing here ties the next dirty check to Restore,
        // which must mark the values it puts back.
        m_Builtins.ClearDirty();
        scope.Restore();
        EXPECT_TRUE(m_Builtins.IsDirty());
        EXPECT_TRUE(m_Keywords.IsEnabled(m_Keyword)) << "the camera's keyword is back";
        EXPECT_EQ(Value(kBuiltinVecBillboardNormal), cameraNormal);
        EXPECT_EQ(Value(kBuiltinVecBillboardCameraParams), cameraParams);
    }

    BillboardCameraParamsScope unset(m_Keywords, m_Builtins);
    // Written after the scope was constructed: a Restore that put back constructor-time values
    // without a Set would overwrite the nines and enable the keyword again.
    m_Builtins.GetWritableVectorParam(kBuiltinVecBillboardNormal) = Vector4f(9, 9, 9, 9);
    m_Keywords.Disable(m_Keyword);
    // Clears what the direct write may have marked, so the last check sees Restore alone.
    m_Builtins.ClearDirty();
    unset.Restore();
    EXPECT_EQ(Value(kBuiltinVecBillboardNormal), Vector4f(9, 9, 9, 9));
    EXPECT_FALSE(m_Keywords.IsEnabled(m_Keyword));
    EXPECT_FALSE(m_Builtins.IsDirty());
}
