#pragma once
// Test support of the camera component: direct access to the stored settings a test arranges, and
// a fixture with every class registered, the camera class initialised, a render manager, the
// message table and GameObjects with Transforms that are destroyed with the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"

/// Writes what the camera's own setters do not reach (or reach only with their side effects).
struct CameraComponentTestAccess
{
    static void SetClipPlanes(Camera& camera, float nearPlane, float farPlane)
    {
        camera.m_NearClipPlane = nearPlane;
        camera.m_FarClipPlane = farPlane;
    }
    static void SetProjection(Camera& camera, bool orthographic, float fieldOfView, float orthographicSize)
    {
        camera.m_Orthographic = orthographic;
        camera.m_FieldOfView = fieldOfView;
        camera.m_OrthographicSize = orthographicSize;
    }
    static void SetViewportRect(Camera& camera, const Rectf& rect) { camera.m_NormalizedViewPortRect = rect; }
    static void SetTargetTextureID(Camera& camera, int32_t instanceID) { camera.m_TargetTexture = instanceID; }
    static void SetTargetDisplay(Camera& camera, int32_t display) { camera.m_TargetDisplay = display; }
    static void SetTargetBuffers(Camera& camera, RenderSurface* color, RenderSurface* depth, RenderTexture* owner)
    {
        camera.m_TargetColorBuffers[0] = color;
        camera.m_TargetDepthBuffer = depth;
        camera.m_TargetBufferTextures[0] = owner;
        camera.m_TargetColorBufferCount = 1;
        camera.m_KeepExplicitTargetBuffers = true;
    }
    static void SetRawDepth(Camera& camera, float depth) { camera.m_Depth = depth; }
    static void SetStoredFlags(Camera& camera, bool hdr, bool msaa, bool forceIntoRT)
    {
        camera.m_HDR = hdr;
        camera.m_AllowMSAA = msaa;
        camera.m_ForceIntoRT = forceIntoRT;
    }
    static int32_t GetTargetEyeField(const Camera& camera) { return camera.m_TargetEye; }
};

class CameraTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        Camera::InitializeClass();
        m_ManagerScope.Begin();
    }
    void TearDown() override
    {
        // Hierarchies first, then the objects newest first (components before their GameObjects).
        for (size_t i = m_Objects.size(); i-- > 0;)
        {
            if (FindRegisteredObject(m_ObjectIDs[i]) != m_Objects[i]
                || !m_Objects[i]->IsDerivedFrom(*Transform::GetClassTypeRecord()))
                continue;
            Transform* transform = static_cast<Transform*>(m_Objects[i]);
            if (transform->GetParent() == nullptr && transform->GetHierarchy() != nullptr)
                ReleaseTransformHierarchy(*transform);
        }
        for (size_t i = m_Objects.size(); i-- > 0;)
        {
            if (FindRegisteredObject(m_ObjectIDs[i]) == m_Objects[i])
                DestroyObjectInstance(m_Objects[i]);
        }
        m_Objects.clear();
        m_ObjectIDs.clear();
        m_ManagerScope.End();
        Camera::CleanupClass();
        TearDownObjectModelForTest();
    }

    template<class Class>
    Class* Make()
    {
        Object* object = MakeNotedTestObject(Class::GetClassTypeRecord(), m_Objects);
        if (object != nullptr)
            m_ObjectIDs.push_back(object->GetInstanceID());
        return static_cast<Class*>(object);
    }
    /// A camera as creation leaves it (reset), on no GameObject.
    Camera* MakeCamera()
    {
        Camera* camera = Make<Camera>();
        camera->Reset();
        return camera;
    }
    /// A camera on a GameObject with a Transform, active unless `active` is false.
    Camera* MakeCameraObject(bool active = true)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->Reset();
        gameObject->SetName("Camera");
        Transform* transform = Make<Transform>();
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        Camera* camera = MakeCamera();
        gameObject->AppendComponent(*camera);
        if (active)
            gameObject->Activate();
        return camera;
    }

    std::vector<Object*> m_Objects;
    std::vector<int32_t> m_ObjectIDs;
    RenderManagerTestScope m_ManagerScope;
};
