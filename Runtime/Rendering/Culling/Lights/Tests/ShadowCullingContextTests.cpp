// The shadow sphere, the fade vector and a light's caster planes for a camera at the origin
// looking down -z.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// A square 60 degree perspective camera at the origin. The planes come from the projection alone,
// with no view matrix, so view space and world space are the same here.
struct ShadowCameraRig
{
    ShadowCameraRig()
    {
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        projection.Invert(clipToWorld);
        ExtractProjectionPlanes(projection, planes);
    }
    /// A point `v` in front of plane `index` (through the origin for the side planes), at
    /// height y and depth z.
    Vector3f PointAtPlaneDistance(int32_t index, float v, float y, float z) const
    {
        // Solves n.x * x + n.y * y + n.z * z + d = v for x, so the plane's normal needs a non-zero
        // x: index 0 or 1. For the left plane, with normal about (0.866, 0, -0.5), v = 0.02, y = 7
        // and z = -10 give x = (0.02 - 5) / 0.866, about -5.75.
        const Plane& p = planes[index];
        return Vector3f((v - p.m_Normal.y * y - p.m_Normal.z * z - p.m_Distance) / p.m_Normal.x, y, z);
    }
    Matrix4x4f projection;
    Matrix4x4f clipToWorld;
    Plane planes[6];
};

TEST(ShadowCullingContext, TheSphereCentreFractionFollowsTheFieldOfView)
{
    // An orthographic camera gets the full 0.4 whatever its field of view. In perspective 60 of
    // 180 degrees leaves two thirds of it, about 0.267, and past 180 the fraction stays at zero
    // instead of turning negative.
    EXPECT_FLOAT_EQ(ShadowSphereCenterFraction(true, 170.0f), 0.4f);
    EXPECT_FLOAT_EQ(ShadowSphereCenterFraction(false, 60.0f), 0.4f * 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(ShadowSphereCenterFraction(false, 180.0f), 0.0f);
    EXPECT_FLOAT_EQ(ShadowSphereCenterFraction(false, 250.0f), 0.0f);
}

TEST(ShadowCullingContext, TheShadowSphereLiesInFrontOfTheCamera)
{
    ScriptableCullingParameters camera;
    // Zeroed as a whole, so that every field the test does not set has a known value.
    std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
    camera.m_Culling.m_LODParameters.m_IsOrthographic = 1;
    camera.m_Culling.m_Position = Vector3f(1.0f, 2.0f, 3.0f);
    camera.m_CameraToWorld.SetTranslate(camera.m_Culling.m_Position); // z axis (0, 0, 1): looks down -z
    camera.m_CullingMatrix.SetOrtho(-5.0f, 5.0f, -5.0f, 5.0f, 0.3f, 200.0f);
    camera.m_ProjectionFar = 200.0f;
    camera.m_PixelRect.width = 640.0f;
    camera.m_PixelRect.height = 480.0f;
    ShadowCullingContext context;
    PrepareShadowCullingContext(camera, true, 100.0f, context);
    EXPECT_EQ(context.m_ViewportWidth, 640.0f) << "shadow maps are sized for the camera's pixels";
    EXPECT_EQ(context.m_ViewportHeight, 480.0f);
    // The centre lies 0.4 * 100 = 40 along the view direction and the radius is the remaining 60,
    // so the sphere's far end is exactly at the shadow distance.
    EXPECT_FLOAT_EQ(context.m_ShadowSphereCenter.z, 3.0f - 40.0f);
    EXPECT_FLOAT_EQ(context.m_ShadowSphereCenter.x, 1.0f);
    EXPECT_FLOAT_EQ(context.m_ShadowSphereRadius, 60.0f);
    EXPECT_FLOAT_EQ(context.m_ShadowSphereRadiusSquared, 3600.0f);
    // The shadow distance over the projection's far plane: 100 / 200.
    EXPECT_FLOAT_EQ(context.m_ShadowFarScale, 0.5f);
    float sphere[4];
    float distance = 0.0f;
    float radius = 0.0f;
    context.GetShadowSphere(sphere, distance, radius);
    EXPECT_EQ(sphere[3], 1.0f);
    EXPECT_FLOAT_EQ(radius, 60.0f);

    // The same context is prepared again, so this also checks that the valid flag and radius of
    // the first call are overwritten.
    PrepareShadowCullingContext(camera, false, 100.0f, context);
    EXPECT_EQ(context.m_ShadowSphereValid, 0);
    EXPECT_EQ(context.m_ShadowSphereRadius, 1e15f);
    context.GetShadowSphere(sphere, distance, radius);
    EXPECT_EQ(sphere[3], 0.0f);
    EXPECT_EQ(radius, 100.0f) << "without a sphere the cull radius is the shadow distance";
}

TEST(ShadowCullingContext, TheFadeVectorGoesFromZeroToOneOverTheLastFifth)
{
    float fade[4];
    // fade[0] is one minus the strength of 0.75. With a last argument of 0 there is no ramp: slope
    // 0 and offset 1 give 1 at every distance.
    CalculateShadowFadeVector(100.0f, fade, 0.75f, 50.0f, 0.0f);
    EXPECT_EQ(fade[0], 0.25f);
    EXPECT_EQ(fade[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(fade[2], 0.0f);
    EXPECT_EQ(fade[3], 1.0f);
    CalculateShadowFadeVector(100.0f, fade, 1.0f, 50.0f, 40.0f);
    EXPECT_FLOAT_EQ(fade[1], 2.0f);
    // The ramp is distance * fade[2] + fade[3]. Reaching 0 at 30 and 1 at 40 means a slope of 0.1
    // and an offset of -3; the width of 10 is a fifth of the 50 passed in.
    EXPECT_NEAR(30.0f * fade[2] + fade[3], 0.0f, 1e-5f);
    EXPECT_NEAR(40.0f * fade[2] + fade[3], 1.0f, 1e-5f);
}

// At z = -10 the top plane is at y = 5.77, so a light at y = 7 is behind that plane only. The five
// other planes face it, and the top plane shares an edge with four of them, which gives 5 + 4
// planes. At 0.005 from the left plane the light counts as lying on it and that edge is dropped;
// at 0.02 it does not.
TEST(ShadowCasterPlanes, APointLightOnAPlaneAddsItButMakesNoEdgeWithIt)
{
    ShadowCameraRig rig;
    const Vector3f camera(0.0f, 0.0f, 0.0f);
    // Above the top plane, near the left one: facing left, right, bottom, near, far.
    ShadowCasterPlanes near;
    CalculateShadowCasterCullingPlanes(false, rig.planes, rig.clipToWorld, camera, kLightPoint,
        rig.PointAtPlaneDistance(0, 0.005f, 7.0f, -10.0f), 1.0f, 1.0f, near);
    ShadowCasterPlanes clear;
    CalculateShadowCasterCullingPlanes(false, rig.planes, rig.clipToWorld, camera, kLightPoint,
        rig.PointAtPlaneDistance(0, 0.02f, 7.0f, -10.0f), 1.0f, 1.0f, clear);
    EXPECT_EQ(near.m_Count, 5 + 3) << "the top-left edge is left out";
    EXPECT_EQ(clear.m_Count, 5 + 4);

    // Just behind the plane: the plane is moved onto the light.
    const Vector3f behind = rig.PointAtPlaneDistance(0, -0.005f, 7.0f, -10.0f);
    ShadowCasterPlanes moved;
    // At -0.005 the left plane is still accepted and still comes first in the output, which is why
    // the check below reads slot 0.
    CalculateShadowCasterCullingPlanes(false, rig.planes, rig.clipToWorld, camera, kLightPoint, behind, 1.0f, 1.0f, moved);
    ASSERT_GE(moved.m_Count, 1);
    EXPECT_NEAR(moved.m_Planes[0].GetDistanceToPoint(behind), 0.0f, 1e-5f);

    // Every edge plane keeps the light on its inner side.
    for (int32_t i = 0; i < clear.m_Count; ++i)
        EXPECT_GE(clear.m_Planes[i].GetDistanceToPoint(rig.PointAtPlaneDistance(0, 0.02f, 7.0f, -10.0f)), -1e-3f) << i;
}

TEST(ShadowCasterPlanes, StopAtTenPlanes)
{
    ShadowCameraRig rig;
    // Near and far turned away from a light along +z: four facing sides and eight silhouette
    // edges would make twelve.
    Plane planes[6];
    std::copy(rig.planes, rig.planes + 6, planes);
    // The side normals have z = -0.5 and so face against the light, while near and far now both
    // have z = +1. Each side then borders two planes that face away.
    planes[4].m_Normal = Vector3f(0.0f, 0.0f, 1.0f);
    const Vector3f direction(0.0f, 0.0f, 1.0f);
    ShadowCasterPlanes out;
    // A slot that is counted but never written would keep this normal, about 15.6 long, and fail
    // the unit length check below.
    for (Plane& plane : out.m_Planes)
        plane = Plane(9.0f, 9.0f, 9.0f, 9.0f);
    CalculateShadowCasterCullingPlanes(false, planes, rig.clipToWorld, Vector3f(0.0f, 0.0f, 0.0f), kLightDirectional,
        direction, 1.0f, 1.0f, out);
    EXPECT_EQ(out.m_Count, 10);
    // The facing planes are written first, in their input order, so the limit of ten cuts off edge
    // planes: 4 sides and 6 of the 8 edges remain.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(out.m_Planes[i].m_Normal, planes[i].m_Normal);
    for (int32_t i = 4; i < 10; ++i)
        EXPECT_NEAR(Magnitude(out.m_Planes[i].m_Normal), 1.0f, 1e-5f) << "an edge plane at " << i;

    // A skipped plane is left out and leads no edge.
    const uint8_t skip[6] = {1, 0, 0, 0, 0, 0};
    CalculateShadowCasterCullingPlanes(false, planes, rig.clipToWorld, Vector3f(0.0f, 0.0f, 0.0f), kLightDirectional,
        direction, 1.0f, 1.0f, out, skip);
    // The second input plane in slot 0 shows that the output is packed without a gap, and that a
    // reused result is filled from the start rather than appended to.
    EXPECT_EQ(out.m_Planes[0].m_Normal, planes[1].m_Normal);
}

TEST(ShadowCasterPlanes, AnEdgeWhoseEndsCoincideMakesNoPlane)
{
    ShadowCameraRig rig;
    Matrix4x4f collapse;
    std::memset(static_cast<void*>(&collapse), 0, sizeof(collapse));
    // The w of 1 keeps the perspective divide defined; the zero rows put both ends of any edge on
    // the same point, which leaves no direction to build a plane from.
    collapse.Get(3, 3) = 1.0f; // every clip point maps to the origin
    Plane plane;
    EXPECT_FALSE(CalculateSilhouetteEdgePlane(rig.planes[0], rig.planes[2], Vector3f(-1, 0, 0), Vector3f(0, -1, 0), 5,
        false, collapse, Vector3f(0.0f, 0.0f, 0.0f), kLightDirectional, Vector3f(0.0f, 0.0f, 1.0f), 1.0f, 1.0f, plane));
    EXPECT_FALSE(CalculateSilhouetteEdgePlane(rig.planes[0], rig.planes[2], Vector3f(-1, 0, 0), Vector3f(0, -1, 0), 5,
        false, collapse, Vector3f(0.0f, 0.0f, 0.0f), kLightPoint, Vector3f(0.0f, 5.0f, 0.0f), 1.0f, 1.0f, plane));
    // With the rig's own matrix the same two frustum planes have an edge with distinct ends, so a
    // plane comes out.
    EXPECT_TRUE(CalculateSilhouetteEdgePlane(rig.planes[0], rig.planes[2], Vector3f(-1, 0, 0), Vector3f(0, -1, 0), 5,
        false, rig.clipToWorld, Vector3f(0.0f, 0.0f, 0.0f), kLightDirectional, Vector3f(0.0f, 1.0f, 0.0f), 1.0f, 1.0f,
        plane));
}
} // namespace
