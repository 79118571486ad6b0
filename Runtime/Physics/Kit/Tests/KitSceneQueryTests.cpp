// Rays and sphere casts at spheres, capsules and boxes answer what the closed forms give, worked
// out here in double precision in the shape's own frame, not what another run of the same world
// would say: entries, normals, grazing rays that hit and rays that pass a turned box's edges by a
// fraction of a millimetre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/KitClosedForms.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"

namespace
{
using namespace kit_closed_forms;

constexpr double kExact = 1e-5;

class KitSceneQueryTest : public KitTestWorld
{
protected:
    void SetUp() override
    {
        KitTestWorld::SetUp();
        m_Scene = MakeScene(KitTestSceneDesc());
    }

    void TearDown() override
    {
        KitTestWorld::TearDown();
        EXPECT_TRUE(m_Errors.messages.empty()) << m_Errors.messages.front();
    }

    KitShape& Place(const KitGeometry& geometry, const KitTransform& pose)
    {
        KitRigidStatic* actor = m_Physics->CreateRigidStatic(pose);
        KitShape* shape = m_Physics->CreateShape(geometry, *m_Material, kKitShapeSimulation | kKitShapeSceneQuery);
        actor->AttachShape(*shape);
        m_Scene->AddActor(*actor);
        m_Actors.push_back(actor);
        return *shape;
    }

    // The closest block of a ray through the scene and of the same ray at the one shape: both
    // must agree.
    std::optional<KitQueryHit> Ray(const KitShape& shape, const Vector3f& origin, const Vector3f& direction, float distance = 100.0f)
    {
        KitTestClosestHit hits;
        const bool found = KitSceneRaycast(*m_Scene, origin, direction, distance, hits, kKitHitDistance, KitQueryFilterData(), nullptr);
        KitQueryHit alone;
        EXPECT_EQ(KitRaycastAgainstShape(shape, origin, direction, distance, kKitHitDistance, alone), found);
        if (!found)
            return std::nullopt;
        EXPECT_TRUE(hits.hasBlock);
        EXPECT_EQ(hits.block.shape, &shape);
        EXPECT_FLOAT_EQ(alone.distance, hits.block.distance);
        return hits.block;
    }

    std::optional<KitQueryHit> SphereCast(float radius, const Vector3f& origin, const Vector3f& direction, float distance = 100.0f)
    {
        KitTestClosestHit hits;
        if (!KitSceneSweep(*m_Scene, KitGeometry::Sphere(radius), KitTestPose(origin), direction, distance, hits, kKitHitDistance,
                KitQueryFilterData(), nullptr))
            return std::nullopt;
        EXPECT_TRUE(hits.hasBlock);
        return hits.block;
    }

    static void ExpectAnswer(const std::optional<KitQueryHit>& hit, const Answer& answer, const Vec& origin, const Vec& direction)
    {
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->distance, answer.distance, kExact);
        const Vec point = origin + direction * answer.distance;
        EXPECT_NEAR(hit->position.x, point.x, kExact);
        EXPECT_NEAR(hit->position.y, point.y, kExact);
        EXPECT_NEAR(hit->position.z, point.z, kExact);
        EXPECT_NEAR(hit->normal.x, answer.normal.x, kExact);
        EXPECT_NEAR(hit->normal.y, answer.normal.y, kExact);
        EXPECT_NEAR(hit->normal.z, answer.normal.z, kExact);
    }

    KitScene* m_Scene = nullptr;
};

TEST_F(KitSceneQueryTest, RaysAcrossASphereMeetItWhereTheClosedFormDoes)
{
    const KitShape& sphere = Place(KitGeometry::Sphere(1.0f), KitTestPose(0.0f, 0.0f, 0.0f));
    const Vec direction{1.0, 0.0, 0.0};
    // Tangent at both ends, through the centre in the middle.
    for (int i = 0; i <= 20; ++i)
    {
        const float height = -1.0f + 0.1f * float(i);
        SCOPED_TRACE(height);
        const Vector3f origin(-5.0f, height, 0.0f);
        const std::optional<Answer> answer = RaySphere(FromFloat(origin), direction, Vec{}, 1.0);
        ASSERT_TRUE(answer.has_value());
        ExpectAnswer(Ray(sphere, origin, ToFloat(direction)), *answer, FromFloat(origin), direction);
    }
    SCOPED_TRACE("off centre, as met in a game");
    const Vector3f origin(-5.0f, 0.098f, 0.0f);
    ExpectAnswer(Ray(sphere, origin, ToFloat(direction)), *RaySphere(FromFloat(origin), direction, Vec{}, 1.0), FromFloat(origin), direction);
    EXPECT_FALSE(Ray(sphere, Vector3f(-5.0f, 1.00002f, 0.0f), ToFloat(direction)).has_value());
    EXPECT_FALSE(Ray(sphere, origin, ToFloat(direction), 3.99f).has_value());
}

TEST_F(KitSceneQueryTest, RaysGrazingATurnedBoxsEdgesHitOrMissAsTheSlabsSay)
{
    // A box scaled (2, 1, 3), turned 0.7 rad about (0.3, 1, 0.2).
    const Vec axis = Unit(Vec{0.3, 1.0, 0.2});
    const double half = 0.35;
    const Quaternionf rotation(float(axis.x * std::sin(half)), float(axis.y * std::sin(half)), float(axis.z * std::sin(half)), float(std::cos(half)));
    const Vector3f place(0.5f, 1.0f, -0.25f);
    const Vec extents{1.0, 0.5, 1.5};
    const KitShape& box = Place(KitGeometry::Box(ToFloat(extents)), KitTestPose(place, rotation));
    const Turn turn(rotation);
    // Past each of the twelve edges, a fifth of a millimetre inside or outside it, along a line
    // square to the edge's bisector (so that the side outside never enters), tilted along the edge.
    for (int along = 0; along < 3; ++along)
        for (int corner = 0; corner < 4; ++corner)
            for (const double offset : {-2e-4, 2e-4})
                for (const double tilt : {0.3, -0.6})
                {
                    const int u = (along + 1) % 3, v = (along + 2) % 3;
                    const double su = (corner & 1) != 0 ? 1.0 : -1.0, sv = (corner & 2) != 0 ? 1.0 : -1.0;
                    Vec bisector, across, edge;
                    bisector[u] = su;
                    bisector[v] = sv;
                    bisector = Unit(bisector);
                    across[u] = su;
                    across[v] = -sv;
                    edge[along] = 1.0;
                    Vec near;
                    near[along] = 0.3 * extents[along];
                    near[u] = su * extents[u];
                    near[v] = sv * extents[v];
                    near = near + bisector * offset;
                    const Vec localDirection = Unit(Unit(across) + edge * tilt);
                    // Into the world in float, as a game would give it; the answer from the same floats.
                    const Vector3f origin = ToFloat(turn.Apply(near - localDirection * 5.0) + FromFloat(place));
                    const Vector3f direction = ToFloat(Unit(turn.Apply(localDirection)));
                    const Vec worldDirection = Unit(FromFloat(direction));
                    const Vec localOrigin = turn.Invert(FromFloat(origin) - FromFloat(place));
                    const std::optional<Answer> answer = RayBox(localOrigin, turn.Invert(worldDirection), extents);
                    SCOPED_TRACE(testing::Message() << "edge " << along << "/" << corner << " offset " << offset << " tilt " << tilt);
                    const std::optional<KitQueryHit> hit = Ray(box, origin, direction);
                    ASSERT_EQ(hit.has_value(), answer.has_value());
                    ASSERT_EQ(answer.has_value(), offset < 0.0);
                    if (!answer)
                        continue;
                    ExpectAnswer(hit, Answer{answer->distance, turn.Apply(answer->normal)}, FromFloat(origin), worldDirection);
                }
}

TEST_F(KitSceneQueryTest, RaysMeetATurnedCapsulesSideAndEndsExactly)
{
    // Radius 0.5 around x from -1 to 1, turned 1.4 rad about z.
    const Quaternionf rotation = Quaternionf(0.0f, 0.0f, std::sin(0.7f), std::cos(0.7f));
    const Vector3f place(2.0f, 0.0f, 1.0f);
    const KitShape& capsule = Place(KitGeometry::Capsule(0.5f, 1.0f), KitTestPose(place, rotation));
    const Turn turn(rotation);
    for (const double x : {-1.45, -1.2, -0.5, 0.0, 0.9, 1.0, 1.3})
    {
        SCOPED_TRACE(x);
        const Vec localOrigin{x, 3.0, 0.2};
        const Vec localDirection{0.0, -1.0, 0.0};
        const Vec end{std::clamp(x, -1.0, 1.0), 0.0, 0.0};
        // Straight down onto the segment's nearest point's sphere: the capsule's surface there.
        const Answer local = *RaySphere(localOrigin, localDirection, end, 0.5);
        const Vector3f origin = ToFloat(turn.Apply(localOrigin) + FromFloat(place));
        const Vector3f direction = ToFloat(turn.Apply(localDirection));
        ExpectAnswer(Ray(capsule, origin, direction), Answer{local.distance, turn.Apply(local.normal)}, FromFloat(origin),
            Unit(FromFloat(direction)));
    }
    EXPECT_FALSE(Ray(capsule, ToFloat(turn.Apply(Vec{1.52, 3.0, 0.0}) + FromFloat(place)), ToFloat(turn.Apply(Vec{0.0, -1.0, 0.0}))).has_value());
}

TEST_F(KitSceneQueryTest, SphereCastsMeetSpheresCapsulesAndBoxesByTheirGrownShapes)
{
    constexpr double kRadius = 0.3;
    Place(KitGeometry::Sphere(1.0f), KitTestPose(0.0f, 0.0f, 0.0f));
    Place(KitGeometry::Capsule(0.5f, 1.0f), KitTestPose(10.0f, 0.0f, 0.0f));
    Place(KitGeometry::Box(Vector3f(1.0f, 0.5f, 1.5f)), KitTestPose(20.0f, 0.0f, 0.0f));
    const Vec down{0.0, -1.0, 0.0};
    struct Row
    {
        const char* name;
        Vec origin;
        // The centre of the sphere the cast's centre meets: the shape's point nearest it.
        Vec nearest;
        double grown;
    };
    const Row rows[] = {
        {"sphere, off centre", {0.5, 4.0, 0.0}, {0.0, 0.0, 0.0}, 1.0 + kRadius},
        {"capsule side", {10.2, 4.0, 0.3}, {10.2, 0.0, 0.0}, 0.5 + kRadius},
        {"capsule end", {11.3, 4.0, 0.3}, {11.0, 0.0, 0.0}, 0.5 + kRadius},
        // Over the edge at x = 21, y = 0.5 and beyond the corner at (21, 0.5, 1.5).
        {"box edge", {21.1, 4.0, 0.3}, {21.0, 0.5, 0.3}, kRadius},
        {"box corner", {21.1, 4.0, 1.6}, {21.0, 0.5, 1.5}, kRadius},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Answer centre = *RaySphere(row.origin, down, row.nearest, row.grown);
        const std::optional<KitQueryHit> hit = SphereCast(float(kRadius), ToFloat(row.origin), ToFloat(down));
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(hit->distance, centre.distance, kExact);
        EXPECT_NEAR(hit->normal.x, centre.normal.x, kExact);
        EXPECT_NEAR(hit->normal.y, centre.normal.y, kExact);
        EXPECT_NEAR(hit->normal.z, centre.normal.z, kExact);
        // The point met lies on the shape, a radius from the cast's centre against the normal.
        const Vec point = row.origin + down * centre.distance - centre.normal * kRadius;
        EXPECT_NEAR(hit->position.x, point.x, kExact);
        EXPECT_NEAR(hit->position.y, point.y, kExact);
        EXPECT_NEAR(hit->position.z, point.z, kExact);
    }
    SCOPED_TRACE("onto the box's face, and starting inside it");
    const std::optional<KitQueryHit> face = SphereCast(float(kRadius), Vector3f(20.2f, 4.0f, 0.3f), ToFloat(down));
    ASSERT_TRUE(face.has_value());
    EXPECT_NEAR(face->distance, 4.0 - 0.5 - kRadius, kExact);
    EXPECT_NEAR(face->normal.y, 1.0, kExact);
    const std::optional<KitQueryHit> inside = SphereCast(float(kRadius), Vector3f(20.2f, 0.7f, 0.3f), ToFloat(down));
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(inside->distance, 0.0f);
    EXPECT_FALSE(SphereCast(float(kRadius), Vector3f(21.31f, 4.0f, 0.3f), ToFloat(down)).has_value());
}
} // namespace
