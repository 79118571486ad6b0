/*
 * Gives each camera test a known screen and cameras in a known state. SetUp installs the fixture's
 * screen services, removes any XR device and sets an 800 by 600 screen; MakeCamera then builds
 * cameras on GameObjects that the fixture records, and TearDown destroys them and clears the
 * global settings.
 */
#include "Runtime/Rendering/Camera/Tests/CameraMathTestSupport.h"

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"

void CameraMathTest::SetUp()
{
    EnsureAllClassesRegistered();
    SetFrameScreenServices(&m_Screen);
    SetVRDeviceInterface(nullptr);
    SetScreenSize(800, 600);
}

void CameraMathTest::TearDown()
{
    // The objects go while the screen services are still installed; destroying a GameObject takes
    // its camera with it, so references from MakeCamera end here.
    for (GameObject* gameObject : m_GameObjects)
        DestroyGameObject(*gameObject);
    m_GameObjects.clear();
    ClearRenderTargetScreenSizeOverride();
    // m_Screen is a member of the fixture, so the global pointer to it must not outlive the test.
    SetFrameScreenServices(nullptr);
    SetVRDeviceInterface(nullptr);
}

Camera& CameraMathTest::MakeCamera(const Vector3f& position, const Quaternionf& rotation)
{
    GameObject& gameObject = CreateGameObject("Camera under test", {"Transform", "Camera"});
    m_GameObjects.push_back(&gameObject);
    gameObject.GetTransform()->SetPositionAndRotation(position, rotation);
    Camera& camera = *static_cast<Camera*>(FindComponentOfType(gameObject, *Camera::GetClassTypeRecord()));
    camera.Reset();
    camera.ResetAspect();
    return camera;
}

void CameraMathTest::SetScreenSize(int32_t width, int32_t height)
{
    SetRenderTargetScreenSizeOverride(width, height);
}

void ExpectNearVector(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
