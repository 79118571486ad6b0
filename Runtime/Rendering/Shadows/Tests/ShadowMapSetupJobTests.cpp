// The shadow map set-up job: the caster parts and bounds it collects, the point light's cube faces,
// the spot light's camera, and the directional cascades: their atlas tiles, border widening,
// disabled slices, near plane offset, reversed depth and the stable fit's whole-texel moves.
#include "Runtime/Rendering/Shadows/Tests/ShadowTestFixture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Shadows/ShadowMapSetupJob.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
/// The near and far distances of a GL-convention perspective projection.
void PerspectiveClipDistances(const Matrix4x4f& projection, float& outNear, float& outFar)
{
    // A GL projection has p22 = -(f+n)/(f-n) and p23 = -2fn/(f-n), so p22 - 1 is -2f/(f-n) and p22
    // + 1 is -2n/(f-n); dividing p23 by them leaves n and f. With n 0.2 and f 12, p22 is about
    // -1.0339 and p23 -0.4068, giving 0.2 and 12 back.
    const float p22 = projection.Get(2, 2);
    const float p23 = projection.Get(2, 3);
    outNear = p23 / (p22 - 1.0f);
    outFar = p23 / (p22 + 1.0f);
}

// Multiplies by the upper three rows, then divides by a w worked out here from the fourth. An
// orthographic matrix has w = 1, so one helper serves both the cascades and the spot light. The
// point must not have w = 0, as a point in the plane of a perspective camera has.
Vector3f ProjectPoint(const Matrix4x4f& matrix, const Vector3f& point)
{
    const float w = matrix.Get(3, 0) * point.x + matrix.Get(3, 1) * point.y + matrix.Get(3, 2) * point.z + matrix.Get(3, 3);
    return matrix.MultiplyPoint3(point) / w;
}

/// Records made straight from a light and camera, with the caster parts the test gives.
class ShadowSetupTest : public ShadowTest
{
protected:
    void SetUp() override
    {
        ShadowTest::SetUp();
        // The baseline is read after the base set-up and before the first record, so the
        // comparison in TearDown counts only what the test itself left behind.
        m_JobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        m_Light = SharedLightData::Create(kMemTest);
        ASSERT_NE(m_Light, nullptr);
        m_Light->m_Type = kLightDirectional;
        // The direction is tilted against all three world axes, so the light's right and up axes
        // are not simply world axes and a mix-up between the two spaces shows in the results.
        PlaceShadowTestLight(*m_Light, Vector3f(0.0f, 10.0f, 0.0f), Normalize(Vector3f(0.3f, -1.0f, 0.4f)));
        // Centre and half size: the box spans x -1 to 1, y 0 to 2 and z 9 to 11.
        m_CasterBox = AABB(Vector3f(0.0f, 1.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    }
    void TearDown() override
    {
        // The last record goes before the byte count is compared, otherwise its own memory would
        // be reported as a leak. The comparison in turn comes before the base class tears down,
        // mirroring the order in SetUp.
        if (m_Data != nullptr)
            m_Data->Release();
        m_Light->Release();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_JobBytes) << "a record was not freed";
        ShadowTest::TearDown();
    }

    /// A record for `camera` of `width` x `height` texels with one caster part around m_CasterBox
    /// and caster bounds `bounds`, the light's values copied as the job does.
    ShadowMapData& MakeRecord(const ShadowCullingContext& camera, int32_t cascades, int32_t width, int32_t height,
        const MinMaxAABB& bounds)
    {
        // The fixture keeps one record at a time. A reference returned by an earlier call must not
        // be used after this, so tests copy out the values they want to compare between records.
        if (m_Data != nullptr)
            m_Data->Release();
        m_Data = ShadowMapData::Create(camera, *m_Light, nullptr);
        EXPECT_NE(m_Data, nullptr);
        ShadowMapData& data = *m_Data;
        data.m_CascadeCount = cascades;
        data.m_Width = width;
        data.m_Height = height;
        data.m_SplitDistances[0] = camera.m_ProjectionNear;
        data.m_SplitFractions[0] = 0.0f;
        // Indexed by the cascade count. Only the rows for one and two cascades are filled, four
        // have their own table, and a count of three would get nothing but zeros.
        const float fractions[4][5] = {{}, {0.0f, 1.0f}, {0.0f, 0.33f, 1.0f}, {}};
        const float four[5] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
        // n cascades have n + 1 boundaries, hence the inclusive end: cascade i covers fractions i
        // to i + 1 of the shadowed range.
        for (int32_t i = 0; i <= cascades; ++i)
            data.m_SplitFractions[i] = cascades == 4 ? four[i] : fractions[cascades][i];
        data.CopyStableFitMatrices();
        // The light is read here, once, so a test changes m_Light before it calls MakeRecord.
        // Values that belong to the record, such as m_ReversedZ or m_NearPlaneOffset, are set
        // afterwards, because each call starts a fresh record.
        data.m_Position = m_Light->localToWorld.GetPosition();
        data.m_Direction = m_Light->localToWorld.GetAxis(2);
        data.m_LightType = m_Light->m_Type;
        data.m_Range = m_Light->m_Range;
        ShadowCasterPart part;
        // The part keeps a pointer to the fixture's box. That holds because the box is a member
        // and outlives the record, which TearDown releases.
        part.m_WorldBounds = &m_CasterBox;
        data.m_Parts.push_back(part);
        // The overall bounds are given apart from the part's own box, so a test can move them away
        // from the view while the record still has a caster.
        data.m_CasterWorldBounds = bounds;
        return data;
    }
    ShadowMapData& MakeRecord(const ShadowCullingContext& camera, int32_t cascades, int32_t width, int32_t height)
    {
        // The default bounds enclose m_CasterBox and reach 20 units to each side and 40 forward of
        // a camera near the origin, so the slices of an ordinary test view overlap them.
        return MakeRecord(camera, cascades, width, height,
            MinMaxAABB(Vector3f(-20.0f, -1.0f, -20.0f), Vector3f(20.0f, 4.0f, 40.0f)));
    }

    SharedLightData* m_Light = nullptr;
    // The record made last, owned by the fixture; null until the first MakeRecord.
    ShadowMapData* m_Data = nullptr;
    AABB m_CasterBox;
    int64_t m_JobBytes = 0;
};
} // namespace

TEST_F(ShadowSetupTest, PointLightFacesLookAlongTheSixAxesThroughNinetyDegreesWithTheFarPlaneOnePercentBeyondTheRange)
{
    struct Row
    {
        float range;
        float lightNearPlane;
        float expectedNear;
    };
    // Together the rows pin down near = max(light's near plane, min(1 % of the range, 0.1)). For
    // range 100 that is max(0.05, min(1, 0.1)) = 0.1, and for range 2 it is max(0.01, 0.02) =
    // 0.02.
    const Row rows[] = {
        {8.0f, 0.2f, 0.2f},     // 1 % of the range (0.08) is below the light's own near plane
        {100.0f, 0.05f, 0.1f},  // at most 0.1, however long the range
        {2.0f, 0.01f, 0.02f},   // 1 % of a short range
    };
    // The order matters: the index is the cube face number, in the usual cube map order of +X, -X,
    // +Y, -Y, +Z, -Z.
    const Vector3f axes[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0),
        Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.range);
        m_Light->m_Type = kLightPoint;
        m_Light->m_Range = row.range;
        m_Light->m_Shadows.m_NearPlane = row.lightNearPlane;
        // The light stands away from the origin so that the translation in each face's view matrix
        // is tested as well as its rotation.
        PlaceShadowTestLight(*m_Light, Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, 1.0f));
        ShadowMapData& data = MakeRecord(MakeShadowTestCamera(Vector3f(0, 0, 0)), 1, 256, 256);
        SetupShadowMapMatrices(data);
        for (int32_t face = 0; face < kShadowMapCubeFaces; ++face)
        {
            SCOPED_TRACE(face);
            const Matrix4x4f& projection = data.m_FaceProjection[face];
            // This element is 1 / (aspect * tan(half the angle)), and tan 45 degrees is 1. A wider
            // or narrower face would leave overlaps or gaps along the cube's edges.
            EXPECT_FLOAT_EQ(projection.Get(0, 0), 1.0f) << "a 90 degree field of view";
            EXPECT_FLOAT_EQ(projection.Get(1, 1), 1.0f) << "aspect 1";
            float nearPlane = 0.0f;
            float farPlane = 0.0f;
            PerspectiveClipDistances(projection, nearPlane, farPlane);
            EXPECT_NEAR(nearPlane, row.expectedNear, 1e-5f);
            // The tolerance grows with the range because the far distance is recovered by dividing
            // by p22 + 1, which is only about -0.002 for near 0.1 and far 101 and so keeps few
            // exact digits.
            EXPECT_NEAR(farPlane, row.range * 1.01f, row.range * 1e-4f);
            EXPECT_FLOAT_EQ(Dot(data.m_FaceDirection[face], axes[face]), 1.0f);
            // A point along the face's axis lies straight ahead of its camera.
            const Vector3f ahead = data.m_FaceView[face].MultiplyPoint3(Vector3f(1.0f, 2.0f, 3.0f) + axes[face] * 4.0f);
            EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
            EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
            // View space looks down negative z, so a point 4 units ahead has z = -4.
            EXPECT_NEAR(ahead.z, -4.0f, 1e-5f);
        }
        // A point light samples its cube by direction: no world-to-shadow matrix.
        for (const Matrix4x4f& matrix : data.m_WorldToShadow)
            EXPECT_EQ(matrix.Get(0, 0), 0.0f);
    }
}

TEST_F(ShadowSetupTest, ASpotLightsFarPlaneIsItsRangeAndReversedDepthTurnsItsShadowDepthRound)
{
    for (const bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed);
        m_Light->m_Type = kLightSpot;
        m_Light->m_Range = 12.0f;
        m_Light->m_Shadows.m_NearPlane = 0.2f;
        PlaceShadowTestLight(*m_Light, Vector3f(0.0f, 5.0f, 0.0f), Normalize(Vector3f(0.0f, -1.0f, 0.2f)));
        ShadowMapData& data = MakeRecord(MakeShadowTestCamera(Vector3f(0, 0, 0)), 1, 512, 512);
        // Set after MakeRecord, which starts from a new record, and before the set-up, which reads
        // it.
        data.m_ReversedZ = reversed;
        SetupShadowMapMatrices(data);
        float nearPlane = 0.0f;
        float farPlane = 0.0f;
        // The same GL-convention formula serves both passes: the spot projection is expected to
        // stay conventional, and only the world-to-shadow matrix turns its depth round.
        PerspectiveClipDistances(data.m_SpotProjection, nearPlane, farPlane);
        EXPECT_NEAR(farPlane, 12.0f, 1e-4f) << "no 1 % beyond the range";
        EXPECT_NEAR(nearPlane, 0.2f, 1e-5f);
        // The cone's axis at the range is the far plane: depth 1, or 0 on a reversed buffer.
        const Vector3f axisEnd = m_Light->localToWorld.GetPosition() + m_Light->localToWorld.GetAxis(2) * 12.0f;
        const Vector3f shadow = ProjectPoint(data.m_WorldToShadow[0], axisEnd);
        // World-to-shadow ends in texture coordinates from 0 to 1 rather than clip coordinates
        // from -1 to 1, so the middle of the cone lands on 0.5.
        EXPECT_NEAR(shadow.x, 0.5f, 1e-4f);
        EXPECT_NEAR(shadow.y, 0.5f, 1e-4f);
        EXPECT_NEAR(shadow.z, reversed ? 0.0f : 1.0f, 1e-4f);
    }
}

TEST_F(ShadowSetupTest, SeveralCascadesAreWidenedByTenTexelsAndOneIsNot)
{
    struct Row
    {
        int32_t cascades;
        int32_t width;
        int32_t height;
        int32_t tilesX;
        int32_t tilesY;
    };
    // The tiles come out square in each row: two cascades split 4096 x 2048 into two of 2048, four
    // split 2048 x 2048 into four of 1024.
    const Row rows[] = {
        {1, 1024, 1024, 1, 1},
        {2, 4096, 2048, 2, 1},
        {4, 2048, 2048, 2, 2},
    };
    // 1 selects the stable fit and 0 the close fit. The record takes the setting over when it is
    // made, so it has to be chosen before MakeRecord.
    m_Quality->SetShadowProjection(1);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.cascades);
        ShadowMapData& data = MakeRecord(MakeShadowTestCamera(Vector3f(0, 1, 0)), row.cascades, row.width, row.height);
        ASSERT_EQ(data.m_ShadowProjection, 1);
        SetupShadowMapMatrices(data);
        EXPECT_EQ(data.m_TilesX, row.tilesX);
        EXPECT_EQ(data.m_TilesY, row.tilesY);
        EXPECT_EQ(data.m_TileWidth, row.width / row.tilesX);
        EXPECT_EQ(data.m_TileHeight, row.height / row.tilesY);
        EXPECT_EQ(data.m_ProducedCascades, row.cascades);
        const float widening = row.cascades > 1 ? 10.0f : 0.0f;
        for (int32_t i = 0; i < row.cascades; ++i)
        {
            SCOPED_TRACE(i);
            const ShadowCascadeData& cascade = data.m_Cascades[i];
            ASSERT_TRUE(cascade.m_Enabled);
            const float diameter = 2.0f * cascade.m_SphereRadius;
            // Texel size times tile width is the world width the tile covers. With four cascades a
            // tile is 1024 wide, so that is the sphere's diameter times 1 + 10/1024, about 1.0098;
            // a single cascade covers the diameter exactly.
            EXPECT_NEAR(cascade.m_TexelSizeX * float(data.m_TileWidth), diameter * (1.0f + widening / float(data.m_TileWidth)),
                diameter * 1e-5f);
            EXPECT_NEAR(cascade.m_TexelSizeY * float(data.m_TileHeight),
                diameter * (1.0f + widening / float(data.m_TileHeight)), diameter * 1e-5f);
            EXPECT_FLOAT_EQ(data.m_SplitSpheres[i].w, cascade.m_SphereRadius * cascade.m_SphereRadius)
                << "the split spheres hold the squared radius";
            // Each cascade's world-to-shadow matrix lands the sphere's centre in its own tile.
            const Vector3f centre = ProjectPoint(data.m_WorldToShadow[i], cascade.m_SphereCenter);
            // Tiles fill row by row. In the 2 x 2 atlas cascade 3 is column 1, row 1, so its
            // centre must fall between 0.5 and 1 on both axes, while cascade 2 is column 0, row 1.
            const float column = float(i % data.m_TilesX);
            const float tileRow = float(i / data.m_TilesX);
            EXPECT_GT(centre.x, column / float(data.m_TilesX));
            EXPECT_LT(centre.x, (column + 1.0f) / float(data.m_TilesX));
            EXPECT_GT(centre.y, tileRow / float(data.m_TilesY));
            EXPECT_LT(centre.y, (tileRow + 1.0f) / float(data.m_TilesY));
        }
        // Later cascades cover more of the view.
        for (int32_t i = 1; i < row.cascades; ++i)
            EXPECT_GT(data.m_Cascades[i].m_SphereRadius, data.m_Cascades[i - 1].m_SphereRadius);
    }
}

TEST_F(ShadowSetupTest, ACascadeWhoseShadowedFractionIsAtMostOneInAHundredThousandIsDisabled)
{
    struct Row
    {
        float shadowDistance;
        // Indexed by the projection setting: close fit first, stable fit second.
        bool enabled[2];
    };
    // Near 0.3, far 100. Close fit shadows (distance - 0.3) / 99.7 of the range; stable fit
    // measures the distance along the far corner ray, here 0.62 times it along the view axis.
    const Row rows[] = {
        {0.3f, {false, false}},  // the shadow distance at the near plane
        {0.2f, {false, false}},  // before it
        {0.302f, {true, false}}, // a fraction of 2e-5 close fit, below the near plane stable fit
        {0.5f, {true, true}},    // stable fit: a fraction of 9e-5
        {10.0f, {true, true}},
    };
    for (const int32_t projection : {0, 1})
    {
        m_Quality->SetShadowProjection(projection);
        for (const Row& row : rows)
        {
            SCOPED_TRACE(testing::Message() << "fit " << projection << " distance " << row.shadowDistance);
            ShadowCullingContext camera = MakeShadowTestCamera(Vector3f(0, 1, 0));
            // Changed on the camera before the record is made, since MakeRecord hands the camera
            // to the record.
            camera.m_ShadowDistance = row.shadowDistance;
            ShadowMapData& data = MakeRecord(camera, 2, 2048, 1024);
            // Reversed depth gives the reset matrix a 1 in its z row, which the check for disabled
            // cascades below relies on; conventional depth would leave that element 0.
            data.m_ReversedZ = true;
            SetupShadowMapMatrices(data);
            EXPECT_EQ(data.m_ProducedCascades, 2) << "a disabled cascade still takes its tile";
            const bool enabled = row.enabled[projection];
            // Both slices are cut from the same shadowed range, so they are enabled or disabled
            // together.
            for (int32_t i = 0; i < 2; ++i)
            {
                EXPECT_EQ(data.m_Cascades[i].m_Enabled, enabled) << i;
                if (!enabled)
                {
                    EXPECT_EQ(data.m_SplitSpheres[i].w, 1e18f) << "no sphere";
                    EXPECT_EQ(data.m_WorldToShadow[i].Get(2, 3), 1.0f) << "compares against the far plane";
                    EXPECT_EQ(data.m_WorldToShadow[i].Get(0, 0), 0.0f);
                }
            }
        }
    }
}

TEST_F(ShadowSetupTest, TheNearPlaneOffsetPullsEveryCascadesNearPlaneTenTimesItTowardsTheLight)
{
    struct Row
    {
        float offset;
        // Expected shift of the near plane: ten times a positive finite offset, otherwise 0.
        float pull;
    };
    // Not a number or infinite (from a file or a script): no pull, never a broken projection.
    const Row rows[] = {{0.0f, 0.0f}, {0.2f, 2.0f}, {3.0f, 30.0f}, {-1.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {std::numeric_limits<float>::infinity(), 0.0f}};
    for (const int32_t projection : {0, 1})
    {
        m_Quality->SetShadowProjection(projection);
        for (const Row& row : rows)
        {
            SCOPED_TRACE(testing::Message() << "fit " << projection << " offset " << row.offset);
            ShadowMapData& data = MakeRecord(MakeShadowTestCamera(Vector3f(0, 1, 0)), 4, 2048, 2048);
            data.m_NearPlaneOffset = row.offset;
            SetupShadowMapMatrices(data);
            for (int32_t i = 0; i < 4; ++i)
            {
                const ShadowCascadeData& cascade = data.m_Cascades[i];
                if (!cascade.m_Enabled)
                    continue;
                // The far plane is expected at 2.3 half depths and to stay there whatever the
                // offset, so the half depth can be read back from it. With a half depth of 10 and
                // an offset of 0.2 the far plane is 23 and the near plane 0.1 * 10 - 2 = -1; an
                // orthographic projection may have a negative near plane.
                const float halfDepth = cascade.m_FarPlane / 2.3f;
                EXPECT_NEAR(cascade.m_NearPlane, 0.1f * halfDepth - row.pull, 1e-4f) << i;
                // One NaN or infinite element would spoil every point transformed by the matrix,
                // so all sixteen are checked.
                for (const float element : cascade.m_Projection.m_Data)
                    EXPECT_TRUE(std::isfinite(element)) << i;
            }
        }
    }
}

TEST_F(ShadowSetupTest, OnAReversedDepthBufferTheZRowIsNegatedAndMissingCascadesCompareAgainstTheFarPlane)
{
    // Copies from the conventional pass, which has to run first. They are held by value because
    // the second pass replaces the record.
    Matrix4x4f conventional[2];
    for (const bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed);
        ShadowMapData& data = MakeRecord(MakeShadowTestCamera(Vector3f(0, 1, 0)), 1, 1024, 1024);
        data.m_ReversedZ = reversed;
        SetupShadowMapMatrices(data);
        ASSERT_TRUE(data.m_Cascades[0].m_Enabled);
        // Element 2 + 4 * 3 = 14 is row 2, column 3 of the column-major matrix, the constant term
        // of the depth. With the rest of the row zero, each position gets the same depth there: 1
        // on a reversed buffer, 0 otherwise.
        for (int32_t i = 1; i < kShadowMapMaxCascades; ++i)
            for (int32_t element = 0; element < 16; ++element)
                EXPECT_EQ(data.m_WorldToShadow[i].m_Data[element], reversed && element == 2 + 4 * 3 ? 1.0f : 0.0f);
        if (!reversed)
        {
            conventional[0] = data.m_Cascades[0].m_ViewProjection;
            conventional[1] = data.m_Cascades[0].m_Projection;
            continue;
        }
        // Negating the whole z row turns clip depth z into -z, so near and far change places while
        // x, y and w stay as they were.
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(data.m_Cascades[0].m_ViewProjection.Get(r, c),
                    r == 2 ? -conventional[0].Get(r, c) : conventional[0].Get(r, c)) << r << c;
        EXPECT_FLOAT_EQ(data.m_Cascades[0].m_Projection.Get(2, 2), conventional[1].Get(2, 2))
            << "the projection itself is kept as the device gets it";
    }
}

TEST_F(ShadowSetupTest, AStableFitMovesOnlyByWholeTexelsWhenTheCameraMovesByFractionsOfOne)
{
    m_Quality->SetShadowProjection(1);
    // A fixed seed repeats the same walk on each run, so a failing move number can be reproduced.
    std::mt19937 random(1201);
    std::uniform_real_distribution<float> fraction(-0.9f, 0.9f);
    ShadowMapData& first = MakeRecord(MakeShadowTestCamera(Vector3f(0, 1, 0)), 4, 2048, 2048);
    SetupShadowMapMatrices(first);
    // Copied out because the first record does not survive the loop's first MakeRecord.
    float texel[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(first.m_Cascades[i].m_Enabled);
        texel[i] = first.m_Cascades[i].m_TexelSizeX;
    }
    // The light never moves in this test, so its right and up axes can be taken once and used to
    // measure each later position.
    const Vector3f right = m_Light->localToWorld.GetAxis(0);
    const Vector3f up = m_Light->localToWorld.GetAxis(1);
    Vector3f position(0.0f, 1.0f, 0.0f);
    for (int32_t move = 0; move < 1000; ++move)
    {
        // Each step is at most 0.9 of the first cascade's texel along each of three directions,
        // and the steps add up to a random walk. Later cascades have larger texels, so for them
        // the same step is a smaller fraction still.
        position = position + right * (fraction(random) * texel[0]) + up * (fraction(random) * texel[0]) +
            Vector3f(0.0f, 0.0f, fraction(random) * texel[0]);
        ShadowMapData& data = MakeRecord(MakeShadowTestCamera(position), 4, 2048, 2048);
        SetupShadowMapMatrices(data);
        for (int32_t i = 0; i < 4; ++i)
        {
            const ShadowCascadeData& cascade = data.m_Cascades[i];
            ASSERT_TRUE(cascade.m_Enabled);
            // The texel size has to hold still first: if the grid changed its pitch, snapping to
            // whole texels would not keep the shadow edges from crawling. This depends on a sphere
            // radius that ignores where the camera is.
            ASSERT_NEAR(cascade.m_TexelSizeX, texel[i], texel[i] * 1e-4f) << "move " << move << " cascade " << i;
            // The light camera's place across the light is a whole number of texels.
            const Vector3f origin = cascade.m_LightToWorld.GetPosition();
            // Distance along the light's right axis in texels: 3.15 units at 0.05 per texel is 63.
            // The tolerance of 0.02 texel leaves room for float rounding in the division.
            const float x = Dot(origin, right) / cascade.m_TexelSizeX;
            const float y = Dot(origin, up) / cascade.m_TexelSizeY;
            ASSERT_NEAR(x, std::round(x), 2e-2f) << "move " << move << " cascade " << i;
            ASSERT_NEAR(y, std::round(y), 2e-2f) << "move " << move << " cascade " << i;
        }
    }
}

TEST_F(ShadowSetupTest, CloseFitCoversTheSlicePointsAndASliceOutsideTheCasterBoundsIsDisabled)
{
    m_Quality->SetShadowProjection(0);
    const ShadowCullingContext camera = MakeShadowTestCamera(Vector3f(0, 1, 0));
    ShadowMapData& data = MakeRecord(camera, 1, 1024, 1024);
    SetupShadowMapMatrices(data);
    const ShadowCascadeData& cascade = data.m_Cascades[0];
    ASSERT_TRUE(cascade.m_Enabled);
    EXPECT_EQ(data.m_SplitSpheres[0].w, 1e18f) << "close fit has no sphere";
    // Every point of the view slice inside the caster bounds lies inside the cascade's map.
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(camera.m_ClipToWorld, corners);
    // Turns the shadow distance into a fraction of the near-to-far range, which is what
    // LerpFrustumCorners takes. For near 0.3, far 100 and a distance of 40 it is 39.7 / 99.7,
    // about 0.398.
    const float shadowed = (camera.m_ShadowDistance - camera.m_ProjectionNear) / (camera.m_ProjectionFar - camera.m_ProjectionNear);
    LerpFrustumCorners(corners, corners, 0.0f, shadowed);
    for (const Vector3f& corner : corners)
    {
        // A close fit covers just the part of the slice within the caster bounds, so a corner
        // outside them may rightly fall off the map.
        if (!data.m_CasterWorldBounds.Contains(corner))
            continue;
        const Vector3f clip = ProjectPoint(cascade.m_ViewProjection, corner);
        EXPECT_LE(std::fabs(clip.x), 1.0f + 1e-4f);
        EXPECT_LE(std::fabs(clip.y), 1.0f + 1e-4f);
    }

    // Casters far off to the side: no part of the slice can receive their shadow.
    ShadowMapData& aside = MakeRecord(camera, 1, 1024, 1024,
        MinMaxAABB(Vector3f(500.0f, 0.0f, 500.0f), Vector3f(501.0f, 1.0f, 501.0f)));
    // From here on data and cascade refer to the replaced record and must not be read.
    SetupShadowMapMatrices(aside);
    EXPECT_FALSE(aside.m_Cascades[0].m_Enabled);
    // A disabled cascade still gets usable matrices: an identity placement and a small fixed
    // orthographic box instead of leftovers.
    EXPECT_TRUE(aside.m_Cascades[0].m_LightToWorld.IsIdentity());
    Matrix4x4f fallback;
    fallback.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    EXPECT_TRUE(CompareApproximately(aside.m_Cascades[0].m_Projection, fallback));
    EXPECT_EQ(aside.m_ProducedCascades, 1);
}

TEST_F(ShadowSetupTest, CloseFitGivesEachOfFourCascadesItsSliceAndTheCasterTheCascadeOfItsSlice)
{
    m_Quality->SetShadowProjection(0);
    const ShadowCullingContext camera = MakeShadowTestCamera(Vector3f(0, 1, 0));
    ShadowMapData& data = MakeRecord(camera, 4, 2048, 2048);
    ASSERT_EQ(data.m_ShadowProjection, 0);
    SetupShadowMapMatrices(data);
    ASSERT_EQ(data.m_ProducedCascades, 4);
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(camera.m_ClipToWorld, corners);
    const float shadowed = (camera.m_ShadowDistance - camera.m_ProjectionNear) / (camera.m_ProjectionFar - camera.m_ProjectionNear);
    for (int32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const ShadowCascadeData& cascade = data.m_Cascades[i];
        ASSERT_TRUE(cascade.m_Enabled);
        Vector3f slice[8];
        // The split fractions divide the shadowed range, so they are scaled to fractions of the
        // whole frustum. For cascade 2, 0.2 * 0.398 and 0.467 * 0.398 give view depths 0.3 + 0.2 *
        // 39.7 = 8.24 and 0.3 + 0.467 * 39.7 = 18.84.
        LerpFrustumCorners(corners, slice, data.m_SplitFractions[i] * shadowed, data.m_SplitFractions[i + 1] * shadowed);
        for (const Vector3f& corner : slice)
        {
            if (!data.m_CasterWorldBounds.Contains(corner))
                continue;
            const Vector3f clip = ProjectPoint(cascade.m_ViewProjection, corner);
            EXPECT_LE(std::fabs(clip.x), 1.0f + 1e-4f);
            EXPECT_LE(std::fabs(clip.y), 1.0f + 1e-4f);
        }
    }
    // The caster (view depths 9 to 11, its shadow a little farther) lies in the third slice
    // (8.24 to 18.84) alone, which samples it by view depth; it must be drawn there.
    EXPECT_EQ(data.m_Parts[0].m_CascadeMask, 1u << 2);
}

TEST_F(ShadowSetupTest, ALocalLightWithoutAPositiveRangeGetsNoProjection)
{
    for (const int32_t type : {kLightPoint, kLightSpot})
        for (const float range : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
        {
            SCOPED_TRACE(testing::Message() << type << " " << range);
            m_Light->m_Type = type;
            m_Light->m_Range = range;
            ShadowMapData& data = MakeRecord(MakeShadowTestCamera(Vector3f(0, 1, 0)), 1, 256, 256);
            SetupShadowMapMatrices(data);
            // A projection that was set has a positive x scale, so 0 here shows the matrix was
            // left empty. All three are checked for both types, which also covers the matrices the
            // type does not use.
            EXPECT_EQ(data.m_FaceProjection[0].Get(0, 0), 0.0f);
            EXPECT_EQ(data.m_SpotProjection.Get(0, 0), 0.0f);
            EXPECT_EQ(data.m_WorldToShadow[0].Get(0, 0), 0.0f);
        }
}

TEST_F(ShadowSetupTest, WithoutCasterPartsTheMatricesStayResetAndNoCascadeIsProduced)
{
    ShadowMapData& data = MakeRecord(MakeShadowTestCamera(Vector3f(0, 1, 0)), 4, 2048, 2048);
    // MakeRecord always adds one part, so it is taken out again here.
    data.m_Parts.clear();
    data.m_ReversedZ = true;
    // Plants a stale matrix with 1 at (0, 0). The checks below then show that the set-up clears
    // the matrices even when it has nothing to draw.
    data.m_WorldToShadow[0].SetIdentity();
    SetupShadowMapMatrices(data);
    EXPECT_EQ(data.m_ProducedCascades, 0);
    for (const Matrix4x4f& matrix : data.m_WorldToShadow)
    {
        EXPECT_EQ(matrix.Get(0, 0), 0.0f);
        EXPECT_EQ(matrix.Get(2, 3), 1.0f);
    }
}

TEST(StableCascadeSphere, HoldsEverySliceCornerAndKeepsItsRadiusWhereverTheSliceIs)
{
    struct Row
    {
        float fieldOfView;
        float nearT;
        float farT;
    };
    // The last row shows the geometry: its slice runs from depth 0.3 to 50 with corners about 0.05
    // and 8.63 off the axis, so the axis point equally far from all eight is near depth 25.9,
    // between the two faces.
    const Row rows[] = {
        {60.0f, 0.0f, 0.067f}, // a first cascade: the far face dominates
        {60.0f, 0.2f, 0.467f}, // a middle one, whose near corners the far-corner sphere would miss
        {120.0f, 0.5f, 1.0f},  // wide and deep
        {10.0f, 0.0f, 1.0f},   // a narrow view: the sphere lies between the faces
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fieldOfView);
        Matrix4x4f projection;
        projection.SetPerspective(row.fieldOfView, 1.7f, 0.3f, 50.0f);
        Matrix4x4f inverse;
        ASSERT_TRUE(projection.Invert(inverse));
        Vector3f corners[8];
        // Only the projection is inverted, with no camera placement, so the corners are in view
        // space and the view axis is the line x = y = 0.
        GetFrustumCornersFromMatrix(inverse, corners);
        LerpFrustumCorners(corners, corners, row.nearT, row.farT);
        Vector3f centre;
        float radius = 0.0f;
        CalculateStableCascadeSphere(corners, centre, radius);
        for (const Vector3f& corner : corners)
            EXPECT_LE(Magnitude(corner - centre), radius * (1.0f + 1e-5f));
        EXPECT_NEAR(centre.x, 0.0f, 1e-4f) << "on the view axis";
        EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
        // The far corners lie on it, unless the near face is the wider reach.
        EXPECT_NEAR(Magnitude(corners[6] - centre), radius, radius * 1e-4f);

        // The same slice moved and turned with its camera: the same radius.
        Matrix4x4f move;
        // The quaternion is normalised so that the move is a pure rotation and translation; any
        // scale in it would change the radius and make the comparison meaningless.
        move.SetTR(Vector3f(13.0f, -4.0f, 7.5f), Normalize(Quaternionf(0.2f, 0.4f, 0.1f, 0.888f)));
        Vector3f moved[8];
        for (int32_t i = 0; i < 8; ++i)
            moved[i] = move.MultiplyPoint3(corners[i]);
        Vector3f movedCentre;
        float movedRadius = 0.0f;
        CalculateStableCascadeSphere(moved, movedCentre, movedRadius);
        // Compared with a relative tolerance, because turning the corners rounds them and the
        // radii differ widely between the rows.
        EXPECT_NEAR(movedRadius, radius, radius * 1e-4f);
    }
}
