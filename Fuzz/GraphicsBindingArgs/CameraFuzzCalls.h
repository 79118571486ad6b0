/*
 * Builds the table entries that turn fuzzed bytes into calls on camera bindings. Each entry pairs
 * a binding's name with a lambda that gets the function's untyped address, reads its arguments
 * from the input, casts the address to the matching signature and calls it.
 * PrepareCameraFuzzObjects has to run before the first call, because the receivers draw on the one
 * shared camera it creates. That camera is kept between calls, so what a setter stores is still
 * there for later ones. Return values and out arguments are dropped: the calls are made for what
 * happens inside the binding.
 */
#pragma once
// The camera bindings the graphics binding fuzz target calls, the array-taking ones first: the
// cull distances and frustum corners with arrays of any length or none, the stereo arrays, then
// settings, matrices and conversions with fuzzed values, each on a null, destroyed or live camera.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"

/// The live camera of the camera calls (made once, not on a GameObject).
inline Camera* g_CameraFuzzLive = nullptr;

/// The binding's function with its signature.
template<class Function>
Function* CameraFuzzFunction(const void* function)
{
    // reinterpret_cast may not remove const, so const_cast has to come first. Nothing checks the
    // signature against the real function: each caller must spell out the binding's exact
    // parameter and return types, or the call is undefined.
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

// Picks the object a call is made on. The lambdas below read it before their other arguments, so
// the leading input bytes decide the receiver and the rest decide the values.
inline ScriptingObjectPtr CameraFuzzReceiver(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("Camera"), g_CameraFuzzLive);
}

// Reads the three components into named locals first. Passing three in.Float() calls straight to
// the constructor would let the compiler choose which component gets which input bytes, and a
// saved input could then mean different things in different builds.
inline Vector3f CameraFuzzVector3(GraphicsFuzzInput& in)
{
    const float x = in.Float();
    const float y = in.Float();
    const float z = in.Float();
    return Vector3f(x, y, z);
}

// The fields in input order (a constructor's arguments have no order of evaluation).
inline Vector4f CameraFuzzVector4(GraphicsFuzzInput& in)
{
    Vector4f v;
    v.x = in.Float();
    v.y = in.Float();
    v.z = in.Float();
    v.w = in.Float();
    return v;
}

// Goes through the vector helper to get its fixed reading order; by the time the constructor is
// called, the four floats are already read, so the order of its arguments no longer matters.
inline Rectf CameraFuzzRect(GraphicsFuzzInput& in)
{
    const Vector4f v = CameraFuzzVector4(in);
    return Rectf(v.x, v.y, v.z, v.w);
}

// Takes sixteen floats from the input and stores them by flat index, so the result is usually no
// valid transform: nothing here makes it invertible or affine.
inline Matrix4x4f CameraFuzzMatrix(GraphicsFuzzInput& in)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = in.Float();
    return matrix;
}

/// Appends this family's calls.
inline void AddCameraFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    // The lambdas in this function capture nothing, which lets them convert to plain function
    // pointers; all they need arrives through the two parameters.
    calls.push_back({"QueltEngine.Camera::set_layerCullDistances", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingObjectPtr self = CameraFuzzReceiver(in);
        // The 4 is the size in bytes of one System.Single and must agree with the class beside it,
        // since the array's storage is laid out from both.
        ScriptingArrayPtr distances = in.Array(in.runtime.Class("System", "Single"), 4);
        CameraFuzzFunction<void(ScriptingObjectPtr, ScriptingArrayPtr)>(function)(self, distances);
    }});
    calls.push_back({"QueltEngine.Camera::INTERNAL_CALL_CalculateFrustumCornersInternal",
        [](const void* function, GraphicsFuzzInput& in) {
            ScriptingObjectPtr self = CameraFuzzReceiver(in);
            const Rectf viewport = CameraFuzzRect(in);
            const float z = in.Float();
            // Any integer may come out here, not just the values that name an eye, so the
            // binding's own range check is exercised.
            const int32_t eye = in.Int();
            // Twelve bytes are the three floats of one Vector3. The array's length is fuzzed
            // independently of the number of corners the binding wants to write.
            ScriptingArrayPtr corners = in.Array(in.runtime.EngineClass("Vector3"), 12);
            CameraFuzzFunction<void(ScriptingObjectPtr, const Rectf*, float, int32_t, ScriptingArrayPtr)>(function)(
                self, &viewport, z, eye, corners);
        }});
    // One lambda serves all three names because the bindings share a signature; the function
    // pointer passed at call time decides which one runs. The names are string literals, which
    // live as long as the program, so an entry stays valid even if it only keeps the pointer.
    for (const char* name : {"QueltEngine.Camera::GetStereoViewMatrices", "QueltEngine.Camera::GetStereoProjectionMatrices",
             "QueltEngine.Camera::get_layerCullDistances"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) {
            // The receiver is the only read from the input, so it can sit in the argument list
            // without an order problem. The returned array is ignored.
            CameraFuzzFunction<ScriptingArrayPtr(ScriptingObjectPtr)>(function)(CameraFuzzReceiver(in));
        }});
    calls.push_back({"QueltEngine.Camera::INTERNAL_set_transparencySortAxis", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingObjectPtr self = CameraFuzzReceiver(in);
        const Vector3f axis = CameraFuzzVector3(in);
        CameraFuzzFunction<void(ScriptingObjectPtr, const Vector3f*)>(function)(self, &axis);
    }});
    calls.push_back({"QueltEngine.Camera::INTERNAL_CALL_CalculateObliqueMatrix", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingObjectPtr self = CameraFuzzReceiver(in);
        const Vector4f plane = CameraFuzzVector4(in);
        // The result goes into a local of this call, so the pointer handed over is valid only
        // until the binding returns.
        Matrix4x4f out;
        CameraFuzzFunction<void(ScriptingObjectPtr, const Vector4f*, Matrix4x4f*)>(function)(self, &plane, &out);
    }});
    for (const char* name : {"QueltEngine.Camera::INTERNAL_CALL_GetStereoViewMatrix",
             "QueltEngine.Camera::INTERNAL_CALL_GetStereoProjectionMatrix"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) {
            ScriptingObjectPtr self = CameraFuzzReceiver(in);
            const int32_t eye = in.Int();
            Matrix4x4f out;
            CameraFuzzFunction<void(ScriptingObjectPtr, int32_t, Matrix4x4f*)>(function)(self, eye, &out);
        }});
    for (const char* name : {"QueltEngine.Camera::INTERNAL_CALL_SetStereoViewMatrix",
             "QueltEngine.Camera::INTERNAL_CALL_SetStereoProjectionMatrix"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) {
            ScriptingObjectPtr self = CameraFuzzReceiver(in);
            const int32_t eye = in.Int();
            // Read after the eye index, so the matrix always takes the sixteen floats that follow
            // it in the input, whichever of the two setters is called.
            const Matrix4x4f matrix = CameraFuzzMatrix(in);
            CameraFuzzFunction<void(ScriptingObjectPtr, int32_t, const Matrix4x4f*)>(function)(self, eye, &matrix);
        }});
    for (const char* name : {"QueltEngine.Camera::INTERNAL_set_projectionMatrix", "QueltEngine.Camera::INTERNAL_set_cullingMatrix",
             "QueltEngine.Camera::INTERNAL_set_worldToCameraMatrix"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) {
            ScriptingObjectPtr self = CameraFuzzReceiver(in);
            const Matrix4x4f matrix = CameraFuzzMatrix(in);
            CameraFuzzFunction<void(ScriptingObjectPtr, const Matrix4x4f*)>(function)(self, &matrix);
        }});
    for (const char* name : {"QueltEngine.Camera::INTERNAL_set_rect", "QueltEngine.Camera::INTERNAL_set_pixelRect"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) {
            ScriptingObjectPtr self = CameraFuzzReceiver(in);
            const Rectf rect = CameraFuzzRect(in);
            CameraFuzzFunction<void(ScriptingObjectPtr, const Rectf*)>(function)(self, &rect);
        }});
    // These six take one float each. The value is passed on without a clamp or an ordering between
    // near and far plane, so the setters meet combinations a script could also produce.
    for (const char* name : {"QueltEngine.Camera::set_fieldOfView", "QueltEngine.Camera::set_nearClipPlane",
             "QueltEngine.Camera::set_farClipPlane", "QueltEngine.Camera::set_aspect", "QueltEngine.Camera::set_orthographicSize",
             "QueltEngine.Camera::set_depth"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) {
            ScriptingObjectPtr self = CameraFuzzReceiver(in);
            CameraFuzzFunction<void(ScriptingObjectPtr, float)>(function)(self, in.Float());
        }});
    // Masks and enumerations travel as plain 32-bit integers, which lets values through that no
    // enumerator names.
    for (const char* name : {"QueltEngine.Camera::set_cullingMask", "QueltEngine.Camera::set_depthTextureMode",
             "QueltEngine.Camera::set_stereoTargetEye", "QueltEngine.Camera::set_targetDisplay",
             "QueltEngine.Camera::set_renderingPath", "QueltEngine.Camera::set_clearFlags"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) {
            ScriptingObjectPtr self = CameraFuzzReceiver(in);
            CameraFuzzFunction<void(ScriptingObjectPtr, int32_t)>(function)(self, in.Int());
        }});
    calls.push_back({"QueltEngine.Camera::INTERNAL_set_scene", [](const void* function, GraphicsFuzzInput& in) {
        ScriptingObjectPtr self = CameraFuzzReceiver(in);
        // The handle needs a named local because the binding takes its address, not its value.
        const int32_t handle = in.Int();
        CameraFuzzFunction<void(ScriptingObjectPtr, const int32_t*)>(function)(self, &handle);
    }});
    for (const char* name : {"QueltEngine.Camera::INTERNAL_CALL_WorldToScreenPoint",
             "QueltEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", "QueltEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint",
             "QueltEngine.Camera::INTERNAL_CALL_WorldToViewportPoint"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) {
            ScriptingObjectPtr self = CameraFuzzReceiver(in);
            const Vector3f point = CameraFuzzVector3(in);
            Vector3f out;
            CameraFuzzFunction<void(ScriptingObjectPtr, const Vector3f*, Vector3f*)>(function)(self, &point, &out);
        }});
    for (const char* name : {"QueltEngine.Camera::INTERNAL_CALL_ScreenPointToRay", "QueltEngine.Camera::INTERNAL_CALL_ViewportPointToRay"})
        calls.push_back({name, [](const void* function, GraphicsFuzzInput& in) {
            ScriptingObjectPtr self = CameraFuzzReceiver(in);
            const Vector3f point = CameraFuzzVector3(in);
            // Two points in, one Ray out: the output type is the only difference from the point
            // conversions above, and it must match what the binding writes, since the binding
            // fills memory of that size.
            Ray out;
            CameraFuzzFunction<void(ScriptingObjectPtr, const Vector3f*, Ray*)>(function)(self, &point, &out);
        }});
    calls.push_back({"QueltEngine.Camera::get_stereoActiveEye", [](const void* function, GraphicsFuzzInput& in) {
        CameraFuzzFunction<int32_t(ScriptingObjectPtr)>(function)(CameraFuzzReceiver(in));
    }});
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareCameraFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
    // The type record asks for a Camera, which is what makes the downcast valid. On failure the
    // global stays null and the function leaves before touching it.
    g_CameraFuzzLive = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
    if (g_CameraFuzzLive == nullptr)
        return;
    // Runs once here and not per input, so later calls start from whatever state earlier ones left
    // in the camera.
    g_CameraFuzzLive->Reset();
}
