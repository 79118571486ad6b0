/*
 * Decodes fuzzed arguments for immediate-mode, gizmo and splash-screen bindings, with one small
 * function per signature shape that many table entries share. Struct arguments start as a
 * FloatBlock of sixteen floats, which is either copied into an engine type or passed on by
 * address. Functions with several values read all but the last into locals, so that the input
 * order does not depend on how a compiler evaluates arguments. PrepareGLFuzzObjects must run first
 * if ClearWithSkybox is to get a live camera.
 */
#pragma once
// The immediate-mode, render-state, gizmo and splash-screen bindings the graphics binding fuzz
// target calls (none of them takes an array). Struct arguments point at the call's own copies of
// fuzzed values; the native callback of IssuePluginEventInternal is always null, since a script's
// callback pointer is trusted to be code.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"

namespace GLFuzz
{
/// Sixteen fuzzed floats: a matrix, or the leading part of a vector, colour or rectangle.
struct FloatBlock
{
    // Zeroed by default, which is what Zero returns; the public constructor overwrites all
    // sixteen.
    float values[16] = {};
    // Always consumes sixteen floats, however few the target type needs. A three-float vector uses
    // the first three and the other thirteen are read and dropped, so the arguments that follow
    // start at the same distance whatever the type.
    explicit FloatBlock(GraphicsFuzzInput& in)
    {
        for (float& value : values)
            value = in.Float();
    }
    static FloatBlock Zero() { return FloatBlock(); }
    // Points into the block itself, so the block must be a named local that lives through the
    // call.
    const void* Get() const { return values; }

private:
    // Private so that a block without fuzzed values has to be asked for by name, through Zero.
    FloatBlock() = default;

public:
    /// The leading floats as an engine value struct.
    template<class T>
    T As() const
    {
        // Both conditions protect the copy below: the bytes may only be copied into a type that
        // allows it, and no more than the 64 bytes of the array may be read.
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(values));
        T value;
        // Copying the bytes avoids reading the float array through a pointer to another type,
        // which the aliasing rules forbid. The cast to void pointer tells the compiler that
        // overwriting a class object this way is intended.
        std::memcpy(static_cast<void*>(&value), values, sizeof(T));
        return value;
    }
};

/// The live camera ClearWithSkybox may get (made by PrepareGLFuzzObjects).
inline Camera*& LiveCamera()
{
    // Null until the prepare function stores a camera through the returned reference. Being a
    // local static of an inline function, it is one variable for the whole program.
    static Camera* camera = nullptr;
    return camera;
}

template<class Function>
Function* As(const void* function)
{
    // A free function beside the member of the same name: this one types a function address,
    // FloatBlock's converts values. The signature given must be the binding's own, as nothing
    // verifies it.
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

// Consumes no input, so an entry using it behaves the same for any bytes and varies only with the
// state that earlier calls left.
inline void NoArguments(const void* function, GraphicsFuzzInput&)
{
    As<void()>(function)();
}
// The matrix stack lives across inputs: each push is popped again (and each pop has a push before
// it), so that no input finds a stack another one filled; the empty and full stacks have tests.
inline void BalancedPush(const void* function, GraphicsFuzzInput&)
{
    As<void()>(function)();
    // Called natively and not through the binding, so only the push is under test and the depth
    // returns to what it was.
    GL::PopMatrix();
}
inline void BalancedPop(const void* function, GraphicsFuzzInput&)
{
    // Gives the binding an entry to pop. Without it the call would take one that was there before,
    // or find the stack empty.
    GL::PushMatrix();
    As<void()>(function)();
}
inline void OneInt(const void* function, GraphicsFuzzInput& in)
{
    As<void(int32_t)>(function)(in.Int());
}
inline void OneFlag(const void* function, GraphicsFuzzInput& in)
{
    // Any byte: a managed bool is one byte, and a binding must read any value as 0 or 1.
    As<void(uint8_t)>(function)(in.reader.Byte());
}
// The getter is called for its own sake and its answer discarded; the cast to void marks that as
// intended.
inline void FlagGetter(const void* function, GraphicsFuzzInput&)
{
    (void)As<bool()>(function)();
}
inline void TwoFloats(const void* function, GraphicsFuzzInput& in)
{
    // With x already read, the argument list holds a single read, so its unspecified evaluation
    // order cannot swap the two values. The three- and four-float versions and the unit versions
    // follow the same pattern.
    const float x = in.Float();
    As<void(float, float)>(function)(x, in.Float());
}
inline void ThreeFloats(const void* function, GraphicsFuzzInput& in)
{
    const float x = in.Float(), y = in.Float();
    As<void(float, float, float)>(function)(x, y, in.Float());
}
inline void FourFloats(const void* function, GraphicsFuzzInput& in)
{
    // Declarators separated by commas are initialised from left to right, each complete before the
    // next, so a, b and c take consecutive floats. The same does not hold for commas between
    // function arguments.
    const float a = in.Float(), b = in.Float(), c = in.Float();
    As<void(float, float, float, float)>(function)(a, b, c, in.Float());
}
inline void UnitAndTwoFloats(const void* function, GraphicsFuzzInput& in)
{
    const int32_t unit = in.Int();
    const float x = in.Float();
    As<void(int32_t, float, float)>(function)(unit, x, in.Float());
}
inline void UnitAndThreeFloats(const void* function, GraphicsFuzzInput& in)
{
    const int32_t unit = in.Int();
    const float x = in.Float(), y = in.Float();
    As<void(int32_t, float, float, float)>(function)(unit, x, y, in.Float());
}
// The function is called through its own type: the struct arguments by their engine types.
template<class T>
void StructIn(const void* function, GraphicsFuzzInput& in)
{
    // The temporary block is gone after this statement, but the value is a copy and stays valid
    // while the binding holds its address.
    const T value = FloatBlock(in).As<T>();
    As<void(const T*)>(function)(&value);
}
template<class T>
void StructOut(const void* function, GraphicsFuzzInput&)
{
    // Starts from zeros, so the output holds defined values even where a binding writes none.
    T out = FloatBlock::Zero().As<T>();
    As<void(T*)>(function)(&out);
}
inline void UnitAndStructIn(const void* function, GraphicsFuzzInput& in)
{
    // Texture units come as any integer, negative ones included, so the range check is left to the
    // binding.
    const int32_t unit = in.Int();
    const Vector3f value = FloatBlock(in).As<Vector3f>();
    As<void(int32_t, const Vector3f*)>(function)(unit, &value);
}
inline void GPUProjection(const void* function, GraphicsFuzzInput& in)
{
    const Matrix4x4f projection = FloatBlock(in).As<Matrix4x4f>();
    // The output starts as a valid matrix that does not depend on the input. The flag in the call
    // below is a raw byte, so values other than 0 and 1 reach the binding.
    Matrix4x4f out = Matrix4x4f::identity;
    As<void(const Matrix4x4f*, uint8_t, Matrix4x4f*)>(function)(&projection, in.reader.Byte(), &out);
}
inline void PluginEventWithData(const void* function, GraphicsFuzzInput& in)
{
    // The event number is the only fuzzed argument; the callback stays null whatever the input
    // holds.
    As<void(void*, int32_t)>(function)(nullptr, in.Int());
}
inline void Clear(const void* function, GraphicsFuzzInput& in)
{
    // The two flags take one byte each, then the colour's block takes sixteen floats, of which the
    // first four are used. The depth value in the call is the float after that block, the
    // seventeenth.
    const uint8_t depth = in.reader.Byte(), color = in.reader.Byte();
    const ColorRGBAf background = FloatBlock(in).As<ColorRGBAf>();
    As<void(uint8_t, uint8_t, const ColorRGBAf*, float)>(function)(depth, color, &background, in.Float());
}
inline void ClearWithSkybox(const void* function, GraphicsFuzzInput& in)
{
    const uint8_t depth = in.reader.Byte();
    // Passes the shared camera as the live choice. The wrapper is obtained here for each call,
    // while the camera behind it stays the same across inputs.
    ScriptingObjectPtr camera = in.Receiver(in.runtime.EngineClass("Camera"), LiveCamera());
    As<void(uint8_t, ScriptingObjectPtr)>(function)(depth, camera);
}

// Gizmo draws read none of their arguments: what they get stands in for the script's values.
inline void TwoStructs(const void* function, GraphicsFuzzInput& in)
{
    // Two blocks take 32 floats, the first sixteen for the first argument. Their addresses are
    // passed untyped, so no engine struct has to be named for these draws.
    const FloatBlock first(in), second(in);
    As<void(const void*, const void*)>(function)(first.Get(), second.Get());
}
inline void StructAndFloat(const void* function, GraphicsFuzzInput& in)
{
    const FloatBlock block(in);
    As<void(const void*, float)>(function)(block.Get(), in.Float());
}
inline void GizmoMesh(const void* function, GraphicsFuzzInput& in)
{
    // Three blocks in a row, 48 floats in all, come before the mesh receiver and the integer.
    // There is no live mesh to offer, so null is given as the live object.
    const FloatBlock position(in), rotation(in), scale(in);
    As<void(ScriptingObjectPtr, const void*, const void*, const void*, int32_t)>(function)(
        in.Receiver(in.runtime.EngineClass("Mesh"), nullptr), position.Get(), rotation.Get(), scale.Get(), in.Int());
}
inline void GizmoIcon(const void* function, GraphicsFuzzInput& in)
{
    const FloatBlock center(in);
    ScriptingStringPtr name = in.String();
    As<void(const void*, ScriptingStringPtr, uint8_t)>(function)(center.Get(), name, in.reader.Byte());
}
inline void GizmoGUITexture(const void* function, GraphicsFuzzInput& in)
{
    // Input order is the rectangle, the texture, the four borders and then the material, whose
    // receiver is the one read left in the argument list. Neither texture nor material has a live
    // object behind it.
    const FloatBlock rect(in);
    ScriptingObjectPtr texture = in.Receiver(in.runtime.EngineClass("Texture"), nullptr);
    const int32_t left = in.Int(), right = in.Int(), top = in.Int(), bottom = in.Int();
    As<void(const void*, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingObjectPtr)>(function)(
        rect.Get(), texture, left, right, top, bottom, in.Receiver(in.runtime.EngineClass("Material"), nullptr));
}
inline void GizmoFrustum(const void* function, GraphicsFuzzInput& in)
{
    const FloatBlock center(in);
    // The names follow the order of the binding's parameters, maximum range before minimum.
    // Nothing makes the maximum the larger of the two.
    const float fov = in.Float(), maxRange = in.Float(), minRange = in.Float();
    As<void(const void*, float, float, float, float)>(function)(center.Get(), fov, maxRange, minRange, in.Float());
}
} // namespace GLFuzz

/// Appends this family's calls.
inline void AddGLFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    using namespace GLFuzz;
    // Each entry's function must have the argument shape of the binding it is listed with. The
    // table cannot catch a mismatch, because all the functions share one type and the binding's
    // address arrives untyped. A new binding needs only a line here if its shape already exists
    // above.
    const GraphicsFuzzCall glCalls[] = {
        {"QueltEngine.GL::BeginInternal", &OneInt},
        {"QueltEngine.GL::End", &NoArguments},
        {"QueltEngine.GL::INTERNAL_CALL_Vertex", &StructIn<Vector3f>},
        {"QueltEngine.GL::Vertex3", &ThreeFloats},
        {"QueltEngine.GL::INTERNAL_CALL_Color", &StructIn<ColorRGBAf>},
        {"QueltEngine.GL::INTERNAL_CALL_TexCoord", &StructIn<Vector3f>},
        {"QueltEngine.GL::TexCoord3", &ThreeFloats},
        {"QueltEngine.GL::TexCoord2", &TwoFloats},
        {"QueltEngine.GL::INTERNAL_CALL_MultiTexCoord", &UnitAndStructIn},
        {"QueltEngine.GL::MultiTexCoord3", &UnitAndThreeFloats},
        {"QueltEngine.GL::MultiTexCoord2", &UnitAndTwoFloats},
        {"QueltEngine.GL::PushMatrix", &BalancedPush},
        {"QueltEngine.GL::PopMatrix", &BalancedPop},
        {"QueltEngine.GL::LoadIdentity", &NoArguments},
        {"QueltEngine.GL::LoadOrtho", &NoArguments},
        {"QueltEngine.GL::LoadPixelMatrix", &NoArguments},
        {"QueltEngine.GL::LoadPixelMatrixArgs", &FourFloats},
        {"QueltEngine.GL::INTERNAL_CALL_LoadProjectionMatrix", &StructIn<Matrix4x4f>},
        {"QueltEngine.GL::INTERNAL_CALL_Viewport", &StructIn<Rectf>},
        {"QueltEngine.GL::INTERNAL_CALL_MultMatrix", &StructIn<Matrix4x4f>},
        {"QueltEngine.GL::INTERNAL_set_modelview", &StructIn<Matrix4x4f>},
        {"QueltEngine.GL::INTERNAL_get_modelview", &StructOut<Matrix4x4f>},
        {"QueltEngine.GL::INTERNAL_CALL_GetGPUProjectionMatrix", &GPUProjection},
        {"QueltEngine.GL::InvalidateState", &NoArguments},
        {"QueltEngine.GL::Flush", &NoArguments},
        {"QueltEngine.GL::RenderTargetBarrier", &NoArguments},
        {"QueltEngine.GL::IssuePluginEvent", &OneInt},
        {"QueltEngine.GL::IssuePluginEventInternal", &PluginEventWithData},
        {"QueltEngine.GL::SetRevertBackfacing", &OneFlag},
        {"QueltEngine.GL::set_invertCulling", &OneFlag},
        {"QueltEngine.GL::get_invertCulling", &FlagGetter},
        {"QueltEngine.GL::set_sRGBWrite", &OneFlag},
        {"QueltEngine.GL::get_sRGBWrite", &FlagGetter},
        {"QueltEngine.GL::set_wireframe", &OneFlag},
        {"QueltEngine.GL::get_wireframe", &FlagGetter},
        {"QueltEngine.GL::INTERNAL_CALL_Internal_Clear", &Clear},
        {"QueltEngine.GL::ClearWithSkybox", &ClearWithSkybox},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawLine", &TwoStructs},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawWireSphere", &StructAndFloat},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawSphere", &StructAndFloat},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawWireCube", &TwoStructs},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawCube", &TwoStructs},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawMesh", &GizmoMesh},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawWireMesh", &GizmoMesh},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawIcon", &GizmoIcon},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawGUITexture", &GizmoGUITexture},
        {"QueltEngine.Gizmos::INTERNAL_CALL_DrawFrustum", &GizmoFrustum},
        {"QueltEngine.Gizmos::INTERNAL_get_color", &StructOut<ColorRGBAf>},
        {"QueltEngine.Gizmos::INTERNAL_set_color", &StructIn<ColorRGBAf>},
        {"QueltEngine.Gizmos::INTERNAL_get_matrix", &StructOut<Matrix4x4f>},
        {"QueltEngine.Gizmos::INTERNAL_set_matrix", &StructIn<Matrix4x4f>},
        {"QueltEngine.Rendering.SplashScreen::get_isFinished", &FlagGetter},
        {"QueltEngine.Rendering.SplashScreen::Begin", &NoArguments},
        {"QueltEngine.Rendering.SplashScreen::Draw", &NoArguments},
    };
    calls.insert(calls.end(), std::begin(glCalls), std::end(glCalls));
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareGLFuzzObjects(FakeScriptingRuntime& runtime)
{
    // The camera is created as a component next to a Transform, so it belongs to a GameObject,
    // unlike a camera made on its own.
    GameObject& holder = CreateGameObject("GL fuzz camera", {"Transform", "Camera"});
    Camera* camera = static_cast<Camera*>(FindComponentOfType(holder, *Camera::GetClassTypeRecord()));
    // Stored even when the lookup found nothing; the variable then stays null, and the check below
    // skips the wrapper.
    GLFuzz::LiveCamera() = camera;
    // Its wrapper is made now, so that it outlives every input (each input's blocks are freed).
    if (camera != nullptr)
        runtime.WrapperOf(*camera);
}
