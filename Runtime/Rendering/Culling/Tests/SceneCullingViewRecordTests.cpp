// What a scene culling hands its visible-renderer callbacks of the camera beyond the culling
// planes: the view's width at the far plane, the far plane and the camera's velocity, taken from
// the camera's record of that culling (a script's record included).
#include <gtest/gtest.h>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
class SceneCullingViewRecord : public RendererTest
{
protected:
    static void CullEmptyScene(const ScriptableCullingParameters& camera, CullResults& results)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        Plane planes[6];
        ExtractProjectionPlanes(projection, planes);
        CullingParameters& parameters = results.m_Parameters;
        InitCullingParameters(parameters, LODParameters{}, 0xFFFFFFFFu, planes, 6);
        for (int list = 0; list < kSceneNodeListCount; ++list)
            parameters.m_SceneNodeLists[list] = SceneNodeList();
        parameters.m_Output = &results.m_Output;
        parameters.m_CullLights = 0;
        results.AllocateCullingOutput(parameters.m_SceneNodeLists);
        CullScene(camera, results);
    }
};
} // namespace

TEST_F(SceneCullingViewRecord, EachCullingCarriesItsOwnCamerasWidthFarPlaneAndVelocity)
{
    struct Case
    {
        float width;
        float farClip;
        Vector3f velocity;
    };
    const Case cases[] = {{11.5f, 100.0f, {1.0f, -2.0f, 3.0f}}, {0.25f, 7.0f, {0.0f, 0.0f, 0.0f}}};
    for (const Case& c : cases)
    {
        ScriptableCullingParameters camera{};
        camera.m_WorldToCamera.SetIdentity();
        camera.m_ProjectionPlaneDistance = c.width;
        camera.m_FarClip = c.farClip;
        // The copy at 468 is not the one read.
        camera.m_FarClipAgain = -1.0f;
        camera.m_Velocity = c.velocity;
        CullResults results;
        CullEmptyScene(camera, results);
        EXPECT_EQ(results.m_Parameters.m_ProjectionPlaneDistance, c.width);
        EXPECT_EQ(results.m_Parameters.m_FarPlaneDistance, c.farClip);
        EXPECT_EQ(results.m_Parameters.m_CameraVelocity.x, c.velocity.x);
        EXPECT_EQ(results.m_Parameters.m_CameraVelocity.y, c.velocity.y);
        EXPECT_EQ(results.m_Parameters.m_CameraVelocity.z, c.velocity.z);
    }
}
