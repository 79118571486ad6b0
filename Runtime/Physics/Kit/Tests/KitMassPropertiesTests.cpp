// Mass properties of kit bodies from their shapes, against volume integrals the test takes itself
// by sampling a fine grid over the shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Physics/Kit/KitCooking.h"
#include "Runtime/Physics/Kit/KitMassProperties.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"

namespace
{
// Volume, centre and tensor about the centre of the points inside, by midpoint sampling of the
// box [low, high] with n cells a side.
struct SampledMass
{
    // Volume and tensor are taken at density 1; multiplying the tensor by mass / volume gives that
    // of a body with that mass.
    double volume = 0.0;
    double centre[3] = {0.0, 0.0, 0.0};
    double tensor[3][3] = {};
};

// Works in two passes, because the tensor is taken about a centre that is known only after every
// point has been summed. The points inside are kept as flat triples, so the second pass need not
// call `inside` again. The box must enclose the whole shape, since what lies outside is not
// counted, and at least one point must be inside, or the centre is 0 / 0.
SampledMass SampleMassOfVolume(const std::function<bool(double, double, double)>& inside, const double low[3], const double high[3], int n)
{
    const double step[3] = {(high[0] - low[0]) / n, (high[1] - low[1]) / n, (high[2] - low[2]) / n};
    const double cell = step[0] * step[1] * step[2];
    std::vector<double> points;
    SampledMass out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
            {
                // Sampling at cell middles keeps the points symmetric in a symmetric box. From
                // -0.5 to 0.5 with 64 cells the first point is -0.4921875 and the last is its
                // mirror image, so the errors in the centre cancel.
                const double p[3] = {low[0] + (i + 0.5) * step[0], low[1] + (j + 0.5) * step[1], low[2] + (k + 0.5) * step[2]};
                if (!inside(p[0], p[1], p[2]))
                    continue;
                points.insert(points.end(), p, p + 3);
                out.volume += cell;
                for (int a = 0; a < 3; ++a)
                    out.centre[a] += p[a] * cell;
            }
    for (double& c : out.centre)
        c /= out.volume;
    for (size_t i = 0; i < points.size(); i += 3)
    {
        const double d[3] = {points[i] - out.centre[0], points[i + 1] - out.centre[1], points[i + 2] - out.centre[2]};
        const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // On the diagonal this leaves the squares of the two other coordinates; off it, the
        // product with a minus sign. That is the sign convention the kit's tensors are compared
        // in.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                out.tensor[a][b] += ((a == b ? d2 : 0.0) - d[a] * d[b]) * cell;
    }
    return out;
}

// Here h is half the length of the axis segment and r the radius. `along` is how far x lies past
// the segment's end, and 0 beside it, where the test becomes a plain cylinder. With r = 0.5 and h
// = 1, x = 1.3 gives 0.3 and leaves 0.4 for y and z. With h = 0 it is a sphere.
bool InsideCapsuleAlongX(double x, double y, double z, double r, double h)
{
    const double along = std::fmax(std::fabs(x) - h, 0.0);
    return along * along + y * y + z * z <= r * r;
}

// The body's tensor in the actor frame: rotation * diagonal * rotation^T.
void MassFrameTensorInActorFrame(const KitRigidDynamic& body, double out[3][3])
{
    const KitTransform frame = body.GetCMassLocalPose();
    const Vector3f d = body.GetMassSpaceInertiaTensor();
    Vector3f axes[3];
    for (int a = 0; a < 3; ++a)
    {
        // Relies on a default vector being zero, so that setting one component gives a unit axis.
        Vector3f unit;
        unit[a] = 1.0f;
        axes[a] = RotateVectorByQuat(frame.q, unit);
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            out[r][c] = 0.0;
            // Adds d[a] times the outer product of each principal axis with itself. An axis with
            // its sign flipped or in another place, together with its moment, gives the same sum,
            // so the tests need not know which order or signs the kit picks.
            for (int a = 0; a < 3; ++a)
                out[r][c] += axes[a][r] * d[a] * axes[a][c];
        }
}

class KitMassPropertiesTest : public KitTestWorld
{
protected:
    // The body stands at the identity pose and joins no scene; these tests read mass properties
    // and never simulate.
    KitRigidDynamic& Body()
    {
        KitRigidDynamic* body = m_Physics->CreateRigidDynamic(KitTransform());
        m_Actors.push_back(body);
        return *body;
    }
    // Only places the shape; the tests call a mass function after the last attach to bring the
    // body's mass up to date. Shapes given the flags 4 | 2 are the ones the tests expect to be
    // left out unless counting them is asked for.
    KitShape& Attach(KitRigidDynamic& body, const KitGeometry& geometry, const KitTransform& pose, uint8_t flags = 11)
    {
        KitShape* shape = m_Physics->CreateShape(geometry, *m_Material, flags);
        shape->SetLocalPose(pose);
        body.AttachShape(*shape);
        return *shape;
    }
};

TEST_F(KitMassPropertiesTest, EachGeometryMatchesItsSampledVolumeAndTensor)
{
    struct Case
    {
        const char* name;
        KitGeometry geometry;
        std::function<bool(double, double, double)> inside;
        // Half sizes of the sampled box, which must reach the shape's ends: the capsule needs 1.0
        // + 0.5 = 1.5 along X.
        double extent[3];
    };
    const Case cases[] = {
        {"sphere", KitGeometry::Sphere(0.5f), [](double x, double y, double z) { return x * x + y * y + z * z <= 0.25; }, {0.5, 0.5, 0.5}},
        {"box", KitGeometry::Box(Vector3f(1.0f, 0.5f, 0.25f)), [](double x, double y, double z) { return std::fabs(x) <= 1.0 && std::fabs(y) <= 0.5 && std::fabs(z) <= 0.25; }, {1.0, 0.5, 0.25}},
        {"capsule", KitGeometry::Capsule(0.5f, 1.0f), [](double x, double y, double z) { return InsideCapsuleAlongX(x, y, z, 0.5, 1.0); }, {1.5, 0.5, 0.5}},
        {"flat capsule", KitGeometry::Capsule(1.0f, 0.0f), [](double x, double y, double z) { return InsideCapsuleAlongX(x, y, z, 1.0, 0.0); }, {1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitMassProperties properties;
        ASSERT_TRUE(ComputeGeometryMassProperties(c.geometry, properties));
        const double low[3] = {-c.extent[0], -c.extent[1], -c.extent[2]};
        const SampledMass sampled = SampleMassOfVolume(c.inside, low, c.extent, 64);
        EXPECT_NEAR(properties.volume, sampled.volume, sampled.volume * 0.01);
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(properties.centre[a], 0.0, 1e-12);
            // The tolerance is taken from the row's diagonal term, because the off-diagonal terms
            // are about zero and a share of them would allow no error at all.
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(properties.inertia[a * 3 + b], sampled.tensor[a][b], sampled.tensor[a][a] * 0.02 + 1e-9);
        }
    }
    KitMassProperties none;
    // A plane bounds no volume, so the function must answer false instead of filling in numbers.
    KitGeometry plane;
    plane.type = kKitGeometryPlane;
    EXPECT_FALSE(ComputeGeometryMassProperties(plane, none));
}

TEST_F(KitMassPropertiesTest, AScaledHullGivesTheWedgesExactVolumeCentreAndTensor)
{
    // A wedge off the origin with its slope across X and Y, plus a point inside that the hull
    // drops; under the scale (1, 2, 1) its slope runs from (2, 0) to (0, 2).
    const std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
        Vector3f(2, 0, 1), Vector3f(0, 1, 1), Vector3f(0.5f, 0.25f, 0.5f)};
    KitCooking cooking{KitCookingParams()};
    KitConvexMeshDesc desc;
    desc.points = points.data();
    desc.pointCount = uint32_t(points.size());
    KitMemoryStream stream(nullptr, 0, kMemTempAlloc);
    // Cooking writes the stream that the mesh is then created from, so the two calls share one
    // stream and cannot change places.
    ASSERT_TRUE(cooking.CookConvexMesh(desc, stream));
    KitConvexMesh* mesh = KitCreateConvexMesh(stream);
    ASSERT_NE(mesh, nullptr);
    KitMassProperties properties;
    ASSERT_TRUE(ComputeGeometryMassProperties(KitGeometry::ConvexMesh(mesh, Vector3f(1.0f, 2.0f, 1.0f)), properties));
    // The right triangle of legs 2 has the second moments 4/9 (each axis) and −2/9 (the product)
    // about its centre; the unit thickness adds 1/6 along Z.
    EXPECT_NEAR(properties.volume, 2.0, 1e-9);
    const double centre[3] = {2.0 / 3.0, 2.0 / 3.0, 0.5};
    // The product moment of -2/9 enters the tensor with a minus sign and so becomes +2/9. About Z
    // the two in-plane moments add up to 8/9, and the thickness plays no part.
    const double tensor[9] = {4.0 / 9.0 + 1.0 / 6.0, 2.0 / 9.0, 0.0, 2.0 / 9.0, 4.0 / 9.0 + 1.0 / 6.0, 0.0, 0.0, 0.0, 8.0 / 9.0};
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(properties.centre[a], centre[a], 1e-9) << a;
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(properties.inertia[a * 3 + b], tensor[a * 3 + b], 1e-9) << a << b;
    }
    // On a body: the mass lands at the wedge's centre; a hull flattened to a plane weighs nothing.
    KitRigidDynamic& body = Body();
    Attach(body, KitGeometry::ConvexMesh(mesh, Vector3f(1.0f, 2.0f, 1.0f)), KitTestPose(Vector3f(0.0f, 0.0f, 0.0f)));
    // Density 0.5 times the volume of 2 gives the mass of 1. The scale sits in the geometry, so it
    // must reach the mass too; the unscaled hull would weigh half as much.
    ASSERT_TRUE(KitUpdateMassAndInertia(body, 0.5f));
    EXPECT_FLOAT_EQ(body.GetMass(), 1.0f);
    EXPECT_NEAR(body.GetCMassLocalPose().p.x, 2.0f / 3.0f, 1e-5f);
    KitMassProperties flat;
    EXPECT_FALSE(ComputeGeometryMassProperties(KitGeometry::ConvexMesh(mesh, Vector3f(1.0f, 2.0f, 0.0f)), flat));
    // Released only after the last geometry that names the mesh has been used.
    mesh->Release();
}

TEST_F(KitMassPropertiesTest, ShapesAtTheirPosesGiveTheBodyTheSampledCentreAndPrincipalAxes)
{
    // A sphere and a box turned about Z: the tensor has off-diagonal terms in the actor frame,
    // so the mass frame must turn to the principal axes.
    KitRigidDynamic& body = Body();
    // The angle turns the box off the actor's axes. The two shapes do not overlap, which matters
    // because the sampling counts a shared point once: the box ends near x = -0.03 and the sphere
    // begins at 0.5.
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.6f);
    Attach(body, KitGeometry::Sphere(0.5f), KitTestPose(Vector3f(1.0f, 0.0f, 0.0f)));
    Attach(body, KitGeometry::Box(Vector3f(1.0f, 0.25f, 0.25f)), KitTestPose(Vector3f(-1.0f, 0.5f, 0.0f), turn));
    const float mass = 3.0f;
    ASSERT_TRUE(KitSetMassAndUpdateInertia(body, mass));

    const Quaternionf back = Conjugate(turn);
    const auto inside = [&](double x, double y, double z) {
        if ((x - 1.0) * (x - 1.0) + y * y + z * z <= 0.25)
            return true;
        // Moves the point to the box's centre and turns it back, so that the tilted box can be
        // tested against its plain half sizes.
        const Vector3f local = RotateVectorByQuat(back, Vector3f(float(x + 1.0), float(y - 0.5), float(z)));
        return std::fabs(local.x) <= 1.0f && std::fabs(local.y) <= 0.25f && std::fabs(local.z) <= 0.25f;
    };
    // Turned by 0.6, the box reaches about 0.97 in X and 0.77 in Y from its centre, so it spans x
    // from -1.97 to -0.03 and y from -0.27 to 1.27. These limits enclose it and the sphere.
    const double low[3] = {-2.1, -0.7, -0.5};
    const double high[3] = {1.5, 1.7, 0.5};
    const SampledMass sampled = SampleMassOfVolume(inside, low, high, 96);
    // Scales the unit-density samples to the body's mass. The volumes are about 0.524 and 0.5, so
    // the density is near 2.93.
    const double density = mass / sampled.volume;

    EXPECT_EQ(body.GetMass(), mass);
    const KitTransform frame = body.GetCMassLocalPose();
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(frame.p[a], sampled.centre[a], 0.01);
    double tensor[3][3];
    MassFrameTensorInActorFrame(body, tensor);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(tensor[a][b], sampled.tensor[a][b] * density, 0.02 * sampled.tensor[a][a] * density) << a << b;
}

TEST_F(KitMassPropertiesTest, AGivenCentreTakesTheTensorAboutItselfAndTriggersCountOnlyWhenAsked)
{
    KitRigidDynamic& body = Body();
    Attach(body, KitGeometry::Sphere(0.5f), KitTestPose(Vector3f()));
    // With a volume of 1000 against the sphere's 0.52, this box would swamp the result if it were
    // counted unasked.
    Attach(body, KitGeometry::Box(Vector3f(5.0f, 5.0f, 5.0f)), KitTestPose(Vector3f(20.0f, 0.0f, 0.0f)), 4 | 2);
    const Vector3f centre(0.0f, 1.0f, 0.0f);
    ASSERT_TRUE(KitSetMassAndUpdateInertia(body, 2.0f, &centre));
    EXPECT_EQ(body.GetCMassLocalPose().p.y, 1.0f);
    // 0.4 m r^2 about the sphere's centre, m d^2 more about the axes the offset is across.
    const float own = 0.4f * 2.0f * 0.25f;
    double tensor[3][3];
    MassFrameTensorInActorFrame(body, tensor);
    // The centre is moved by 1 along Y, so X and Z each gain 2 * 1² and become 2.2, while Y keeps
    // 0.2.
    EXPECT_NEAR(tensor[0][0], own + 2.0f, 1e-5);
    EXPECT_NEAR(tensor[1][1], own, 1e-5);
    EXPECT_NEAR(tensor[2][2], own + 2.0f, 1e-5);

    // A null centre asks for the computed one again. With the box counted it lies at about 1000 *
    // 20 / 1000.5, just under 20.
    ASSERT_TRUE(KitSetMassAndUpdateInertia(body, 2.0f, nullptr, true));
    EXPECT_GT(body.GetCMassLocalPose().p.x, 19.0f);
}

TEST_F(KitMassPropertiesTest, ABodyWithoutCountedShapesGetsTheMassAndAFlatTensor)
{
    KitRigidDynamic& body = Body();
    Attach(body, KitGeometry::Sphere(0.5f), KitTestPose(Vector3f(3.0f, 0.0f, 0.0f)), 4 | 2);
    ASSERT_TRUE(KitSetMassAndUpdateInertia(body, 4.0f));
    EXPECT_EQ(body.GetMass(), 4.0f);
    // The sphere sits at x = 3 but is not counted, so the centre stays at the actor's origin and
    // the moment equals the mass.
    EXPECT_EQ(body.GetCMassLocalPose().p.x, 0.0f);
    EXPECT_EQ(body.GetMassSpaceInertiaTensor().y, 4.0f);
    // Density needs a volume.
    EXPECT_FALSE(KitUpdateMassAndInertia(body, 1.0f));
    // The refused call must leave the mass set before it in place.
    EXPECT_EQ(body.GetMass(), 4.0f);
}

TEST_F(KitMassPropertiesTest, DensityWeighsTheVolumeAndBadNumbersAreRefusedWithoutAChange)
{
    KitRigidDynamic& body = Body();
    Attach(body, KitGeometry::Box(Vector3f(1.0f, 1.0f, 1.0f)), KitTestPose(Vector3f()));
    ASSERT_TRUE(KitUpdateMassAndInertia(body, 2.0f));
    // Half sizes of 1 give a volume of 8, so density 2 makes 16. A cube of side 2 has the moment
    // 16 * (4 + 4) / 12, which is 16 * 2 / 3.
    EXPECT_FLOAT_EQ(body.GetMass(), 16.0f);
    EXPECT_FLOAT_EQ(body.GetMassSpaceInertiaTensor().x, 16.0f * 2.0f / 3.0f);
    const Vector3f notFinite(NAN, 0.0f, 0.0f);
    m_Errors.messages.clear();
    EXPECT_FALSE(KitUpdateMassAndInertia(body, 0.0f));
    EXPECT_FALSE(KitUpdateMassAndInertia(body, INFINITY));
    EXPECT_FALSE(KitSetMassAndUpdateInertia(body, NAN));
    EXPECT_FALSE(KitSetMassAndUpdateInertia(body, -1.0f));
    // The mass here is valid and only the centre is bad, so the unchanged 16 below shows that the
    // centre is checked before the mass is written.
    EXPECT_FALSE(KitSetMassAndUpdateInertia(body, 1.0f, &notFinite));
    // One message for each of the five refused calls.
    EXPECT_EQ(m_Errors.messages.size(), 5u);
    EXPECT_FLOAT_EQ(body.GetMass(), 16.0f);
    EXPECT_EQ(body.GetCMassLocalPose().p.x, 0.0f);
}
} // namespace
