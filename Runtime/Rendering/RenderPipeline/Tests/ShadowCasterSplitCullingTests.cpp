// The split masks of a light's casters: every split without spheres unless a split's planes leave
// the caster out, the spheres seen along the light with the caster's shadow extruded to the
// camera's frustum, and the early stop once a caster and its shadow lie inside one split.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowMatrices.h"
#include "Runtime/Rendering/RenderPipeline/ShadowCasterSplitCulling.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

namespace
{
/// The planes of the box [-50, 50] x [-50, 50] x [-50, far] facing inwards.
std::vector<Plane> BoxFrustum(float far)
{
    return {Plane(1.0f, 0.0f, 0.0f, 50.0f), Plane(-1.0f, 0.0f, 0.0f, 50.0f), Plane(0.0f, 1.0f, 0.0f, 50.0f),
        Plane(0.0f, -1.0f, 0.0f, 50.0f), Plane(0.0f, 0.0f, 1.0f, 50.0f), Plane(0.0f, 0.0f, -1.0f, far)};
}

ShadowSplitData SplitWithSphere(const Vector3f& centre, float radius)
{
    ShadowSplitData split;
    split.cullingSphere = Vector4f(centre.x, centre.y, centre.z, radius);
    return split;
}

/// The masks CullShadowCasterSplits gives unit-half-size boxes at `centres`.
std::vector<uint32_t> Masks(const std::vector<Vector3f>& centres, const std::vector<ShadowSplitData>& splits,
    const std::vector<Plane>& camera, const Matrix4x4f& light = Matrix4x4f::identity)
{
    std::vector<AABB> boxes;
    for (const Vector3f& centre : centres)
        boxes.push_back(AABB(centre, Vector3f(0.5f, 0.5f, 0.5f)));
    std::vector<ShadowCasterPart> parts(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        parts[i].m_WorldBounds = &boxes[i];
        parts[i].m_CascadeMask = 0xDEADu;
    }
    CullShadowCasterSplits(parts.data(), parts.size(), light, splits.data(), int32_t(splits.size()), camera.data());
    std::vector<uint32_t> masks;
    for (const ShadowCasterPart& part : parts)
        masks.push_back(part.m_CascadeMask);
    return masks;
}
} // namespace

TEST(ShadowCasterSplitCulling, WithoutSpheresEverySplitTakesTheCasterUnlessItsPlanesLeaveItOut)
{
    const std::vector<Plane> camera = BoxFrustum(50.0f);
    // A spot light's one split: no planes, no sphere.
    EXPECT_EQ(Masks({Vector3f(0, 0, 0), Vector3f(40, -40, 40)}, {ShadowSplitData()}, camera), (std::vector<uint32_t>{1u, 1u}));

    // A point light's six faces at the origin: a caster on +x lies in face 0 only, one on -y in face 3.
    std::vector<ShadowSplitData> faces(6);
    for (int32_t face = 0; face < 6; ++face)
        GetCubeFaceCullingPlanes(face, Vector3f(0.0f, 0.0f, 0.0f), faces[face]);
    EXPECT_EQ(Masks({Vector3f(5, 0, 0), Vector3f(0, -5, 0), Vector3f(-5, 0, 0)}, faces, camera),
        (std::vector<uint32_t>{1u << 0, 1u << 3, 1u << 1}));
    // A single face: the caster behind one of its planes loses bit 0.
    EXPECT_EQ(Masks({Vector3f(5, 0, 0), Vector3f(-5, 0, 0)}, {faces[0]}, camera), (std::vector<uint32_t>{1u, 0u}));
}

TEST(ShadowCasterSplitCulling, SpheresSeenAlongTheLightTakeCastersAndStopOnceACasterAndItsShadowLieInsideOne)
{
    // The light shines along world +z; cascade 0 around z = 10, cascade 1 a larger one farther on.
    const std::vector<ShadowSplitData> cascades = {SplitWithSphere(Vector3f(0, 0, 10), 5.0f), SplitWithSphere(Vector3f(0, 0, 30), 20.0f)};
    struct Case
    {
        const char* what;
        Vector3f centre;
        float far;
        uint32_t mask;
    };
    const Case cases[] = {
        {"inside cascade 0 with its shadow ending at the near far plane", Vector3f(0, 0, 10), 11.0f, 1u},
        {"inside cascade 0 but its shadow runs on to z = 50", Vector3f(0, 0, 10), 50.0f, 3u},
        {"beyond cascade 0 along the light though over it seen along the light", Vector3f(0, 0, 17), 50.0f, 2u},
        {"before cascade 0 along the light: its shadow falls into both", Vector3f(0, 0, -20), 50.0f, 3u},
        {"beside both seen along the light", Vector3f(30, 0, 10), 50.0f, 0u},
        {"beside cascade 0, inside cascade 1", Vector3f(12, 0, 25), 50.0f, 2u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Masks({c.centre}, cascades, BoxFrustum(c.far)), std::vector<uint32_t>{c.mask}) << c.what;

    // The same seen through a light turned round: its axes, not the world's, decide.
    Matrix4x4f turned;
    turned.SetAxesAndPosition(Vector3f(0, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    const std::vector<ShadowSplitData> mirrored = {SplitWithSphere(Vector3f(0, 0, -10), 5.0f), SplitWithSphere(Vector3f(0, 0, -30), 20.0f)};
    std::vector<Plane> mirroredCamera = BoxFrustum(50.0f);
    mirroredCamera[4] = Plane(0.0f, 0.0f, 1.0f, 11.0f);
    EXPECT_EQ(Masks({Vector3f(0, 0, -10), Vector3f(0, 0, -17)}, mirrored, mirroredCamera, turned), (std::vector<uint32_t>{1u, 2u}));

    // A cascade's planes still apply to the casters its sphere takes.
    std::vector<ShadowSplitData> planed = cascades;
    planed[1].cullingPlaneCount = 1;
    planed[1].cullingPlanes[0] = Plane(1.0f, 0.0f, 0.0f, -20.0f);
    EXPECT_EQ(Masks({Vector3f(0, 0, 17), Vector3f(12, 0, 25)}, planed, BoxFrustum(50.0f)), (std::vector<uint32_t>{0u, 0u}));
}

TEST(ShadowCasterSplitCulling, ThirtyTwoSplitsFillTheMaskAndMoreAreIgnored)
{
    const std::vector<Plane> camera = BoxFrustum(50.0f);
    EXPECT_EQ(Masks({Vector3f(0, 0, 0)}, std::vector<ShadowSplitData>(32), camera), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(Masks({Vector3f(0, 0, 0)}, std::vector<ShadowSplitData>(40), camera), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(Masks({Vector3f(0, 0, 0)}, std::vector<ShadowSplitData>(31), camera), std::vector<uint32_t>{0x7FFFFFFFu});
}

TEST(ShadowCasterSplitCulling, ARayMeetsTheNearestPlaneItEntersFromInside)
{
    const std::vector<Plane> box = BoxFrustum(20.0f);
    struct Case
    {
        Vector3f origin;
        Vector3f direction;
        float distance;
        int32_t plane;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 1), 20.0f, 5},
        {Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 50.0f, 0},
        // Past the far plane and going on: the far plane it would leave by lies behind it.
        {Vector3f(0, 0, 30), Vector3f(0, 0, 1), -1.0f, -1},
        // Back through the far plane, which it meets from outside, to the near plane.
        {Vector3f(0, 0, 30), Vector3f(0, 0, -1), 80.0f, 4},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), -1.0f, -1},
    };
    for (const Case& c : cases)
    {
        int32_t plane = 7;
        EXPECT_FLOAT_EQ(IntersectRayPlanes(c.origin, c.direction, box.data(), int32_t(box.size()), plane), c.distance);
        EXPECT_EQ(plane, c.plane);
    }
}
