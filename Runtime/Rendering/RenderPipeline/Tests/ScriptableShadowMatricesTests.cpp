// The shadow cameras a scriptable pipeline asks the culling results for: the same cascades the
// render loops' shadow maps use for the same camera and light, the spot light's camera, the point
// light's cube faces with their four planes, and the answers for lights and splits that have none.
#include "Runtime/Rendering/Shadows/Tests/ShadowTestFixture.h"

#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowMatrices.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Shadows/ShadowMapSetupJob.h"

namespace
{
// Compares all 16 elements and names the failing one. A tolerance of 0 demands equal values, which
// the tests use where both sides should come from the same arithmetic.
void ExpectMatricesNear(const Matrix4x4f& actual, const Matrix4x4f& expected, float tolerance, const char* what)
{
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_Data[i], expected.m_Data[i], tolerance) << what << " element " << i;
}

// Compares exactly, without tolerance, because a refused request must write the identity itself
// and not something close to it.
bool IsIdentity(const Matrix4x4f& matrix)
{
    for (int32_t i = 0; i < 16; ++i)
        if (matrix.m_Data[i] != Matrix4x4f::identity.m_Data[i])
            return false;
    return true;
}

/// Culling results made by hand: a directional, a spot and a point light that cast shadows, a
/// point light that does not, and the camera's shadow culling input.
class ScriptableShadowMatricesTest : public ShadowTest
{
protected:
    // The values index both m_Lights and the visible lights, which SetUp fills in the same order.
    // kLightCount is also the first index past the end, which the refusal test uses.
    enum
    {
        kSun,
        kSpot,
        kLamp,
        kUnshadowed,
        kLightCount
    };

    void SetUp() override
    {
        // The base fixture comes first; the results must exist before the lights are added and
        // before SetCamera, which writes into them.
        ShadowTest::SetUp();
        m_Results = new CullResults();
        const int32_t types[kLightCount] = {kLightDirectional, kLightSpot, kLightPoint, kLightPoint};
        for (int32_t i = 0; i < kLightCount; ++i)
        {
            SharedLightData* data = SharedLightData::Create(kMemTest);
            data->m_Type = types[i];
            data->m_Range = 5.0f;
            data->m_Shadows.m_NearPlane = 0.2f;
            PlaceShadowTestLight(*data, Vector3f(1.0f, 10.0f, 2.0f), Normalize(Vector3f(0.3f, -1.0f, 0.4f)));
            m_Lights[i] = data;
            VisibleLight light;
            light.m_LightData = data;
            light.m_LightType = types[i];
            // The unshadowed light gets no shadow entry and keeps the index a new VisibleLight
            // starts with. It is the last light, so the others have entries 0, 1 and 2.
            if (i != kUnshadowed)
            {
                // The size is read before the push_back below, so it is the position the new entry
                // will take.
                light.m_ShadowCullingIndex = static_cast<int32_t>(m_Results->m_ShadowCullingData.size());
                ShadowCullingData shadow;
                shadow.m_LightIndex = i;
                shadow.m_CasterBounds = MinMaxAABB(Vector3f(-20.0f, -1.0f, -20.0f), Vector3f(20.0f, 4.0f, 40.0f));
                m_Results->m_ShadowCullingData.push_back(shadow);
            }
            m_Results->m_VisibleLights.m_Lights.push_back(light);
        }
        SetCamera(MakeShadowTestCamera(Vector3f(0.0f, 1.0f, 0.0f)));
    }
    void TearDown() override
    {
        // The results hold the lights' only references.
        delete m_Results;
        ShadowTest::TearDown();
    }

    // Replaces the camera's culling input in the results. The old block is freed under the label
    // it was allocated with, then the argument is copied into a new one, so a temporary may be
    // passed. The argument must not be the stored input itself, since that is freed before the
    // copy.
    void SetCamera(const ShadowCullingContext& camera)
    {
        FreeMemory(m_Results->m_ShadowCullingInput, kMemTempJobAlloc);
        void* block = AllocateMemory(sizeof(ShadowCullingContext), alignof(ShadowCullingContext), kMemTempJobAlloc,
            kAllocateOptionNone, __FILE__, __LINE__);
        m_Results->m_ShadowCullingInput = new (block) ShadowCullingContext(camera);
    }
    // Looks the entry up through the visible light's own index and returns a reference, so a test
    // can change the caster bounds in place. It is meant for the three lights that have an entry,
    // not for kUnshadowed.
    ShadowCullingData& ShadowOf(int32_t light)
    {
        return m_Results->m_ShadowCullingData[static_cast<size_t>(m_Results->m_VisibleLights.m_Lights[light].m_ShadowCullingIndex)];
    }

    CullResults* m_Results = nullptr;
    // Borrowed pointers, valid until TearDown deletes the results. Changes made through them reach
    // the data the visible lights refer to.
    SharedLightData* m_Lights[kLightCount] = {};
};
} // namespace

// Runs the render loops' setup on a ShadowMapData made by hand, then asks the scriptable function
// for each cascade and compares the two. Both sides must receive the same camera, caster bounds,
// split fractions, tile size and near plane offset, or the comparison means nothing.
TEST_F(ScriptableShadowMatricesTest, DirectionalCascadesAreTheRenderLoopsStableFitCascadesForTheSameCameraAndLight)
{
    struct Row
    {
        int32_t cascades;
        int32_t width;
        int32_t height;
        // Cascade boundaries from 0 to 1, one more than there are cascades; the rest of the array
        // stays 0.
        float fractions[5];
        Vector3f camera;
    };
    // The rows vary the cascade count, the map's shape and the camera position. The last camera is
    // far from the origin, where rounding errors in the fit are largest.
    const Row rows[] = {
        {1, 1024, 1024, {0.0f, 1.0f}, Vector3f(0.0f, 1.0f, 0.0f)},
        {2, 4096, 2048, {0.0f, 0.33f, 1.0f}, Vector3f(3.3f, 1.0f, -2.7f)},
        {4, 2048, 2048, {0.0f, 0.067f, 0.2f, 0.467f, 1.0f}, Vector3f(1234.56f, 7.0f, -987.65f)},
    };
    m_Quality->SetShadowProjection(1);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.cascades);
        // One camera serves both sides: SetCamera copies it into the results and ShadowMapData is
        // created from it.
        const ShadowCullingContext camera = MakeShadowTestCamera(row.camera);
        SetCamera(camera);
        ShadowMapData* data = ShadowMapData::Create(camera, *m_Lights[kSun], nullptr);
        ASSERT_NE(data, nullptr);
        data->m_CascadeCount = row.cascades;
        data->m_Width = row.width;
        data->m_Height = row.height;
        // The bound is inclusive because n cascades have n + 1 boundaries: two cascades copy 0,
        // 0.33 and 1.
        for (int32_t i = 0; i <= row.cascades; ++i)
            data->m_SplitFractions[i] = row.fractions[i];
        data->CopyStableFitMatrices();
        data->m_LightType = kLightDirectional;
        const AABB casterBox(Vector3f(0.0f, 1.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));
        ShadowCasterPart part;
        // The part stores the box's address, so casterBox has to stay in scope while the map data
        // uses its parts.
        part.m_WorldBounds = &casterBox;
        data->m_Parts.push_back(part);
        data->m_CasterWorldBounds = ShadowOf(kSun).m_CasterBounds;
        // Gives 0.5, 1 and 2 for the three rows, so the offset has to be passed through correctly
        // and not merely default to one value.
        data->m_NearPlaneOffset = 0.5f * float(row.cascades);
        // Fills in the cascades read below, so every input has to be set before it.
        SetupShadowMapMatrices(*data);
        ASSERT_EQ(data->m_ProducedCascades, row.cascades);

        // The leading 0 is left out. Four cascades pass their three inner boundaries, 0.067, 0.2
        // and 0.467; two pass 0.33, followed by the closing 1 and a 0.
        const Vector3f ratios(row.fractions[1], row.fractions[2], row.fractions[3]);
        for (int32_t i = 0; i < row.cascades; ++i)
        {
            SCOPED_TRACE(i);
            const ShadowCascadeData& cascade = data->m_Cascades[i];
            ASSERT_TRUE(cascade.m_Enabled);
            Matrix4x4f view, projection;
            ShadowSplitData split;
            // The resolution is the width of one cascade's tile, not of the whole map, because the
            // border and the texel size follow from the tile.
            ASSERT_TRUE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*m_Results, kSun, i, row.cascades, ratios,
                data->m_TileWidth, data->m_NearPlaneOffset, view, projection, split));
            ExpectMatricesNear(view, cascade.m_View, 1e-5f, "view");
            ExpectMatricesNear(projection, cascade.m_Projection, 1e-5f, "projection");
            EXPECT_NEAR(split.cullingSphere.x, cascade.m_SphereCenter.x, 1e-5f);
            EXPECT_NEAR(split.cullingSphere.y, cascade.m_SphereCenter.y, 1e-5f);
            EXPECT_NEAR(split.cullingSphere.z, cascade.m_SphereCenter.z, 1e-5f);
            EXPECT_NEAR(split.cullingSphere.w, cascade.m_SphereRadius, 1e-5f);
            // A directional cascade is culled by its sphere alone, while a point light's face has
            // planes and no sphere.
            EXPECT_EQ(split.cullingPlaneCount, 0);
            // One cascade has no border; several are ten texels wider.
            const float widening = row.cascades > 1 ? 1.0f + 10.0f / float(data->m_TileWidth) : 1.0f;
            // In an orthographic projection 2 / m00 is the width covered, here the sphere's
            // diameter times the widening. A tile 1024 texels wide would give a factor of 1 + 10 /
            // 1024, about 1.0098.
            EXPECT_NEAR(2.0f / projection.Get(0, 0), 2.0f * cascade.m_SphereRadius * widening, 1e-3f);
        }
        data->Release();
    }
}

TEST_F(ScriptableShadowMatricesTest, ADirectionalCascadeMovesOnlyByWholeTexelsAndItsNearPlaneFollowsTheOffset)
{
    const int32_t resolution = 1024;
    Matrix4x4f view, projection;
    ShadowSplitData split;
    ASSERT_TRUE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*m_Results, kSun, 0, 1, Vector3f(), resolution, 0.0f, view,
        projection, split));
    // World size of one shadow texel: the projection's width, 2 / m00, divided by the resolution.
    const float texel = 2.0f / projection.Get(0, 0) / float(resolution);
    // Copied because the calls below overwrite view.
    const Matrix4x4f first = view;
    const float firstNear = (projection.Get(2, 3) + 1.0f) / projection.Get(2, 2);
    // A camera moved by a fraction of a texel across the light moves the view's translation by whole texels.
    const ShadowLightAxes axes = GetShadowLightAxes(m_Lights[kSun]->localToWorld);
    // None of the steps is a whole number of texels, so a view that simply followed the camera
    // would move by 0.3, 0.7 or 1.4 and fail the rounding check.
    for (float step : {0.3f, 0.7f, 1.4f})
    {
        SetCamera(MakeShadowTestCamera(Vector3f(0.0f, 1.0f, 0.0f) + axes.right * (step * texel)));
        ASSERT_TRUE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*m_Results, kSun, 0, 1, Vector3f(), resolution, 0.0f,
            view, projection, split));
        // The view's x translation is measured along the light's right axis, the one the camera
        // was moved on, and is expressed in texels.
        const float moved = (view.Get(0, 3) - first.Get(0, 3)) / texel;
        EXPECT_NEAR(moved, std::round(moved), 1e-2f) << step;
    }
    // Puts the first camera back, so that the near planes below differ from firstNear by the
    // offset alone.
    SetCamera(MakeShadowTestCamera(Vector3f(0.0f, 1.0f, 0.0f)));
    struct OffsetCase
    {
        float offset;
        float nearChange;
    };
    // firstNear was taken with offset 0. An offset of 2 pulls the near plane back by 20, while a
    // negative offset and a NaN both have to act like 0.
    for (const OffsetCase& c : {OffsetCase{-3.0f, 0.0f}, OffsetCase{2.0f, -20.0f}, OffsetCase{std::nanf(""), 0.0f}})
    {
        ASSERT_TRUE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*m_Results, kSun, 0, 1, Vector3f(), resolution, c.offset,
            view, projection, split));
        // An orthographic projection's near plane: (m23 + 1) / m22.
        EXPECT_NEAR((projection.Get(2, 3) + 1.0f) / projection.Get(2, 2), firstNear + c.nearChange, 1e-3f) << c.offset;
    }
}

TEST_F(ScriptableShadowMatricesTest, LightsAndSplitsWithoutAShadowCameraAnswerFalseWithClearedOutputs)
{
    struct Case
    {
        const char* what;
        int32_t light;
        int32_t splitIndex;
        int32_t splitCount;
        int32_t resolution;
    };
    // Each row breaks one condition and keeps the other arguments valid, so a wrong answer points
    // at one check. With two splits, for example, the valid indices are 0 and 1, and 2 is the
    // first refused.
    const Case cases[] = {
        {"split count 5", kSun, 0, 5, 1024},
        {"split index at the count", kSun, 2, 2, 1024},
        {"negative split index", kSun, -1, 2, 1024},
        {"resolution 0", kSun, 0, 1, 0},
        {"negative resolution", kSun, 0, 1, -16},
        {"a spot light", kSpot, 0, 1, 1024},
        {"a light without shadows", kUnshadowed, 0, 1, 1024},
        {"index at the light count", kLightCount, 0, 1, 1024},
        {"negative index", -1, 0, 1, 1024},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f view, projection;
        // The outputs start with values that a refusal must not leave behind, so the checks below
        // prove that the function wrote them and did not just return false.
        view.SetZero();
        projection.SetZero();
        ShadowSplitData split;
        split.cullingPlaneCount = 7;
        split.cullingSphere = Vector4f(1.0f, 2.0f, 3.0f, 4.0f);
        EXPECT_FALSE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*m_Results, c.light, c.splitIndex, c.splitCount,
            Vector3f(0.5f, 0.7f, 0.9f), c.resolution, 0.0f, view, projection, split))
            << c.what;
        EXPECT_TRUE(IsIdentity(view)) << c.what;
        EXPECT_TRUE(IsIdentity(projection)) << c.what;
        EXPECT_EQ(split.cullingPlaneCount, 0) << c.what;
        // A radius of minus infinity marks a split without a culling sphere; a radius of 0 would
        // still describe a point.
        EXPECT_EQ(split.cullingSphere.w, -std::numeric_limits<float>::infinity()) << c.what;
    }

    // Casters all culled: the placeholder orthographic projection, and no sphere.
    ShadowOf(kSun).m_CasterBounds.Init();
    Matrix4x4f view, projection, expected;
    ShadowSplitData split;
    EXPECT_FALSE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*m_Results, kSun, 0, 1, Vector3f(), 1024, 0.0f, view,
        projection, split));
    // This refusal differs from the ones above: the view is the identity, but the projection is a
    // usable box from -1 to 1 with depth 0.1 to 10.
    expected.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    ExpectMatricesNear(projection, expected, 0.0f, "empty casters");
    EXPECT_TRUE(IsIdentity(view));
    EXPECT_EQ(split.cullingSphere.w, -std::numeric_limits<float>::infinity());

    // Without shadow culling input the results cannot fit a cascade.
    ShadowOf(kSun).m_CasterBounds = MinMaxAABB(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    FreeMemory(m_Results->m_ShadowCullingInput, kMemTempJobAlloc);
    // Cleared after the free, so that nothing that later goes through the results, their deletion
    // included, meets the freed block.
    m_Results->m_ShadowCullingInput = nullptr;
    EXPECT_FALSE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*m_Results, kSun, 0, 1, Vector3f(), 1024, 0.0f, view,
        projection, split));
}

TEST_F(ScriptableShadowMatricesTest, SpotAndPointLightsGetTheRenderLoopsLocalShadowCameras)
{
    // Point: range 5 and near plane 0.2 give near 0.2 and far 5.05, through 90 + bias degrees.
    Matrix4x4f view, projection, expected;
    ShadowSplitData split;
    const Vector3f position = m_Lights[kLamp]->localToWorld.GetPosition();
    for (int32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        ASSERT_TRUE(ComputePointShadowMatricesAndCullingPrimitives(*m_Results, kLamp, face, 4.0f, view, projection, split));
        ExpectMatricesNear(view, ShadowCubeFaceView(face, position), 0.0f, "face view");
        // The bias of 4 passed above widens the 90 degree face to 94, and the aspect is 1 because
        // cube faces are square.
        expected.SetPerspective(94.0f, 1.0f, 0.2f, 5.05f);
        ExpectMatricesNear(projection, expected, 0.0f, "face projection");
        EXPECT_EQ(split.cullingSphere.w, -std::numeric_limits<float>::infinity());
        ASSERT_EQ(split.cullingPlaneCount, 4);
        // The face's own view direction lies inside all four planes, the opposite face's outside.
        const Vector3f forward(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
        for (int32_t i = 0; i < 4; ++i)
        {
            // Unit normals make GetDistanceToPoint return a true distance.
            EXPECT_NEAR(Magnitude(split.cullingPlanes[i].m_Normal), 1.0f, 1e-6f);
            // The planes meet at the light, so the points one unit ahead of it and one unit behind
            // it must fall on opposite sides of each.
            EXPECT_GT(split.cullingPlanes[i].GetDistanceToPoint(position + forward), 0.0f) << i;
            EXPECT_LT(split.cullingPlanes[i].GetDistanceToPoint(position - forward), 0.0f) << i;
        }
    }
    // Face 0 looks along +x: its normals all lean that way; a light at the origin has distances 0.
    ShadowSplitData origin;
    GetCubeFaceCullingPlanes(0, Vector3f(0.0f, 0.0f, 0.0f), origin);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_GT(origin.cullingPlanes[i].m_Normal.x, 0.0f) << i;
        EXPECT_EQ(origin.cullingPlanes[i].m_Distance, 0.0f) << i;
    }
    // The values just outside the valid faces 0 to 5. The first call finds face 5's matrices and
    // planes still in the outputs, so the checks show that they get cleared.
    for (int32_t face : {-1, 6})
    {
        EXPECT_FALSE(ComputePointShadowMatricesAndCullingPrimitives(*m_Results, kLamp, face, 0.0f, view, projection, split)) << face;
        EXPECT_TRUE(IsIdentity(view));
        EXPECT_EQ(split.cullingPlaneCount, 0);
    }
    // Face 0 is valid and this light casts shadows, so only its type can be the reason for the
    // refusal.
    EXPECT_FALSE(ComputePointShadowMatricesAndCullingPrimitives(*m_Results, kSpot, 0, 0.0f, view, projection, split))
        << "a spot light asked for a cube face";
    EXPECT_TRUE(IsIdentity(view));
    EXPECT_TRUE(IsIdentity(projection));
    EXPECT_FALSE(ComputePointShadowMatricesAndCullingPrimitives(*m_Results, kUnshadowed, 0, 0.0f, view, projection, split));

    // Spot: range 100 and near plane 0.05 give near 0.1.
    m_Lights[kSpot]->m_Range = 100.0f;
    m_Lights[kSpot]->m_Shadows.m_NearPlane = 0.05f;
    ASSERT_TRUE(ComputeSpotShadowMatricesAndCullingPrimitives(*m_Results, kSpot, view, projection, split));
    // The far plane is the range itself, 100, unlike the point light's, which lies slightly beyond
    // its range.
    expected.SetPerspectiveCotan(m_Lights[kSpot]->spotCotangent, 0.1f, 100.0f);
    ExpectMatricesNear(projection, expected, 0.0f, "spot projection");
    Matrix4x4f flip;
    // The light shines along its local +z while a view looks down -z, so z is negated after
    // worldToLocal: a point 3 units ahead of the light gets view z -3.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    ExpectMatricesNear(view, flip * m_Lights[kSpot]->worldToLocal, 0.0f, "spot view");
    EXPECT_EQ(split.cullingPlaneCount, 0);
    // The reverse mismatch: a point light that does cast shadows is refused a spot camera, and the
    // view left from the spot light is reset.
    EXPECT_FALSE(ComputeSpotShadowMatricesAndCullingPrimitives(*m_Results, kLamp, view, projection, split));
    EXPECT_TRUE(IsIdentity(view));
}
