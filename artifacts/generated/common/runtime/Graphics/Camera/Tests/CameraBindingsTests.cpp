// The camera's property, matrix and conversion bindings on live cameras, on the fake managed
// runtime: the registered names, the transparency sort axis and its follow flag, the HDR pair,
// the oblique projection, cull distances and frustum corners within their arrays, the stereo
// pairs, the culling matrix flag, the fixed answers, and what a missing camera or a bad array
// raises (the arrays checked before the camera).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"

namespace
{
// Every name of the class in registration order, the rendering, camera-list, command-buffer and
// picking calls among them.
const char* const kCameraClassCallOrder[] = {"get_fieldOfView", "set_fieldOfView", "get_nearClipPlane",
    "set_nearClipPlane", "get_farClipPlane", "set_farClipPlane", "get_renderingPath", "set_renderingPath",
    "get_actualRenderingPath", "get_allowHDR", "set_allowHDR", "get_hdr", "set_hdr", "get_forceIntoRenderTexture",
    "set_forceIntoRenderTexture", "get_allowMSAA", "set_allowMSAA", "GetCameraBufferWarnings", "get_orthographicSize",
    "set_orthographicSize", "get_orthographic", "set_orthographic", "get_opaqueSortMode", "set_opaqueSortMode",
    "get_transparencySortMode", "set_transparencySortMode", "INTERNAL_get_transparencySortAxis",
    "INTERNAL_set_transparencySortAxis", "get_depth", "set_depth", "get_aspect", "set_aspect", "get_cullingMask",
    "set_cullingMask", "get_PreviewCullingLayer", "INTERNAL_get_scene", "INTERNAL_set_scene", "get_eventMask",
    "set_eventMask", "INTERNAL_get_backgroundColor", "INTERNAL_set_backgroundColor", "INTERNAL_get_rect",
    "INTERNAL_set_rect", "INTERNAL_get_pixelRect", "INTERNAL_set_pixelRect", "get_targetTexture", "set_targetTexture",
    "get_activeTexture", "SetTargetBuffersImpl", "SetTargetBuffersMRTImpl", "get_pixelWidth", "get_pixelHeight",
    "INTERNAL_get_cameraToWorldMatrix", "INTERNAL_get_worldToCameraMatrix", "INTERNAL_set_worldToCameraMatrix",
    "INTERNAL_CALL_ResetWorldToCameraMatrix", "INTERNAL_get_projectionMatrix", "INTERNAL_set_projectionMatrix",
    "INTERNAL_get_nonJitteredProjectionMatrix", "INTERNAL_set_nonJitteredProjectionMatrix",
    "get_useJitteredProjectionMatrixForTransparentRendering", "set_useJitteredProjectionMatrixForTransparentRendering",
    "INTERNAL_get_previousViewProjectionMatrix", "INTERNAL_CALL_ResetProjectionMatrix", "INTERNAL_CALL_ResetAspect",
    "INTERNAL_CALL_ResetFieldOfView", "INTERNAL_get_velocity", "get_clearFlags", "set_clearFlags", "get_stereoEnabled",
    "get_stereoSeparation", "set_stereoSeparation", "get_stereoConvergence", "set_stereoConvergence", "get_cameraType",
    "set_cameraType", "get_stereoMirrorMode", "set_stereoMirrorMode", "GetStereoViewMatrices",
    "INTERNAL_CALL_GetStereoViewMatrix", "get_stereoTargetEye", "set_stereoTargetEye",
    "get_areVRStereoViewMatricesWithinSingleCullTolerance", "INTERNAL_CALL_SetStereoViewMatrices",
    "INTERNAL_CALL_SetStereoViewMatrix", "ResetStereoViewMatrices", "GetStereoProjectionMatrices",
    "INTERNAL_CALL_GetStereoProjectionMatrix", "INTERNAL_CALL_SetStereoProjectionMatrix",
    "INTERNAL_CALL_SetStereoProjectionMatrices", "get_stereoActiveEye", "INTERNAL_CALL_CalculateFrustumCornersInternal",
    "ResetStereoProjectionMatrices", "ResetTransparencySortSettings", "get_targetDisplay", "set_targetDisplay",
    "INTERNAL_CALL_WorldToScreenPoint", "INTERNAL_CALL_WorldToViewportPoint", "INTERNAL_CALL_ViewportToWorldPoint",
    "INTERNAL_CALL_ScreenToWorldPoint", "INTERNAL_CALL_ScreenToViewportPoint", "INTERNAL_CALL_ViewportToScreenPoint",
    "INTERNAL_CALL_ViewportPointToRay", "INTERNAL_CALL_ScreenPointToRay", "get_main", "get_current", "get_allCameras",
    "get_allCamerasCount", "GetAllCameras", "Render", "RenderWithShader", "SetReplacementShader",
    "INTERNAL_CALL_ResetReplacementShader", "get_useOcclusionCulling", "set_useOcclusionCulling",
    "INTERNAL_get_cullingMatrix", "INTERNAL_set_cullingMatrix", "INTERNAL_CALL_ResetCullingMatrix", "RenderDontRestore",
    "SetupCurrent", "Internal_RenderToCubemapRT", "Internal_RenderToCubemapTexture", "get_layerCullDistances",
    "set_layerCullDistances", "get_layerCullSpherical", "set_layerCullSpherical", "CopyFrom", "get_depthTextureMode",
    "set_depthTextureMode", "get_clearStencilAfterLightingPass", "set_clearStencilAfterLightingPass", "IsFiltered",
    "AddCommandBuffer", "RemoveCommandBuffer", "RemoveCommandBuffers", "RemoveAllCommandBuffers", "GetCommandBuffers",
    "get_commandBufferCount", "INTERNAL_CALL_RaycastTry", "INTERNAL_CALL_RaycastTry2D",
    "INTERNAL_CALL_CalculateObliqueMatrix"};

// Lives outside any test because the registration sink is a plain function that cannot carry
// state. It keeps its contents between uses, so it must be cleared before each capture.
std::vector<std::string> s_CameraRegisteredNames;

// Called once for each registered binding while the capture is in place. The name is copied into a
// string, so the list does not depend on how long the registrar's text lives.
void CameraCaptureRegistration(const char* fullName, const void* function)
{
    EXPECT_NE(function, nullptr) << fullName;
    s_CameraRegisteredNames.emplace_back(fullName);
}

// Finds a binding by its full name, so tests call the same function that the registrar hands out.
// Registration passes functions as untyped pointers, so the Function type written at the call has
// to match the binding's real signature exactly.
template<class Function>
Function* CameraBinding(const char* method)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterCameraBindings, std::string("QueltEngine.Camera::") + method);
    // A fatal assertion cannot be used in a function that returns a value, so an unknown name is
    // recorded as a failure here and null is returned.
    EXPECT_NE(function, nullptr) << method;
    return function;
}

// Multiplies the matrix by a column vector, which is why a translation sits in column 3. It is
// written out by hand so that the oblique test does not lean on the engine's own multiplication.
// The result is not divided by w; the caller does that.
Vector4f CameraCheckTransform(const Matrix4x4f& matrix, const Vector4f& v)
{
    float out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = matrix.Get(row, 0) * v.x + matrix.Get(row, 1) * v.y + matrix.Get(row, 2) * v.z + matrix.Get(row, 3) * v.w;
    return Vector4f(out[0], out[1], out[2], out[3]);
}

using CameraVectorSet = void(ScriptingObjectPtr, const Vector3f*);
using CameraVectorGet = void(ScriptingObjectPtr, Vector3f*);
using CameraMatrixGet = void(ScriptingObjectPtr, Matrix4x4f*);
using CameraMatrixSet = void(ScriptingObjectPtr, const Matrix4x4f*);
using CameraBoolGet = bool(ScriptingObjectPtr);
using CameraBoolSet = void(ScriptingObjectPtr, uint8_t);
} // namespace

TEST(CameraBindings, RegistersEveryCallInClassOrderEachOnce)
{
    std::vector<std::string> expected;
    for (const char* method : kCameraClassCallOrder)
        expected.push_back(std::string("QueltEngine.Camera::") + method);

    // The list outlives a single run, so names left from an earlier capture would make the
    // comparison fail.
    s_CameraRegisteredNames.clear();
    {
        // The inner braces limit the sink's lifetime to this one registration, so the capture is
        // over before the names are compared and before the registrar is used again below.
        InternalCallSinkScope capture(&CameraCaptureRegistration);
        RegisterCameraBindings();
    }
    // Compares the whole sequence, so a missing, extra, repeated or reordered name fails. A
    // binding added to the class also has to be added to the expected table, at its place.
    EXPECT_EQ(s_CameraRegisteredNames, expected);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterCameraBindings, expected));
}

// Adds a fake managed runtime to the camera fixture, with helpers that turn native cameras into
// wrappers and make script arrays of the two element types these tests need.
class CameraBindingsTest : public CameraTest
{
protected:
    ScriptingObjectPtr WrapperOf(Camera* camera) { return m_Runtime.WrapperOf(*camera); }
    // The third argument is the size of one element in bytes: 4 for a float here and 12 for the
    // three floats of a vector below. The tests pass the same sizes again when they ask for
    // element addresses.
    ScriptingArrayPtr Floats(int32_t length) { return m_Runtime.NewArray(m_Runtime.Class("System", "Single"), 4, length); }
    ScriptingArrayPtr Vectors(int32_t length) { return m_Runtime.NewArray(m_Runtime.EngineClass("Vector3"), 12, length); }

    // Each test gets a fresh runtime. As a member of the derived class it is destroyed before the
    // CameraTest part of the fixture.
    FakeScriptingRuntime m_Runtime;
};

TEST_F(CameraBindingsTest, TheSortAxisIsStoredNormalisedAndStopsFollowingTheGraphicsSettingsUntilReset)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    auto setAxis = CameraBinding<CameraVectorSet>("INTERNAL_set_transparencySortAxis");
    auto getAxis = CameraBinding<CameraVectorGet>("INTERNAL_get_transparencySortAxis");
    auto reset = CameraBinding<void(ScriptingObjectPtr)>("ResetTransparencySortSettings");
    auto setMode = CameraBinding<void(ScriptingObjectPtr, int32_t)>("set_transparencySortMode");
    auto getMode = CameraBinding<int32_t(ScriptingObjectPtr)>("get_transparencySortMode");

    // Pairs an axis as the script gives it with the one expected back. For example (3, 0, -4) has
    // length 5 and so becomes (0.6, 0, -0.8), while an axis without usable length becomes (0, 0,
    // 1).
    struct AxisCase
    {
        Vector3f given;
        Vector3f stored;
    };
    const AxisCase cases[] = {
        {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)},
        {Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)},
        {Vector3f(3.0f, 0.0f, -4.0f), Vector3f(0.6f, 0.0f, -0.8f)},
        // At most 1e-5 long counts as no axis.
        {Vector3f(1e-5f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)},
        {Vector3f(2e-5f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)},
    };
    for (const AxisCase& axisCase : cases)
    {
        // Resetting at the start of each case turns the follow flag back on, and the assertion
        // confirms it. Without this the final check could pass on a flag cleared by the case
        // before.
        reset(self);
        ASSERT_TRUE(camera->GetImplicitTransparencySortSettings());
        setAxis(self, &axisCase.given);
        Vector3f stored;
        getAxis(self, &stored);
        // Normalising rounds, so the components are compared within a tolerance. The failure text
        // shows the given x to tell the cases apart.
        EXPECT_NEAR(stored.x, axisCase.stored.x, 1e-6f) << axisCase.given.x;
        EXPECT_NEAR(stored.y, axisCase.stored.y, 1e-6f) << axisCase.given.x;
        EXPECT_NEAR(stored.z, axisCase.stored.z, 1e-6f) << axisCase.given.x;
        EXPECT_FALSE(camera->GetImplicitTransparencySortSettings());
    }

    // Reset follows the settings again but keeps the stored values; a mode stops following too.
    reset(self);
    EXPECT_TRUE(camera->GetImplicitTransparencySortSettings());
    Vector3f kept;
    getAxis(self, &kept);
    // The 1 comes from the last row of the table, where (2e-5, 0, 0) was normalised to (1, 0, 0).
    // Rows added after it would change the value to expect here.
    EXPECT_EQ(kept.x, 1.0f);
    // The reset above left the flag on, so the check after this call shows that setting the mode
    // clears it on its own, without an axis being set.
    setMode(self, 3);
    EXPECT_EQ(getMode(self), 3);
    EXPECT_FALSE(camera->GetImplicitTransparencySortSettings());
}

TEST_F(CameraBindingsTest, HdrAndAllowHdrAreOneSettingAndAnyNonZeroByteIsTrue)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    auto getHdr = CameraBinding<CameraBoolGet>("get_hdr");
    auto setHdr = CameraBinding<CameraBoolSet>("set_hdr");
    auto getAllow = CameraBinding<CameraBoolGet>("get_allowHDR");
    auto setAllow = CameraBinding<CameraBoolSet>("set_allowHDR");

    // Each property is written under one name and read under the other, which passes only if both
    // names reach the same setting.
    setHdr(self, 0);
    EXPECT_FALSE(getAllow(self));
    // Uses 2 and not 1 to show that the byte is tested for being non-zero, not compared with 1.
    setAllow(self, 2);
    EXPECT_TRUE(getHdr(self));
    EXPECT_TRUE(camera->GetHDR());
}

TEST_F(CameraBindingsTest, TheObliqueMatrixPutsTheClipPlaneOnTheNearPlaneAndLeavesTheCamera)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    auto oblique = CameraBinding<void(ScriptingObjectPtr, const Vector4f*, Matrix4x4f*)>(
        "INTERNAL_CALL_CalculateObliqueMatrix");
    // Taken as a copy before any call, so later comparisons are against the original values and
    // not against a reference that would follow a change in the camera.
    const Matrix4x4f projection = camera->GetProjectionMatrix();

    struct PlaneCase
    {
        const char* what;
        // The plane holds the points where x*px + y*py + z*pz + w is 0. The first case gives -pz -
        // 2 = 0, so its points lie at z = -2.
        Vector4f plane;
        // Two different points, so a matrix that is right at only one spot does not pass. For the
        // tilted plane, (1, 0.5, -3) gives 0.6 + 2.4 - 3 = 0, and (0, 0, -3.75) gives 3 - 3 = 0.
        Vector3f pointsOnPlane[2];
    };
    // Camera space looks down -z; each plane faces the camera.
    const PlaneCase cases[] = {
        {"x and y zero (both signs 0)", Vector4f(0.0f, 0.0f, -1.0f, -2.0f),
            {Vector3f(0.5f, -0.25f, -2.0f), Vector3f(-1.0f, 1.0f, -2.0f)}},
        {"tilted", Vector4f(0.6f, -0.0f, -0.8f, -3.0f), {Vector3f(0.0f, 0.0f, -3.75f), Vector3f(1.0f, 0.5f, -3.0f)}},
    };
    for (const PlaneCase& planeCase : cases)
    {
        Matrix4x4f result;
        oblique(self, &planeCase.plane, &result);
        // Only row 2, which produces clip z, may differ from the camera's projection. The rows for
        // x, y and w must match exactly, so points keep their place on screen and only their depth
        // changes.
        for (int row : {0, 1, 3})
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(result.Get(row, column), projection.Get(row, column)) << planeCase.what << " " << row;
        for (const Vector3f& point : planeCase.pointsOnPlane)
        {
            // The points get w = 1 so that the translation column applies. After the division by
            // w, a depth of -1 is the near plane in this clip space.
            const Vector4f clip = CameraCheckTransform(result, Vector4f(point.x, point.y, point.z, 1.0f));
            EXPECT_NEAR(clip.z / clip.w, -1.0f, 1e-4f) << planeCase.what;
        }
        // The camera's projection is read again after the call: the oblique matrix must come back
        // only through the output argument and must not be stored in the camera.
        const Matrix4x4f& after = camera->GetProjectionMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(after[i], projection[i]) << planeCase.what;
    }
}

TEST_F(CameraBindingsTest, CullDistancesAndFrustumCornersAreCopiedInPlaceWithinTheirArrays)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    auto setDistances = CameraBinding<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_layerCullDistances");
    auto getDistances = CameraBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("get_layerCullDistances");
    auto calculateCorners = CameraBinding<void(ScriptingObjectPtr, const Rectf*, float, int32_t, ScriptingArrayPtr)>(
        "INTERNAL_CALL_CalculateFrustumCornersInternal");

    ScriptingArrayPtr distances = Floats(Camera::kLayerCount);
    float* given = static_cast<float*>(GetScriptingArrayElementPtr(distances, 0, 4));
    // Every layer gets its own value, from 10 for layer 0 to 41 for layer 31. Checking both ends
    // would reveal a shifted or shortened copy.
    for (int32_t layer = 0; layer < Camera::kLayerCount; ++layer)
        given[layer] = 10.0f + layer;
    setDistances(self, distances);
    EXPECT_EQ(camera->GetLayerCullDistances()[0], 10.0f);
    EXPECT_EQ(camera->GetLayerCullDistances()[31], 41.0f);
    ScriptingArrayPtr read = getDistances(self);
    // Fatal, because element 31 of the returned array is read below.
    ASSERT_EQ(GetScriptingArrayLength(read), Camera::kLayerCount);
    // The getter must make a new array and not return the one given to the setter, so the script's
    // array and the camera's values stay independent.
    EXPECT_NE(read, distances);
    EXPECT_EQ(static_cast<float*>(GetScriptingArrayElementPtr(read, 0, 4))[31], 41.0f);

    // Exactly four corners are written however long the array is; four is enough.
    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    // The reference corners come straight from the camera. Mind the argument order: the native
    // method takes the eye before the distance (2, then 5), while the binding takes the distance
    // before the eye.
    Vector3f expected[4];
    camera->CalculateFrustumCorners(whole, 2, 5.0f, expected);
    // Four is the shortest accepted array; six leaves two spare elements to show where writing
    // stops.
    for (int32_t length : {4, 6})
    {
        ScriptingArrayPtr out = Vectors(length);
        Vector3f* corners = static_cast<Vector3f*>(GetScriptingArrayElementPtr(out, 0, 12));
        // Every element starts as 9, so one that the call leaves alone can be recognised
        // afterwards.
        for (int32_t i = 0; i < length; ++i)
            corners[i] = Vector3f(9.0f, 9.0f, 9.0f);
        calculateCorners(self, &whole, 5.0f, 2, out);
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(corners[i].x, expected[i].x) << i;
            EXPECT_EQ(corners[i].z, expected[i].z) << i;
        }
        // For length 4 this loop has nothing to do. For length 6, elements 4 and 5 must still hold
        // the 9 they were filled with.
        for (int32_t i = 4; i < length; ++i)
            EXPECT_EQ(corners[i].y, 9.0f) << i;
    }
}

TEST_F(CameraBindingsTest, StereoPairsSetBothEyesAndAMonoCameraReportsTheMonoEye)
{
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    auto setViews = CameraBinding<void(ScriptingObjectPtr, const Matrix4x4f*, const Matrix4x4f*)>(
        "INTERNAL_CALL_SetStereoViewMatrices");
    auto getView = CameraBinding<void(ScriptingObjectPtr, int32_t, Matrix4x4f*)>("INTERNAL_CALL_GetStereoViewMatrix");
    auto setProjections = CameraBinding<void(ScriptingObjectPtr, const Matrix4x4f*, const Matrix4x4f*)>(
        "INTERNAL_CALL_SetStereoProjectionMatrices");
    auto getProjection = CameraBinding<void(ScriptingObjectPtr, int32_t, Matrix4x4f*)>(
        "INTERNAL_CALL_GetStereoProjectionMatrix");
    auto activeEye = CameraBinding<int32_t(ScriptingObjectPtr)>("get_stereoActiveEye");

    Matrix4x4f left;
    // The two matrices are translations of -1 and 1 along x, so the element at row 0, column 3 is
    // enough to tell which one was read back.
    left.SetTranslate(Vector3f(-1.0f, 0.0f, 0.0f));
    Matrix4x4f right;
    right.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    setViews(self, &left, &right);
    // The projections are passed in swapped order on purpose. A call that mixed up the view and
    // projection storage would then return the wrong sign.
    setProjections(self, &right, &left);
    Matrix4x4f read;
    // Eye 0 is the first matrix of the pair and eye 1 the second, for the views and the
    // projections alike.
    getView(self, 0, &read);
    EXPECT_EQ(read.Get(0, 3), -1.0f);
    getView(self, 1, &read);
    EXPECT_EQ(read.Get(0, 3), 1.0f);
    getProjection(self, 0, &read);
    EXPECT_EQ(read.Get(0, 3), 1.0f);
    getProjection(self, 1, &read);
    EXPECT_EQ(read.Get(0, 3), -1.0f);

    auto viewArray = CameraBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("GetStereoViewMatrices");
    ScriptingArrayPtr views = viewArray(self);
    // Fatal, because both elements are read next. The array holds eye 0 and then eye 1, and the
    // element size of 64 is the sixteen floats of a matrix.
    ASSERT_EQ(GetScriptingArrayLength(views), 2);
    EXPECT_EQ(static_cast<Matrix4x4f*>(GetScriptingArrayElementPtr(views, 0, 64))->Get(0, 3), -1.0f);
    EXPECT_EQ(static_cast<Matrix4x4f*>(GetScriptingArrayElementPtr(views, 1, 64))->Get(0, 3), 1.0f);

    // The expected answer of 2 depends on the camera not being in stereo, so that is confirmed
    // first.
    ASSERT_FALSE(camera->GetStereoEnabled());
    EXPECT_EQ(activeEye(self), 2);
}

TEST_F(CameraBindingsTest, TheCullingMatrixFollowsTheCameraUntilSetAndAgainAfterReset)
{
    Camera* camera = MakeCameraObject();
    ScriptingObjectPtr self = WrapperOf(camera);
    auto getCulling = CameraBinding<CameraMatrixGet>("INTERNAL_get_cullingMatrix");
    auto setCulling = CameraBinding<CameraMatrixSet>("INTERNAL_set_cullingMatrix");
    auto resetCulling = CameraBinding<void(ScriptingObjectPtr)>("INTERNAL_CALL_ResetCullingMatrix");
    auto setFov = CameraBinding<void(ScriptingObjectPtr, float)>("set_fieldOfView");

    Matrix4x4f explicitMatrix;
    // Three different scale factors put a distinct value in each diagonal element; row 1, column 1
    // must then read 3.
    explicitMatrix.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    setCulling(self, &explicitMatrix);
    // A new field of view would alter a matrix derived from the camera. The explicit one has to
    // survive it, which the next read checks.
    setFov(self, 30.0f);
    Matrix4x4f read;
    getCulling(self, &read);
    EXPECT_EQ(read.Get(1, 1), 3.0f);

    // After the reset the getter must give the camera's own world-to-clip matrix again, now
    // including the field of view of 30 set in the meantime.
    resetCulling(self);
    getCulling(self, &read);
    const Matrix4x4f& worldToClip = camera->GetWorldToClipMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(read[i], worldToClip[i]) << i;
}

TEST_F(CameraBindingsTest, RaysStartFromTheScreenPointsXAndYAlone)
{
    Camera* camera = MakeCameraObject();
    ScriptingObjectPtr self = WrapperOf(camera);
    using RayCall = void(ScriptingObjectPtr, const Vector3f*, Ray*);
    // Both calls share one signature, so the same check runs on screen pixels and on viewport
    // fractions.
    for (const char* method : {"INTERNAL_CALL_ScreenPointToRay", "INTERNAL_CALL_ViewportPointToRay"})
    {
        auto toRay = CameraBinding<RayCall>(method);
        // The two points differ only in z, 0 against 50. Exact equality is fair because z must not
        // enter the calculation at all, which leaves both calls with the same arithmetic.
        const Vector3f near(0.25f, 0.5f, 0.0f);
        const Vector3f far(0.25f, 0.5f, 50.0f);
        Ray a;
        Ray b;
        toRay(self, &near, &a);
        toRay(self, &far, &b);
        EXPECT_EQ(a.m_Origin.x, b.m_Origin.x) << method;
        EXPECT_EQ(a.m_Origin.z, b.m_Origin.z) << method;
        EXPECT_EQ(a.m_Direction.y, b.m_Direction.y) << method;
    }
}

// The camera keeps its scene's handle: a scene the manager no longer lists answers as none.
TEST_F(CameraBindingsTest, TheSceneCrossesAsItsHandleAndAGoneSceneAsNone)
{
    // Remembers whether this test made the manager. One that already existed is left in place at
    // the end; one made here is destroyed.
    const bool madeManager = GetNativeSceneManager() == nullptr;
    if (madeManager)
        CreateNativeSceneManager();
    NativeSceneManager& manager = *GetNativeSceneManager();
    SceneRecord* kept = manager.CreateScene();
    SceneRecord* removed = manager.CreateScene();
    Camera* camera = MakeCamera();
    ScriptingObjectPtr self = WrapperOf(camera);
    auto getScene = CameraBinding<void(ScriptingObjectPtr, int32_t*)>("INTERNAL_get_scene");
    auto setScene = CameraBinding<void(ScriptingObjectPtr, const int32_t*)>("INTERNAL_set_scene");

    // Starts at -1 so that the 0 checked below must have been written by the binding.
    int32_t handle = -1;
    getScene(self, &handle);
    EXPECT_EQ(handle, 0) << "no scene";
    const int32_t keptHandle = kept->GetHandle();
    setScene(self, &keptHandle);
    EXPECT_EQ(camera->GetScene(), kept);
    getScene(self, &handle);
    EXPECT_EQ(handle, keptHandle);
    // Chosen far from the kept scene's handle so that it matches no scene. Setting it must clear
    // the scene set just before and not leave that one in place.
    const int32_t unknown = keptHandle + 1000;
    setScene(self, &unknown);
    EXPECT_EQ(camera->GetScene(), nullptr) << "a handle of no scene";

    const int32_t removedHandle = removed->GetHandle();
    setScene(self, &removedHandle);
    // Confirms that the camera really holds this scene before it is removed; otherwise the 0 read
    // afterwards would prove nothing.
    ASSERT_EQ(camera->GetScene(), removed);
    // The scenes' managers (made when a filled manager table names their classes) go with them.
    removed->DestroyLevelManagers();
    ASSERT_TRUE(manager.RemoveScene(removed));
    getScene(self, &handle);
    EXPECT_EQ(handle, 0) << "a scene the manager no longer lists";
    // The native getter must agree with the binding: the camera's stored handle no longer finds a
    // scene, so no pointer to the removed one comes back.
    EXPECT_EQ(camera->GetScene(), nullptr);
    // From here on the test puts things back: the camera lets go of its scene, the remaining scene
    // is removed after its level managers, and a manager made here goes last.
    camera->SetScene(nullptr);
    kept->DestroyLevelManagers();
    manager.RemoveScene(kept);
    if (madeManager)
        DestroyNativeSceneManager();
}

TEST_F(CameraBindingsTest, TheFixedAnswersNeedNoCamera)
{
    // This binding takes no receiver at all, so it is called once, outside the loop over missing
    // cameras.
    auto previewLayer = CameraBinding<int32_t()>("get_PreviewCullingLayer");
    auto getMirror = CameraBinding<CameraBoolGet>("get_stereoMirrorMode");
    auto setMirror = CameraBinding<CameraBoolSet>("set_stereoMirrorMode");
    auto isFiltered = CameraBinding<bool(ScriptingObjectPtr, ScriptingObjectPtr)>("IsFiltered");
    // A wrapper that still exists on the managed side while its camera is gone, which is a
    // different case from a null receiver.
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Camera"));
    EXPECT_EQ(previewLayer(), 31);
    // The cast gives both list elements the same type. A bare nullptr beside a wrapper would leave
    // the loop's list without a single element type.
    for (ScriptingObjectPtr receiver : {static_cast<ScriptingObjectPtr>(nullptr), destroyed})
    {
        const auto raised = CatchManaged([&] {
            // The setter is given 1 and the getter must still answer false, so the value is
            // accepted but not reported back.
            setMirror(receiver, 1);
            EXPECT_FALSE(getMirror(receiver));
            EXPECT_TRUE(isFiltered(receiver, nullptr));
        });
        // The streamed part is evaluated only when the expectation fails, that is, when an
        // exception is present, so reading its class name is valid there.
        EXPECT_FALSE(raised.has_value()) << raised->className;
    }
}

TEST_F(CameraBindingsTest, AMissingCameraRaisesAnEmptyNullReferenceOnlyAfterTheArraysPassed)
{
    using ArraySetter = void(ScriptingObjectPtr, ScriptingArrayPtr);
    using CornerCall = void(ScriptingObjectPtr, const Rectf*, float, int32_t, ScriptingArrayPtr);
    auto setDistances = CameraBinding<ArraySetter>("set_layerCullDistances");
    auto calculateCorners = CameraBinding<CornerCall>("INTERNAL_CALL_CalculateFrustumCornersInternal");
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Camera"));
    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    // These arguments are valid and shared by the cases through reference captures, so in the
    // calls that use them only the missing camera can be what raises.
    const Vector4f plane(0.0f, 0.0f, -1.0f, -2.0f);
    const Vector3f point(1.0f, 2.0f, 3.0f);
    const Matrix4x4f identity = Matrix4x4f().SetIdentity();

    // One call with the exception it must raise. The receiver is a parameter, so each case runs
    // against a null wrapper and a destroyed one.
    struct RaiseCase
    {
        const char* what;
        std::function<void(ScriptingObjectPtr)> call;
        const char* nameSpace;
        const char* className;
        const char* message;
    };
    // The leading space is part of the expected message, since the text is compared in full.
    const char* const kDistances = " Array needs to contain exactly 32 floats for layerCullDistances.";
    const char* const kCorners = "frustum corners array must hold at least 4 elements";
    // A null distance array and a missing camera raise the same class, and only the message
    // separates them: \"(null)\" for the array and an empty one for the camera. Lengths 31 and 33
    // sit on either side of the required 32, and three corners is one short of the required four;
    // the lengths that pass reach the camera check.
    const RaiseCase cases[] = {
        // The arguments first, whatever the camera.
        {"null cull distances", [&](ScriptingObjectPtr self) { setDistances(self, nullptr); }, "System",
            "NullReferenceException", "(null)"},
        {"31 cull distances", [&](ScriptingObjectPtr self) { setDistances(self, Floats(31)); }, "QueltEngine",
            "QueltException", kDistances},
        {"33 cull distances", [&](ScriptingObjectPtr self) { setDistances(self, Floats(33)); }, "QueltEngine",
            "QueltException", kDistances},
        {"no corner array", [&](ScriptingObjectPtr self) { calculateCorners(self, &whole, 1.0f, 2, nullptr); }, "System",
            "ArgumentException", kCorners},
        {"three corners", [&](ScriptingObjectPtr self) { calculateCorners(self, &whole, 1.0f, 2, Vectors(3)); }, "System",
            "ArgumentException", kCorners},
        // Then the camera.
        {"32 cull distances", [&](ScriptingObjectPtr self) { setDistances(self, Floats(32)); }, "System",
            "NullReferenceException", ""},
        {"four corners", [&](ScriptingObjectPtr self) { calculateCorners(self, &whole, 1.0f, 2, Vectors(4)); }, "System",
            "NullReferenceException", ""},
        {"the field of view", [&](ScriptingObjectPtr self) { CameraBinding<float(ScriptingObjectPtr)>("get_fieldOfView")(self); },
            "System", "NullReferenceException", ""},
        {"the sort axis", [&](ScriptingObjectPtr self) {
             CameraBinding<CameraVectorSet>("INTERNAL_set_transparencySortAxis")(self, &point); }, "System",
            "NullReferenceException", ""},
        {"the oblique matrix", [&](ScriptingObjectPtr self) {
             Matrix4x4f out;
             CameraBinding<void(ScriptingObjectPtr, const Vector4f*, Matrix4x4f*)>("INTERNAL_CALL_CalculateObliqueMatrix")(
                 self, &plane, &out); }, "System", "NullReferenceException", ""},
        {"both stereo views", [&](ScriptingObjectPtr self) {
             CameraBinding<void(ScriptingObjectPtr, const Matrix4x4f*, const Matrix4x4f*)>("INTERNAL_CALL_SetStereoViewMatrices")(
                 self, &identity, &identity); }, "System", "NullReferenceException", ""},
        {"the active eye", [&](ScriptingObjectPtr self) { CameraBinding<int32_t(ScriptingObjectPtr)>("get_stereoActiveEye")(self); },
            "System", "NullReferenceException", ""},
        {"a screen point", [&](ScriptingObjectPtr self) {
             Vector3f out;
             CameraBinding<void(ScriptingObjectPtr, const Vector3f*, Vector3f*)>("INTERNAL_CALL_WorldToScreenPoint")(
                 self, &point, &out); }, "System", "NullReferenceException", ""},
        {"the scene", [&](ScriptingObjectPtr self) {
             const int32_t handle = 5;
             CameraBinding<void(ScriptingObjectPtr, const int32_t*)>("INTERNAL_set_scene")(self, &handle); }, "System",
            "NullReferenceException", ""},
    };
    for (ScriptingObjectPtr receiver : {static_cast<ScriptingObjectPtr>(nullptr), destroyed})
    {
        for (const RaiseCase& c : cases)
        {
            const auto raised = CatchManaged([&] { c.call(receiver); });
            // Fatal, because the fields of the caught exception are read in the lines that follow.
            ASSERT_TRUE(raised.has_value()) << c.what;
            EXPECT_EQ(raised->nameSpace, c.nameSpace) << c.what;
            EXPECT_EQ(raised->className, c.className) << c.what;
            EXPECT_EQ(raised->message, c.message) << c.what;
        }
    }
}

// The stereo arrays are made before the camera is looked at: a missing camera raises with the
// array already made (the runtime collects it).
TEST_F(CameraBindingsTest, TheStereoArraysAreMadeBeforeAMissingCameraRaises)
{
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Camera"));
    // What a raise alone leaves (the exception object), from a call that makes nothing.
    size_t before = m_Runtime.LiveBlocks();
    // A getter that only returns a number serves as the baseline, so the growth measured here is
    // the cost of the raise alone.
    ASSERT_TRUE(CatchManaged([&] { CameraBinding<float(ScriptingObjectPtr)>("get_fieldOfView")(destroyed); }).has_value());
    const size_t raiseBlocks = m_Runtime.LiveBlocks() - before;
    for (const char* method : {"GetStereoViewMatrices", "GetStereoProjectionMatrices"})
    {
        // Counted afresh for each method, because blocks left by the baseline or by the previous
        // method may still be live.
        before = m_Runtime.LiveBlocks();
        const auto raised = CatchManaged([&] { CameraBinding<ScriptingArrayPtr(ScriptingObjectPtr)>(method)(destroyed); });
        ASSERT_TRUE(raised.has_value()) << method;
        EXPECT_EQ(raised->className, "NullReferenceException") << method;
        EXPECT_EQ(raised->message, "") << method;
        // One block beyond the cost of a raise is the array itself. Looking up the camera first
        // would leave no extra block, and making a second object before the raise would leave two.
        EXPECT_EQ(m_Runtime.LiveBlocks() - before, raiseBlocks + 1) << method;
    }
}
