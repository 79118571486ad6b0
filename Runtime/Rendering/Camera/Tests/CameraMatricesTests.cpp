// The camera's view, projection, skybox, derived and stereo matrices: implicit ones follow the
// Transform and the settings lazily, explicit ones stay until reset, and an XR device supplies the
// eye matrices and the field of view of the stereo cameras it drives.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/MathConstants.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/Tests/CameraMathTestSupport.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"

namespace
{
Quaternionf CameraMatricesTurn(const Vector3f& axis, float degrees)
{
    return AxisAngleToQuaternion(axis, degrees * 3.14159265358979f / 180.0f);
}

Matrix4x4f CameraMatricesTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}
} // namespace

TEST_F(CameraMathTest, TheImplicitViewLooksDownTheTransformsForwardAxis)
{
    Camera& atOrigin = MakeCamera();
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    EXPECT_TRUE(CompareApproximately(atOrigin.GetWorldToCameraMatrix(), flip));
    ExpectNearVector(atOrigin.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(0.0f, 0.0f, 5.0f)),
        Vector3f(0.0f, 0.0f, -5.0f), 1e-6f, "ahead of a camera at the origin");

    // Moved and turned a quarter about y: its +x world axis is ahead, position and scale matter
    // only through position and rotation.
    Camera& turned = MakeCamera(Vector3f(1.0f, 2.0f, 3.0f), CameraMatricesTurn(Vector3f(0.0f, 1.0f, 0.0f), 90.0f));
    ExpectNearVector(turned.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(6.0f, 2.0f, 3.0f)),
        Vector3f(0.0f, 0.0f, -5.0f), 1e-5f, "ahead of a turned camera");
    ExpectNearVector(turned.GetCameraToWorldMatrix().GetPosition(), Vector3f(1.0f, 2.0f, 3.0f), 1e-5f, "camera to world");

    // An explicit view stays until it is reset.
    turned.SetWorldToCameraMatrix(CameraMatricesTranslation(0.0f, 0.0f, -1.0f));
    EXPECT_FALSE(turned.IsWorldToCameraMatrixImplicit());
    EXPECT_FLOAT_EQ(turned.GetWorldToCameraMatrix().Get(2, 3), -1.0f);
    turned.ResetWorldToCameraMatrix();
    ExpectNearVector(turned.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(6.0f, 2.0f, 3.0f)),
        Vector3f(0.0f, 0.0f, -5.0f), 1e-5f, "after the reset");
}

TEST_F(CameraMathTest, TheImplicitProjectionFollowsTheSettingsWhenTheyChange)
{
    Camera& camera = MakeCamera();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    camera.SetAspect(2.0f);
    // The orthographic volume spans x -10..10, y -5..5 between the clip planes 0.3 and 1000.
    const Matrix4x4f& ortho = camera.GetProjectionMatrix();
    ExpectNearVector(ortho.MultiplyPoint3(Vector3f(10.0f, 5.0f, -0.3f)), Vector3f(1.0f, 1.0f, -1.0f), 1e-5f, "near corner");
    ExpectNearVector(ortho.MultiplyPoint3(Vector3f(-10.0f, -5.0f, -1000.0f)), Vector3f(-1.0f, -1.0f, 1.0f), 1e-5f, "far corner");

    // Back to perspective: a changed field of view shows in the next projection.
    camera.SetOrthographic(false);
    camera.SetAspect(1.0f);
    camera.SetFieldOfView(90.0f);
    EXPECT_NEAR(camera.GetProjectionMatrix().Get(1, 1), 1.0f, 1e-5f);
    camera.SetFieldOfView(60.0f);
    EXPECT_NEAR(camera.GetProjectionMatrix().Get(1, 1), 1.0f / std::tan(30.0f * 3.14159265f / 180.0f), 1e-4f);
    // A script's reset of the field of view shows in both implicit projections just the same.
    camera.SetFieldOfView(90.0f);
    Matrix4x4f skybox;
    camera.GetSkyboxProjectionMatrix(skybox, 0.3f);
    EXPECT_NEAR(camera.GetProjectionMatrix().Get(1, 1), 1.0f, 1e-5f);
    camera.ResetFieldOfView();
    EXPECT_NEAR(camera.GetProjectionMatrix().Get(1, 1), 1.0f / std::tan(30.0f * 3.14159265f / 180.0f), 1e-4f);
    camera.GetSkyboxProjectionMatrix(skybox, 0.3f);
    EXPECT_NEAR(skybox.Get(1, 1), 1.0f / std::tan(30.0f * 3.14159265f / 180.0f), 1e-4f);

    // World-to-clip is projection x view, and the implicit culling matrix follows it.
    Camera& moved = MakeCamera(Vector3f(0.0f, 0.0f, -2.0f));
    const Matrix4x4f expected = moved.GetProjectionMatrix() * moved.GetWorldToCameraMatrix();
    EXPECT_TRUE(CompareApproximately(moved.GetWorldToClipMatrix(), expected));
    EXPECT_TRUE(CompareApproximately(moved.GetCullingMatrix(), expected));
    moved.SetCullingMatrix(Matrix4x4f::identity);
    EXPECT_TRUE(moved.GetCullingMatrix().IsIdentity());
    moved.ResetCullingMatrix();
    EXPECT_TRUE(CompareApproximately(moved.GetCullingMatrix(), expected));
}

TEST_F(CameraMathTest, AnExplicitProjectionStaysAndOnlyAPlainOneBecomesTheSkyboxProjection)
{
    Camera& camera = MakeCamera();
    Matrix4x4f implicitSkybox;
    camera.GetSkyboxProjectionMatrix(implicitSkybox, camera.GetNear());

    // An oblique projection (x term in the depth row) leaves the skybox projection alone.
    Matrix4x4f oblique;
    oblique.SetPerspective(70.0f, 1.5f, 0.5f, 50.0f);
    oblique.Get(2, 0) = 0.25f;
    camera.SetProjectionMatrix(oblique);
    EXPECT_FALSE(camera.IsProjectionMatrixImplicit());
    EXPECT_TRUE(camera.IsSkyboxProjectionMatrixImplicit());
    Matrix4x4f skybox;
    camera.GetSkyboxProjectionMatrix(skybox, camera.GetNear());
    EXPECT_TRUE(CompareApproximately(skybox, implicitSkybox));
    EXPECT_EQ(camera.GetProjectionMatrix().Get(2, 0), 0.25f);

    // A plain one is the skybox's too; its depth range moves to the requested near plane.
    Matrix4x4f plain;
    plain.SetPerspective(70.0f, 1.5f, camera.GetNear(), camera.GetFar());
    camera.SetProjectionMatrix(plain);
    EXPECT_FALSE(camera.IsSkyboxProjectionMatrixImplicit());
    camera.GetSkyboxProjectionMatrix(skybox, camera.GetNear());
    EXPECT_TRUE(CompareApproximately(skybox, plain, 1e-4f));

    // Resetting the field of view keeps the explicit projection in use.
    camera.SetFieldOfView(20.0f);
    camera.ResetFieldOfView();
    EXPECT_EQ(camera.GetFov(), 60.0f);
    EXPECT_TRUE(CompareApproximately(camera.GetProjectionMatrix(), plain));
    camera.ResetProjectionMatrix();
    EXPECT_TRUE(camera.IsProjectionMatrixImplicit());
    EXPECT_TRUE(camera.IsSkyboxProjectionMatrixImplicit());
    EXPECT_NEAR(camera.GetProjectionMatrix().Get(1, 1), 1.0f / std::tan(30.0f * 3.14159265f / 180.0f), 1e-4f);
}

TEST_F(CameraMathTest, ProjectionNearAndFarComeFromAPlainExplicitMatrixElseTheClipPlanes)
{
    struct Case
    {
        const char* name;
        bool explicitMatrix;
        bool offCentre;
        float expectedNear;
        float expectedFar;
    };
    const Case cases[] = {
        {"implicit", false, false, 0.3f, 1000.0f},
        {"explicit perspective", true, false, 0.5f, 50.0f},
        {"explicit off-centre", true, true, 0.3f, 1000.0f},
    };
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera();
        if (c.explicitMatrix)
        {
            Matrix4x4f m;
            if (c.offCentre)
                m.SetFrustum(-0.1f, 0.3f, -0.2f, 0.2f, 0.5f, 50.0f);
            else
                m.SetPerspective(45.0f, 1.25f, 0.5f, 50.0f);
            camera.SetProjectionMatrix(m);
        }
        EXPECT_NEAR(camera.GetProjectionNear(), c.expectedNear, 1e-5f) << c.name;
        EXPECT_NEAR(camera.GetProjectionFar(), c.expectedFar, 1e-2f) << c.name;
    }

    // An explicit orthographic matrix encodes its planes the same way.
    Camera& ortho = MakeCamera();
    Matrix4x4f m;
    m.SetOrtho(-4.0f, 4.0f, -3.0f, 3.0f, 2.0f, 20.0f);
    ortho.SetProjectionMatrix(m);
    EXPECT_NEAR(ortho.GetProjectionNear(), 2.0f, 1e-5f);
    EXPECT_NEAR(ortho.GetProjectionFar(), 20.0f, 1e-4f);
}

TEST_F(CameraMathTest, FrustumCornersLieAtTheRequestedDistanceInViewportOrder)
{
    Camera& camera = MakeCamera();
    camera.SetAspect(2.0f);
    Vector3f corners[4];
    camera.CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 2, 10.0f, corners);
    const float halfHeight = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    const Vector3f expected[4] = {
        Vector3f(-2.0f * halfHeight, -halfHeight, 10.0f),
        Vector3f(-2.0f * halfHeight, halfHeight, 10.0f),
        Vector3f(2.0f * halfHeight, halfHeight, 10.0f),
        Vector3f(2.0f * halfHeight, -halfHeight, 10.0f),
    };
    for (int32_t k = 0; k < 4; ++k)
        ExpectNearVector(corners[k], expected[k], 1e-3f, "full rect corner");

    // A sub-rect: its centre corner of the right half lies on the axis.
    camera.CalculateFrustumCorners(Rectf(0.5f, 0.5f, 0.5f, 0.5f), 2, 4.0f, corners);
    ExpectNearVector(corners[0], Vector3f(0.0f, 0.0f, 4.0f), 1e-4f, "sub-rect corner");

    // A viewport point on the near plane at the top right corner, in view space (z as given).
    const float nearHalfHeight = 0.3f * std::tan(30.0f * 3.14159265f / 180.0f);
    ExpectNearVector(camera.ViewportToCameraPoint(Vector3f(1.0f, 1.0f, 0.3f)),
        Vector3f(2.0f * nearHalfHeight, nearHalfHeight, 0.3f), 1e-4f, "viewport to camera");
}

TEST_F(CameraMathTest, SavedMatrixStateComesBackAndBuildsThePositionFromTheView)
{
    Camera& camera = MakeCamera(Vector3f(3.0f, -1.0f, 2.0f));
    CameraMatricesState saved;
    camera.SaveMatricesState(saved);
    camera.SetWorldToCameraMatrix(Matrix4x4f::identity);
    camera.SetProjectionMatrix(Matrix4x4f::identity);
    camera.RestoreMatricesState(saved);
    EXPECT_TRUE(camera.IsWorldToCameraMatrixImplicit());
    EXPECT_TRUE(camera.IsProjectionMatrixImplicit());
    CameraMatrices built;
    BuildCameraMatrices(built, camera);
    ExpectNearVector(built.worldPosition, Vector3f(3.0f, -1.0f, 2.0f), 1e-5f, "built position");
    EXPECT_TRUE(CompareApproximately(built.projectionMatrix, camera.GetProjectionMatrix()));
}

TEST_F(CameraMathTest, WithoutAnXRDeviceTheStereoMatricesAreTheStoredOnes)
{
    Camera& camera = MakeCamera();
    EXPECT_FALSE(camera.GetStereoEnabled());
    EXPECT_TRUE(camera.GetStereoViewMatrix(0).IsIdentity());
    EXPECT_FALSE(camera.GetAreVRStereoViewMatricesWithinSingleCullTolerance());
    EXPECT_FALSE(camera.GetUseSingleStereoCull());
    EXPECT_FALSE(camera.IsSinglePassStereo());
    EXPECT_FLOAT_EQ(camera.GetStereoSeparation(), 0.022f);
    // Stereoscopic window output alone makes a camera without a target stereo.
    m_Screen.stereoscopic = true;
    EXPECT_TRUE(camera.GetStereoEnabled());
}

TEST_F(CameraMathTest, AnXRDeviceSuppliesEyeMatricesUntilTheyAreSetExplicitly)
{
    FakeVRDevice device;
    device.eyeViews[0] = CameraMatricesTranslation(0.032f, 0.0f, 0.0f);
    device.eyeViews[1] = CameraMatricesTranslation(-0.032f, 0.0f, 0.0f);
    device.eyeProjections[0].SetPerspective(100.0f, 0.9f, 0.1f, 100.0f);
    device.eyeProjections[1].SetPerspective(100.0f, 0.9f, 0.1f, 100.0f);
    device.Install();
    Camera& camera = MakeCamera();
    ASSERT_TRUE(camera.GetStereoEnabled());
    EXPECT_TRUE(CompareApproximately(camera.GetStereoViewMatrix(0), device.eyeViews[0]));
    EXPECT_TRUE(CompareApproximately(camera.GetStereoViewMatrix(1), device.eyeViews[1]));
    EXPECT_TRUE(CompareApproximately(camera.GetStereoProjectionMatrix(1), device.eyeProjections[1]));
    EXPECT_TRUE(CompareApproximately(camera.GetStereoWorldToClipMatrix(0), device.eyeProjections[0] * device.eyeViews[0]));

    // Explicit eye matrices win over the device's.
    camera.SetStereoViewMatrix(1, CameraMatricesTranslation(0.0f, 5.0f, 0.0f));
    camera.SetStereoProjectionMatrix(0, Matrix4x4f::identity);
    EXPECT_FLOAT_EQ(camera.GetStereoViewMatrix(1).Get(1, 3), 5.0f);
    EXPECT_TRUE(camera.GetStereoProjectionMatrix(0).IsIdentity());
    camera.ResetStereoViewMatrices();
    camera.ResetStereoProjectionMatrices();
    EXPECT_TRUE(CompareApproximately(camera.GetStereoViewMatrix(1), device.eyeViews[1]));
    EXPECT_TRUE(CompareApproximately(camera.GetStereoProjectionMatrix(0), device.eyeProjections[0]));

    // A camera with no target eyes renders mono.
    camera.SetStereoTargetEye(0);
    EXPECT_FALSE(camera.GetStereoEnabled());
    device.active = false;
    camera.SetStereoTargetEye(3);
    EXPECT_FALSE(camera.GetStereoEnabled());
}

TEST_F(CameraMathTest, SeparationSingleCullAndSinglePassFollowTheDevice)
{
    FakeVRDevice device;
    device.Install();
    Camera& camera = MakeCamera();
    device.hasSeparation = true;
    device.separation = 0.064f;
    EXPECT_FLOAT_EQ(camera.GetStereoSeparation(), 0.064f);

    // Eyes half the separation either side of the combined eye pass; a wider gap or a turned eye
    // does not.
    struct Case
    {
        const char* name;
        float leftOffset;
        float rightOffset;
        float turn;
        bool within;
    };
    const Case cases[] = {
        {"eyes at half the separation", 0.032f, -0.032f, 0.0f, true},
        {"one eye too far out", 0.05f, -0.032f, 0.0f, false},
        {"a turned eye", 0.032f, -0.032f, 5.0f, false},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f left = CameraMatricesTranslation(c.leftOffset, 0.0f, 0.0f);
        Matrix4x4f right = CameraMatricesTranslation(c.rightOffset, 0.0f, 0.0f);
        if (c.turn != 0.0f)
        {
            Matrix4x4f turn;
            turn.SetTR(Vector3f(0.0f, 0.0f, 0.0f), CameraMatricesTurn(Vector3f(0.0f, 1.0f, 0.0f), c.turn));
            right = right * turn;
        }
        device.eyeViews[0] = left;
        device.eyeViews[1] = right;
        camera.GetStereoViewMatrix(0);
        camera.GetStereoViewMatrix(1);
        EXPECT_EQ(camera.GetAreVRStereoViewMatricesWithinSingleCullTolerance(), c.within) << c.name;
    }

    // One cull for both eyes: both eyes targeted, or a single-pass mode on the device.
    struct PassCase
    {
        int32_t targetEye;
        int32_t mode;
        bool singleCull;
        bool singlePass;
    };
    const PassCase passes[] = {{3, 0, true, false}, {1, 0, false, false}, {1, 1, true, true}, {2, 2, true, true}, {3, 3, true, true}};
    for (const PassCase& p : passes)
    {
        camera.SetStereoTargetEye(p.targetEye);
        device.singlePassStereoMode = p.mode;
        EXPECT_EQ(camera.GetUseSingleStereoCull(), p.singleCull) << "eye " << p.targetEye << " mode " << p.mode;
        EXPECT_EQ(camera.IsSinglePassStereo(), p.singlePass) << "eye " << p.targetEye << " mode " << p.mode;
    }
    // Explicit eye views or projections need a cull of their own.
    camera.SetStereoTargetEye(3);
    camera.SetStereoViewMatrix(0, Matrix4x4f::identity);
    EXPECT_FALSE(camera.GetUseSingleStereoCull());
    EXPECT_FLOAT_EQ(camera.GetStereoSeparation(), 0.022f);
    camera.ResetStereoViewMatrices();
    camera.SetStereoProjectionMatrix(0, Matrix4x4f::identity);
    EXPECT_FALSE(camera.GetUseSingleStereoCull());
}

TEST_F(CameraMathTest, AnXRDeviceOverridesTheFieldOfViewOfItsCamerasAndGivesItBack)
{
    FakeVRDevice device;
    device.fieldOfView = 95.0f;
    device.Install();
    Camera& camera = MakeCamera();
    // A game camera is taken over while the world plays (always, in a player).
    SetWorldPlaying(false);
    EXPECT_EQ(camera.GetFov(), 60.0f);
    SetWorldPlaying(true);
    EXPECT_EQ(camera.GetFov(), 95.0f);
    {
        LogCapture log;
        camera.SetFieldOfView(30.0f);
        EXPECT_EQ(log.CountContaining("Cannot set field of view on this camera while VR is enabled."), 1u);
    }
    EXPECT_EQ(camera.GetFov(), 95.0f);
    EXPECT_NEAR(camera.GetProjectionMatrix().Get(1, 1), 1.0f / std::tan(47.5f * 3.14159265f / 180.0f), 1e-4f);

    // Still under the device: restoring is refused and forgets the kept value.
    {
        LogCapture log;
        camera.RestoreFieldOfViewAfterXR();
        EXPECT_EQ(log.CountContaining("Cannot set field of view on this camera while VR is enabled."), 1u);
    }
    EXPECT_EQ(camera.GetFov(), 95.0f);

    // A new device value is taken and the camera's is kept; once the device stops rendering, the
    // kept value comes back and the camera's own setter works again.
    device.fieldOfView = 80.0f;
    EXPECT_EQ(camera.GetFov(), 80.0f);
    device.rendering = false;
    camera.RestoreFieldOfViewAfterXR();
    EXPECT_EQ(camera.GetFov(), 95.0f);
    camera.SetFieldOfView(30.0f);
    EXPECT_EQ(camera.GetFov(), 30.0f);

    // An XR preview camera is taken over outside play too.
    device.rendering = true;
    SetWorldPlaying(false);
    camera.SetCameraType(8);
    EXPECT_EQ(camera.GetFov(), 80.0f);
    SetWorldPlaying(true);
}

TEST_F(CameraMathTest, TheProjectionFollowsANewFieldOfViewOfTheXRDevice)
{
    FakeVRDevice device;
    device.fieldOfView = 95.0f;
    device.Install();
    SetWorldPlaying(true);
    Camera& camera = MakeCamera();
    const auto cotangentOfHalf = [](float degrees) { return 1.0f / std::tan(degrees * 0.5f * 3.14159265f / 180.0f); };
    EXPECT_NEAR(camera.GetProjectionMatrix().Get(1, 1), cotangentOfHalf(95.0f), 1e-4f);

    // The device changes its field of view between frames; the projection and the skybox's take it.
    device.fieldOfView = 80.0f;
    EXPECT_NEAR(camera.GetProjectionMatrix().Get(1, 1), cotangentOfHalf(80.0f), 1e-4f);
    Matrix4x4f skybox;
    camera.GetSkyboxProjectionMatrix(skybox, camera.GetNear());
    EXPECT_NEAR(skybox.Get(1, 1), cotangentOfHalf(80.0f), 1e-4f);
    EXPECT_EQ(camera.GetFov(), 80.0f);
}
