#pragma once
// The shadow tests' surroundings: the tracing device with a capability preset and the temporary
// pool (the render-texture fixture), and a quality settings manager of the test's own in the
// global manager table, reset to its presets, that the test sets the shadow values of. Also the
// camera copies and lights the shadow records are made for.
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

/// A perspective camera at `position` looking along world +z (its transform unrotated), as the
/// culling copies it for shadows.
inline ShadowCullingContext MakeShadowTestCamera(const Vector3f& position, float fieldOfView = 60.0f,
    float aspect = 1.5f, float nearClip = 0.3f, float farClip = 100.0f, float shadowDistance = 40.0f)
{
    ShadowCullingContext camera;
    Matrix4x4f translation;
    translation.SetTranslate(position);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    camera.m_CameraToWorld = translation * flip;
    Matrix4x4f worldToCamera;
    camera.m_CameraToWorld.Invert(worldToCamera);
    Matrix4x4f projection;
    projection.SetPerspective(fieldOfView, aspect, nearClip, farClip);
    camera.m_WorldToClip = projection * worldToCamera;
    camera.m_WorldToClip.Invert(camera.m_ClipToWorld);
    ExtractProjectionPlanes(camera.m_WorldToClip, camera.m_FrustumPlanes);
    camera.m_Position = position;
    camera.m_ShadowDistance = shadowDistance;
    camera.m_ProjectionNear = nearClip;
    camera.m_ProjectionFar = farClip;
    camera.m_NearClip = nearClip;
    camera.m_FarClip = farClip;
    camera.m_FieldOfView = fieldOfView;
    camera.m_Aspect = aspect;
    return camera;
}

/// Gives `light` the transform of a light at `position` shining along `forward` (unit length, not
/// vertical).
inline void PlaceShadowTestLight(SharedLightData& light, const Vector3f& position, const Vector3f& forward)
{
    const Vector3f right = Normalize(Cross(Vector3f(0.0f, 1.0f, 0.0f), forward));
    const Vector3f up = Cross(forward, right);
    light.localToWorld.SetAxesAndPosition(position, right, up, forward);
    light.localToWorld.InvertAffine(light.worldToLocal);
}

/// A manager of the test's own in slot `slot` of the global manager table, reset to its presets,
/// while installed (the quality settings, the graphics settings with their tiers).
template<class Manager>
class ShadowTestManager
{
public:
    void Install(int32_t slot)
    {
        m_Slot = slot;
        m_Manager = static_cast<Manager*>(CreateObjectOfType(Manager::GetClassTypeRecord()));
        m_Manager->Reset();
        m_Previous = GetGlobalManagerTable().instances[slot];
        GetGlobalManagerTable().instances[slot] = m_Manager;
    }
    void Uninstall()
    {
        GetGlobalManagerTable().instances[m_Slot] = m_Previous;
        DestroyObjectInstance(m_Manager);
        m_Manager = nullptr;
    }
    Manager* Get() const { return m_Manager; }

private:
    Manager* m_Manager = nullptr;
    GameManager* m_Previous = nullptr;
    int32_t m_Slot = 0;
};
using ShadowTestQuality = ShadowTestManager<QualitySettings>;

class ShadowTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        m_QualityInstall.Install(kGlobalManagerQualitySettings);
        m_Quality = m_QualityInstall.Get();
    }
    void TearDown() override
    {
        m_QualityInstall.Uninstall();
        RenderTextureTest::TearDown();
    }

    /// The current level's shadows and shadow distance.
    void SetQualityShadows(int32_t shadows, float distance)
    {
        m_Quality->SetShadows(shadows);
        m_Quality->SetShadowDistance(distance);
    }

    ShadowTestQuality m_QualityInstall;
    QualitySettings* m_Quality = nullptr;
};
