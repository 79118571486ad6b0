#pragma once
// Test fixture of reflection probe captures and refreshes: the camera stack fixture's recording
// device, quality level and render manager, the object model, the real camera path (no recording
// seam) and the reflection-probe manager. The capture camera and the pool's free targets go with
// the test (with the manager itself when the test made it).
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"

class ReflectionCaptureTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        CameraStackTest::SetUp();
        SetUpObjectModelForTest().Build();
        SetCameraRenderSeam(nullptr);
        m_MadeProbes = GetReflectionProbes() == nullptr;
        CreateReflectionProbes();
    }
    void TearDown() override
    {
        if (m_MadeProbes)
            DestroyReflectionProbes();
        else
        {
            GetReflectionProbes()->ReleaseFreeTargets(true);
            if (Camera* camera = GetReflectionProbes()->GetCaptureCamera(); camera->GetGameObjectPtr() != nullptr)
                DestroyGameObject(*camera->GetGameObjectPtr());
        }
        TearDownObjectModelForTest();
        CameraStackTest::TearDown();
    }

    static ReflectionProbes& ProbeManager() { return *GetReflectionProbes(); }

private:
    bool m_MadeProbes = false;
};
