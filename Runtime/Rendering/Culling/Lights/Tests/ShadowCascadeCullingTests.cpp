// Cascade masks of a directional light shining down (-y) on a camera at the origin looking
// down -z, and of a spot light.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCascadeCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
class ShadowCascadeCullingTest : public ::testing::Test
{
protected:
    ShadowCascadeCullingTest()
    {
        ScriptableCullingParameters camera;
        std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
        camera.m_CullingMatrix.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        camera.m_CameraToWorld = Matrix4x4f::identity;
        camera.m_NearClip = 0.3f;
        camera.m_ProjectionNear = 0.3f;
        camera.m_ProjectionFar = 100.0f;
        camera.m_Culling.m_LODParameters.m_FieldOfView = 60.0f;
        PrepareShadowCullingContext(camera, true, 50.0f, m_Context);
        // Light space: x stays, world z becomes y, the light's direction (0, -1, 0) becomes +z.
        m_Rotation.SetIdentity();
        m_Rotation.Get(1, 1) = 0.0f;
        m_Rotation.Get(1, 2) = 1.0f;
        m_Rotation.Get(2, 1) = -1.0f;
        m_Rotation.Get(2, 2) = 0.0f;
    }
    static ShadowCascadeInfo Cascade(const Vector3f& centre, float radius, float nearDistance, float farDistance)
    {
        ShadowCascadeInfo cascade;
        cascade.m_Enabled = 1;
        cascade.m_SphereCenter = centre;
        cascade.m_SphereRadius = radius;
        cascade.m_Near = nearDistance;
        cascade.m_Far = farDistance;
        return cascade;
    }

    ShadowCullingContext m_Context;
    Matrix4x4f m_Rotation;
    const Vector3f m_Down = Vector3f(0.0f, -1.0f, 0.0f);
};

TEST_F(ShadowCascadeCullingTest, OneCascadeStillTestsTheSpheresOfADirectionalLight)
{
    const AABB near(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    const AABB aside(Vector3f(20.0f, 0.0f, -10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ShadowCasterCascades casters[2] = {{&near, 0}, {&aside, 0}};
    const ShadowCascadeInfo cascade = Cascade(Vector3f(0.0f, 0.0f, -10.0f), 5.0f, 0.3f, 50.0f);
    CullShadowCastersToCascades(casters, 2, &cascade, 1, m_Rotation, m_Down, m_Context, kLightDirectional);
    EXPECT_EQ(casters[0].m_CascadeMask, 1u);
    EXPECT_EQ(casters[1].m_CascadeMask, 0u) << "its light-space circle does not reach the cascade's";
}

TEST_F(ShadowCascadeCullingTest, ASpotLightWithOneCascadeKeepsItsMasks)
{
    const AABB box(Vector3f(100.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    ShadowCasterCascades caster = {&box, 0x5u};
    const ShadowCascadeInfo cascade = Cascade(Vector3f(0.0f, 0.0f, -10.0f), 5.0f, 0.3f, 50.0f);
    CullShadowCastersToCascades(&caster, 1, &cascade, 1, m_Rotation, m_Down, m_Context, kLightSpot);
    EXPECT_EQ(caster.m_CascadeMask, 0x5u);
}

TEST_F(ShadowCascadeCullingTest, ACasterWhoseShadowStaysInTheFirstCascadeGetsOnlyItsBit)
{
    const AABB first(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB second(Vector3f(0.0f, 0.0f, -25.0f), Vector3f(0.5f, 0.5f, 0.5f));
    ShadowCasterCascades casters[2] = {{&first, 0}, {&second, 0}};
    const ShadowCascadeInfo cascades[2] = {Cascade(Vector3f(0.0f, 0.0f, -10.0f), 8.0f, 0.3f, 20.0f),
        Cascade(Vector3f(0.0f, 0.0f, -30.0f), 20.0f, 20.0f, 50.0f)};
    CullShadowCastersToCascades(casters, 2, cascades, 2, m_Rotation, m_Down, m_Context, kLightDirectional);
    EXPECT_EQ(casters[0].m_CascadeMask, 1u) << "the second cascade would hold it too";
    EXPECT_EQ(casters[1].m_CascadeMask, 2u);

    // A disabled cascade gets no bit, and the second cascade's planes keep out a caster between
    // the camera and the cascade's near distance, whose shadow falls straight down before it.
    ShadowCascadeInfo off[2] = {cascades[0], cascades[1]};
    off[0].m_Enabled = 0;
    CullShadowCastersToCascades(casters, 2, off, 2, m_Rotation, m_Down, m_Context, kLightDirectional);
    EXPECT_EQ(casters[0].m_CascadeMask, 0u);
    EXPECT_EQ(casters[1].m_CascadeMask, 2u);
    // Counts beyond four are refused.
    casters[0].m_CascadeMask = 7u;
    CullShadowCastersToCascades(casters, 2, cascades, 9, m_Rotation, m_Down, m_Context, kLightDirectional);
    EXPECT_EQ(casters[0].m_CascadeMask, 7u);
}

TEST_F(ShadowCascadeCullingTest, CascadesWithoutSpheresLeaveEachCasterToTheirPlanes)
{
    // The close fit's cascades: no sphere (radius -1e9), chosen by view depth. The near caster's
    // shadow falls in the first slice only, the far one's in the second only; neither may stop
    // at the first cascade because a sphere it does not have would hold it.
    const AABB first(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB second(Vector3f(0.0f, 0.0f, -25.0f), Vector3f(0.5f, 0.5f, 0.5f));
    ShadowCasterCascades casters[2] = {{&first, 0}, {&second, 0}};
    const ShadowCascadeInfo cascades[2] = {Cascade(Vector3f(0.0f, 0.0f, 0.0f), -1e9f, 0.3f, 20.0f),
        Cascade(Vector3f(0.0f, 0.0f, 0.0f), -1e9f, 20.0f, 50.0f)};
    CullShadowCastersToCascades(casters, 2, cascades, 2, m_Rotation, m_Down, m_Context, kLightDirectional);
    EXPECT_EQ(casters[0].m_CascadeMask, 1u);
    EXPECT_EQ(casters[1].m_CascadeMask, 2u) << "the far caster is drawn where its slice samples it";
}
} // namespace
