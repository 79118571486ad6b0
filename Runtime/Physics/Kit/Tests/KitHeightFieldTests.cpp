// Height fields of the kit on real Bullet: rays against the test's own triangles of the grid, a
// body resting on the surface, the refused descriptions and the sample edits a rebuilt shape takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Physics/Kit/KitHeightField.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"

namespace
{
// A small xorshift so that the rough field and the rays are the same on every run.
struct TestRandom
{
    // Xorshift maps zero to zero, so the state must never be set to 0; any other seed never
    // reaches it, since each of the three steps can be undone.
    uint32_t state = 2463534242u;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // The low 24 bits over 2^24 give values from 0 up to 16777215/16777216, so 1.0 itself is never
    // returned. Each is exact in a double.
    double Unit() { return double(Next() & 0xFFFFFF) / double(0x1000000); }
};

// Fills the grid row by row, sample (r, c) at index r * columns + c. The generator starts afresh
// on each call but is passed on by reference, so a height function sees one running sequence and
// the same call builds the same field again. The parameter is a plain function pointer, so only
// lambdas without captures fit.
std::vector<KitHeightFieldSample> Samples(uint32_t rows, uint32_t columns, int16_t (*height)(uint32_t, uint32_t, TestRandom&))
{
    TestRandom random;
    std::vector<KitHeightFieldSample> samples(size_t(rows) * columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            samples[size_t(r) * columns + c] = {height(r, c, random), 0x80, 0};
    return samples;
}

// The description borrows the vector's data and does not copy it, so the vector must outlive each
// call that takes the description, and it must hold rows * columns samples. Fields not set here
// keep their defaults.
KitHeightFieldDesc Describe(uint32_t rows, uint32_t columns, const std::vector<KitHeightFieldSample>& samples)
{
    KitHeightFieldDesc desc;
    desc.rows = rows;
    desc.columns = columns;
    desc.samples = samples.data();
    return desc;
}

// The nearest entry of a ray into the grid's triangles, each cell split along the diagonal from
// sample (r, c) to (r + 1, c + 1), in double precision; −1 for a miss.
struct GridReference
{
    // These count samples, not cells: 65 samples a side make 64 cells.
    uint32_t rows, columns;
    double heightScale, rowScale, columnScale;
    double originX, originY, originZ;
    // Borrowed from the test, which must keep the vector unchanged and alive while it casts.
    const std::vector<KitHeightFieldSample>* samples;

    // Rows run along X, columns along Z and the height along Y. Callers may pass r + 1 and c + 1,
    // which stay inside the grid because Cast stops at cell count - 2.
    void Corner(uint32_t r, uint32_t c, double out[3]) const
    {
        out[0] = originX + r * rowScale;
        out[1] = originY + (*samples)[size_t(r) * columns + c].height * heightScale;
        out[2] = originZ + c * columnScale;
    }

    // The Möller–Trumbore test: p is d × e2, q is s × e1, and u and v are the hit's weights
    // towards b and c. The result is t along d, a distance only when d has unit length. It can be
    // negative for a triangle behind the origin, which Cast sorts out. The sign of det is not
    // looked at, so both faces of a triangle count.
    static double Triangle(const double o[3], const double d[3], const double a[3], const double b[3], const double c[3])
    {
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        // A ray parallel to the triangle's plane has a determinant near zero; leaving here avoids
        // dividing by it.
        if (std::fabs(det) < 1e-14)
            return -1.0;
        const double s[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
        const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        // Points on an edge count as inside, so a ray exactly through the shared diagonal may meet
        // both triangles; Cast then keeps the smaller distance.
        if (u < 0.0 || v < 0.0 || u + v > 1.0)
            return -1.0;
        return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    }

    // Tries only the cells under the ray's own rectangle in X and Z, which keeps thousands of rays
    // cheap without leaving out a cell the ray could cross. The direction must have unit length
    // for `length` and the result to be distances.
    double Cast(const double o[3], const double d[3], double length) const
    {
        const double endX = o[0] + d[0] * length, endZ = o[2] + d[2] * length;
        const auto cellRange = [](double a, double b, double origin, double scale, uint32_t count, uint32_t& low, uint32_t& high) {
            // Ray ends turn into cell numbers, widened by one cell on both sides against rounding.
            // With origin -10 and scale 0.5, a ray from x = -9.2 to -8.1 gives 1.6 and 3.8, so
            // rows 0 to 4 are tried.
            const double lo = (std::min(a, b) - origin) / scale, hi = (std::max(a, b) - origin) / scale;
            // The clamp comes before the cast because turning a negative double into an unsigned
            // integer is undefined. The last cell is count - 2, which needs at least two samples a
            // side: a count of 1 would wrap round. A ray wholly outside still tries a border cell
            // and simply misses its triangles.
            low = uint32_t(std::clamp(std::floor(lo) - 1.0, 0.0, double(count - 2)));
            high = uint32_t(std::clamp(std::floor(hi) + 1.0, 0.0, double(count - 2)));
        };
        uint32_t r0, r1, c0, c1;
        cellRange(o[0], endX, originX, rowScale, rows, r0, r1);
        cellRange(o[2], endZ, originZ, columnScale, columns, c0, c1);
        double best = -1.0;
        for (uint32_t r = r0; r <= r1; ++r)
            for (uint32_t c = c0; c <= c1; ++c)
            {
                double s00[3], s10[3], s01[3], s11[3];
                Corner(r, c, s00);
                Corner(r + 1, c, s10);
                Corner(r, c + 1, s01);
                Corner(r + 1, c + 1, s11);
                // Both triangles contain s00 and s11, the ends of the diagonal. The -1 of a miss
                // fails t >= 0, and a negative `best` means nothing has been hit yet.
                for (double t : {Triangle(o, d, s00, s11, s10), Triangle(o, d, s00, s01, s11)})
                    if (t >= 0.0 && t <= length && (best < 0.0 || t < best))
                        best = t;
            }
        return best;
    }
};

class KitHeightFieldTest : public KitTestWorld
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp only returns from that function; the wrapper makes
        // this one stop too instead of going on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(KitTestWorld::SetUp());
        m_Scene = MakeScene(KitTestSceneDesc());
        ASSERT_NE(m_Scene, nullptr);
    }

    // A static actor at `position` holding one height-field shape; the field's own reference is
    // dropped, so the shape keeps it alive.
    KitShape* Terrain(KitHeightField* field, const Vector3f& position, float heightScale, float rowScale, float columnScale)
    {
        KitRigidStatic* actor = m_Physics->CreateRigidStatic(KitTestPose(position));
        KitShape* shape = m_Physics->CreateShape(KitGeometry::HeightField(field, heightScale, rowScale, columnScale), *m_Material, 11);
        field->Release();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return nothing and so do not
        // compile in a function that returns a value.
        EXPECT_NE(shape->GetBulletShape(), nullptr);
        actor->AttachShape(*shape);
        m_Scene->AddActor(*actor);
        m_Actors.push_back(actor);
        return shape;
    }

    KitScene* m_Scene = nullptr;
};

TEST_F(KitHeightFieldTest, ARayStraightDownOntoAFlatFieldHitsAtItsHeight)
{
    const std::vector<KitHeightFieldSample> samples =
        Samples(33, 33, [](uint32_t, uint32_t, TestRandom&) { return int16_t(8191); });
    // A sample of 8191 becomes about 149.99 units, so with the actor at y = -2 the surface lies
    // near 147.99 and a ray from y = 200 travels about 52.01.
    const float heightScale = 600.0f / 32766.0f;
    KitShape* shape = Terrain(KitHeightField::Create(Describe(33, 33, samples)), Vector3f(3.0f, -2.0f, 5.0f), heightScale, 2.0f, 2.0f);
    const float surface = -2.0f + 8191.0f * heightScale;
    // The field covers x from 3 to 67 and z from 5 to 69. The points lie near both far corners and
    // in the middle; all but (34.25, 20) sit at equal fractions of their cell in X and Z, so over
    // the diagonal where two triangles meet.
    for (const Vector3f& xz : {Vector3f(3.5f, 0, 5.5f), Vector3f(34.25f, 0, 20.0f), Vector3f(66.9f, 0, 68.9f), Vector3f(12.0f, 0, 40.0f)})
    {
        SCOPED_TRACE(testing::Message() << "at " << xz.x << ", " << xz.z);
        KitQueryHit hit;
        ASSERT_TRUE(KitRaycastAgainstShape(*shape, Vector3f(xz.x, 200.0f, xz.z), Vector3f(0, -1, 0), 400.0f, kKitHitPosition | kKitHitNormal | kKitHitDistance, hit));
        EXPECT_NEAR(hit.position.y, surface, 1e-5f * std::max(1.0f, std::fabs(surface)));
        EXPECT_NEAR(hit.distance, 200.0f - surface, 1e-5f * 200.0f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
        EXPECT_EQ(hit.faceIndex, -1) << "only triangle meshes name a source triangle";
    }
    // x = 2.5 is half a unit before the field's first row. A field centred on its actor would span
    // x from -29 to 35 and would be hit here.
    KitQueryHit outside;
    EXPECT_FALSE(KitRaycastAgainstShape(*shape, Vector3f(2.5f, 200.0f, 5.5f), Vector3f(0, -1, 0), 400.0f, kKitHitDistance, outside))
        << "the field starts at its actor's position, not around it";
}

TEST_F(KitHeightFieldTest, RaysOntoARoughFieldMatchTheGridTriangles)
{
    constexpr uint32_t kSide = 65;
    const std::vector<KitHeightFieldSample> samples =
        Samples(kSide, kSide, [](uint32_t, uint32_t, TestRandom& random) { return int16_t(int32_t(random.Next() % 6000) - 2000); });
    // Raw heights from -2000 to 3999 become about -0.24 to 0.49, so the surface stays between y =
    // 1.25 and 2. The 64 cells a side cover 32 units in X and 48 in Z, the ranges the ray origins
    // are drawn from.
    const float heightScale = 4.0f / 32766.0f, rowScale = 0.5f, columnScale = 0.75f;
    const Vector3f origin(-10.0f, 1.5f, 4.0f);
    KitShape* shape = Terrain(KitHeightField::Create(Describe(kSide, kSide, samples)), origin, heightScale, rowScale, columnScale);
    const GridReference reference{kSide, kSide, heightScale, rowScale, columnScale, origin.x, origin.y, origin.z, &samples};

    TestRandom random;
    // A seed other than the one Samples starts from, so that the rays do not repeat the numbers
    // that made the heights.
    random.state = 99991u;
    int hits = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const double o[3] = {origin.x + random.Unit() * 32.0, origin.y + 4.0 + random.Unit() * 2.0, origin.z + random.Unit() * 48.0};
        // Before scaling, Y is at least 1 downwards and X and Z at most 0.5 sideways, so even the
        // flattest ray drops about 9.8 over its length of 12. Origins are at most 6.3 above the
        // lowest sample, so a ray can miss only by leaving over a side.
        double d[3] = {random.Unit() - 0.5, -1.0 - random.Unit(), random.Unit() - 0.5};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double& component : d)
            component /= length;
        const Vector3f rayOrigin{float(o[0]), float(o[1]), float(o[2])};
        const Vector3f rayDirection{float(d[0]), float(d[1]), float(d[2])};
        // The reference casts the float ray the kit sees.
        const double fo[3] = {rayOrigin.x, rayOrigin.y, rayOrigin.z};
        const double fd[3] = {rayDirection.x, rayDirection.y, rayDirection.z};
        const double expected = reference.Cast(fo, fd, 12.0);
        KitQueryHit hit;
        const bool hitKit = KitRaycastAgainstShape(*shape, rayOrigin, rayDirection, 12.0f, kKitHitDistance | kKitHitPosition, hit);
        SCOPED_TRACE(testing::Message() << "ray " << i);
        // Misses must agree as well as hits, including rays that leave near the border. The first
        // disagreement ends the test, and the trace names the ray.
        ASSERT_EQ(hitKit, expected >= 0.0);
        if (hitKit)
        {
            ++hits;
            ASSERT_NEAR(hit.distance, expected, 1e-5);
        }
    }
    // Without this count the comparison would also pass if both sides missed every ray.
    EXPECT_GT(hits, 9000) << "the rays are aimed at the field";
}

TEST_F(KitHeightFieldTest, ASphereDroppedOnTheFieldRestsAtItsRadiusAboveTheSurface)
{
    const std::vector<KitHeightFieldSample> samples =
        Samples(17, 17, [](uint32_t, uint32_t, TestRandom&) { return int16_t(16383); });
    const float heightScale = 2.0f / 32766.0f;
    Terrain(KitHeightField::Create(Describe(17, 17, samples)), Vector3f(-8.0f, 0.25f, -8.0f), heightScale, 1.0f, 1.0f);
    // 16383 * 2 / 32766 is 1, so the surface lies at y = 1.25.
    const float surface = 0.25f + 16383.0f * heightScale;
    // Set down just above the surface over a cell's inner diagonal, it stays where it landed (the
    // inner edges give the surface's normal); dropped from a metre it comes to rest at its radius.
    struct Drop
    {
        // The gap between the ball's lowest point and the surface at the start, since the start
        // adds the radius of 0.5 separately.
        float height;
        bool staysPut;
    };
    for (const Drop drop : {Drop{0.02f, true}, Drop{1.0f, false}})
    {
        SCOPED_TRACE(testing::Message() << "dropped from " << drop.height);
        KitTransform start;
        start.p = Vector3f(0.3f, surface + 0.5f + drop.height, -0.4f);
        KitRigidDynamic* ball = m_Physics->CreateRigidDynamic(start);
        KitShape* shape = m_Physics->CreateShape(KitGeometry::Sphere(0.5f), *m_Material, 11);
        ball->AttachShape(*shape);
        ball->SetMass(1.0f);
        m_Scene->AddActor(*ball);
        // 150 steps of 0.02 make three seconds of simulated time, in which the ball has to land
        // and settle.
        for (int i = 0; i < 150; ++i)
        {
            ASSERT_TRUE(m_Scene->Simulate(0.02f));
            ASSERT_TRUE(m_Scene->FetchResults(true));
        }
        const KitTransform rest = ball->GetGlobalPose();
        EXPECT_NEAR(rest.p.y - surface, 0.5f, 0.01f);
        if (drop.staysPut)
        {
            EXPECT_NEAR(rest.p.x, 0.3f, 0.01f);
            EXPECT_NEAR(rest.p.z, -0.4f, 0.01f);
        }
        // Both balls start over the same point, so the first must be gone before the second is
        // dropped, or the second would land on it.
        ball->Release();
    }
}

TEST_F(KitHeightFieldTest, DescriptionsTheKitCannotHoldAreRefused)
{
    // Four samples back each small case. The 16385 by 2 case claims 32770, so it relies on Create
    // refusing the size before it reads a sample.
    const std::vector<KitHeightFieldSample> samples(4, KitHeightFieldSample{0, 0, 0});
    struct Case
    {
        const char* name;
        uint32_t rows, columns, stride;
        bool withSamples;
        float thickness;
    };
    const Case cases[] = {
        {"one row", 1, 4, 4, true, 0.0f},
        {"one column", 4, 1, 4, true, 0.0f},
        {"a side past the limit", 16385, 2, 4, true, 0.0f},
        {"no samples", 2, 2, 4, false, 0.0f},
        {"a stride below a record", 2, 2, 2, true, 0.0f},
        {"a thickness that is not finite", 2, 2, 4, true, NAN},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Cleared for each case, so that the count below belongs to this refusal alone.
        m_Errors.messages.clear();
        KitHeightFieldDesc desc;
        desc.rows = row.rows;
        desc.columns = row.columns;
        desc.stride = row.stride;
        desc.samples = row.withSamples ? samples.data() : nullptr;
        desc.thickness = row.thickness;
        EXPECT_EQ(KitHeightField::Create(desc), nullptr);
        // ASSERT, because the next line reads the first message and there must be one.
        ASSERT_EQ(m_Errors.messages.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the prefix.
        EXPECT_EQ(m_Errors.messages[0].rfind("KitHeightField::Create:", 0), 0u);
    }
    // A field that is itself accepted, so the null shape below can come only from the scale, which
    // belongs to the geometry and not to the field.
    KitHeightField* field = KitHeightField::Create(Describe(2, 2, samples));
    ASSERT_NE(field, nullptr);
    m_Errors.messages.clear();
    EXPECT_EQ(m_Physics->CreateShape(KitGeometry::HeightField(field, 0.0f, 1.0f, 1.0f), *m_Material, 11), nullptr)
        << "a zero height scale";
    EXPECT_EQ(m_Errors.messages.size(), 1u);
    field->Release();
}

TEST_F(KitHeightFieldTest, EditedSamplesReachAShapeBuiltAgainAndTheBoundsNeverShrink)
{
    // Each height spells its own place: 203 is row 2, column 3, while a grid read with rows and
    // columns swapped would give another number. The highest, 403, is the last sample.
    std::vector<KitHeightFieldSample> samples = Samples(5, 4, [](uint32_t r, uint32_t c, TestRandom&) { return int16_t(100 * r + c); });
    KitHeightField* field = KitHeightField::Create(Describe(5, 4, samples));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetSample(2, 3).height, 203) << "row by row, as the terrain hands them over";
    EXPECT_EQ(field->GetSample(2, 3).materialIndex0, 0x80);
    EXPECT_EQ(field->GetSample(5, 0).height, 0) << "outside the grid";
    EXPECT_EQ(field->GetMinHeight(), 0);
    EXPECT_EQ(field->GetMaxHeight(), 403);

    // A 3 × 3 block from (3, 2) on: only (3..4, 2..3) lies inside the field.
    const std::vector<KitHeightFieldSample> block(9, KitHeightFieldSample{50, 0x80, 0});
    ASSERT_TRUE(field->ModifySamples(3, 2, Describe(3, 3, block)));
    EXPECT_EQ(field->GetSample(3, 2).height, 50);
    EXPECT_EQ(field->GetSample(4, 3).height, 50);
    // The two samples just outside the block, one column before it and one row above it, must keep
    // their heights.
    EXPECT_EQ(field->GetSample(4, 1).height, 401);
    EXPECT_EQ(field->GetSample(2, 3).height, 203);
    // The block overwrote 403, so the highest sample left is 401, yet the reported maximum does
    // not move.
    EXPECT_EQ(field->GetMaxHeight(), 403) << "the highest sample went, the bounds stay";
    KitHeightFieldDesc empty;
    EXPECT_FALSE(field->ModifySamples(0, 0, empty));

    // Every sample raised to 1000 through one block: a shape built before sees the old surface
    // until its geometry is set again.
    const std::vector<KitHeightFieldSample> raise(20, KitHeightFieldSample{1000, 0x80, 0});
    // Terrain drops the test's reference, so from here the field lives only through the shape, and
    // the test must not release it again.
    KitShape* shape = Terrain(field, Vector3f(0, 0, 0), 0.01f, 1.0f, 1.0f);
    KitQueryHit before;
    ASSERT_TRUE(KitRaycastAgainstShape(*shape, Vector3f(1.5f, 50.0f, 0.5f), Vector3f(0, -1, 0), 100.0f, kKitHitPosition, before));
    ASSERT_TRUE(field->ModifySamples(0, 0, Describe(5, 4, raise)));
    ASSERT_TRUE(shape->SetGeometry(shape->GetGeometry()));
    KitQueryHit after;
    ASSERT_TRUE(KitRaycastAgainstShape(*shape, Vector3f(1.5f, 50.0f, 0.5f), Vector3f(0, -1, 0), 100.0f, kKitHitPosition, after));
    EXPECT_NEAR(after.position.y, 10.0f, 1e-4f);
    // The first ray fell on the middle of cell (1, 0), on the diagonal between heights 100 and
    // 201: 150.5 * 0.01 is about 1.5. After the edit it is 1000 * 0.01 = 10.
    EXPECT_LT(before.position.y, 2.0f);
}
} // namespace
