/*
 * Pairs binding names with functions that build fuzzed arguments and make the call. Each function
 * reads what it needs from the input, casts the untyped pointer with As and calls through it,
 * ignoring any result. RenderBuffers and Buffer supply the colour and depth arguments shared by
 * the target-setting calls. No state is kept here between calls, so the prepare step is empty and
 * AddGraphicsCameraFuzzCalls only has to append the table.
 */
#pragma once
// The Graphics, render buffer and camera bindings the graphics binding fuzz target calls, the
// array-taking ones first: render-buffer arrays for the targets (with load and store arrays of
// their own lengths), matrix arrays with their counts, tap offsets, camera arrays to fill and
// colour-buffer arrays for a camera's targets. Render buffers carry fuzzed texture IDs and no
// surface (a fuzzed address would be made up); cameras and meshes are null or destroyed.
#include <cstdint>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"

class FakeScriptingRuntime;

namespace GraphicsCameraFuzz
{
template<class Function>
Function* As(const void* function)
{
    // Function is a function type such as void(int32_t), and the pointer is added here. It must
    // match the binding exactly, because the cast is unchecked.
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

/// An array of 0 to 64 render buffers (16 bytes each) with fuzzed IDs and null surfaces, or null.
inline ScriptingArrayPtr RenderBuffers(GraphicsFuzzInput& in)
{
    // Array fills whole elements with raw bytes, which includes the surface pointers. The loop
    // then clears those and leaves the IDs fuzzed: with length 3, 48 bytes are filled and three
    // pointers are set back to null.
    ScriptingArrayPtr array = in.Array(in.runtime.EngineClass("RenderBuffer"), static_cast<int32_t>(sizeof(RenderBuffer)));
    const int32_t length = GetScriptingArrayLength(array);
    for (int32_t i = 0; i < length; ++i)
        static_cast<RenderBuffer*>(GetScriptingArrayElementPtr(array, i, sizeof(RenderBuffer)))->surface = nullptr;
    return array;
}

inline RenderBuffer Buffer(GraphicsFuzzInput& in)
{
    RenderBuffer buffer;
    buffer.instanceID = in.Int();
    return buffer;
}

inline void SetMRTSimple(const void* function, GraphicsFuzzInput& in)
{
    ScriptingArrayPtr colors = RenderBuffers(in);
    const RenderBuffer depth = Buffer(in);
    As<void(ScriptingArrayPtr, const RenderBuffer*, int32_t, int32_t, int32_t)>(function)(colors, &depth, in.Int(), in.Int(), in.Int());
}

inline void SetMRTFullSetup(const void* function, GraphicsFuzzInput& in)
{
    ScriptingArrayPtr colors = RenderBuffers(in);
    const RenderBuffer depth = Buffer(in);
    // Both arrays draw their own length, so five colour buffers may come with no load actions and
    // a null store array. The element size of 4 is that of Int32.
    ScriptingArrayPtr loads = in.Array(in.runtime.Class("System", "Int32"), 4);
    ScriptingArrayPtr stores = in.Array(in.runtime.Class("System", "Int32"), 4);
    using Call = void(ScriptingArrayPtr, const RenderBuffer*, int32_t, int32_t, int32_t, ScriptingArrayPtr, ScriptingArrayPtr, int32_t, int32_t);
    As<Call>(function)(colors, &depth, in.Int(), in.Int(), in.Int(), loads, stores, in.Int(), in.Int());
}

inline void DrawMeshInstanced(const void* function, GraphicsFuzzInput& in)
{
    // With no live mesh to offer, Receiver's live choice also ends as null: a byte of 1 gives a
    // destroyed wrapper, while 0 and 2 both give null.
    ScriptingObjectPtr mesh = in.Receiver(in.runtime.EngineClass("Mesh"), nullptr);
    ScriptingArrayPtr matrices = in.Array(in.runtime.EngineClass("Matrix4x4"), static_cast<int32_t>(sizeof(Matrix4x4f)));
    // Drawn apart from the array's length, so two matrices may be passed with a count of 1000 or
    // -1.
    const int32_t count = in.Int();
    using Call = void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr, ScriptingArrayPtr, int32_t, ScriptingObjectPtr, int32_t, uint8_t,
        int32_t, ScriptingObjectPtr);
    As<Call>(function)(mesh, in.Int(), nullptr, matrices, count, nullptr, in.Int(), in.Bool() ? 1 : 0, in.Int(), nullptr);
}

inline void BlitMultiTap(const void* function, GraphicsFuzzInput& in)
{
    // Of the three object arguments only the material varies, between null and destroyed; the
    // first two are null in each call.
    ScriptingObjectPtr material = in.Receiver(in.runtime.EngineClass("Material"), nullptr);
    ScriptingArrayPtr offsets = in.Array(in.runtime.EngineClass("Vector2"), static_cast<int32_t>(sizeof(Vector2f)));
    As<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingArrayPtr)>(function)(nullptr, nullptr, material, offsets);
}

inline void RandomWriteTarget(const void* function, GraphicsFuzzInput& in)
{
    As<void(int32_t, ScriptingObjectPtr)>(function)(in.Int(), nullptr);
}

// Serves both the load and the store action binding, which take the same arguments.
inline void BufferAction(const void* function, GraphicsFuzzInput& in)
{
    const RenderBuffer buffer = Buffer(in);
    As<void(const RenderBuffer*, int32_t)>(function)(&buffer, in.Int());
}

/// A camera array of 0 to 64 null elements, or null.
inline void GetAllCameras(const void* function, GraphicsFuzzInput& in)
{
    // Elements are references, so the array is made directly and not through Array, whose fuzzed
    // bytes would become made-up pointers. A byte whose low three bits are zero, such as 8, leaves
    // it null; otherwise Below(65) gives a length of 0 to 64.
    ScriptingArrayPtr cameras = nullptr;
    if ((in.reader.Byte() & 7) != 0)
        cameras = in.runtime.NewArray(in.runtime.EngineClass("Camera"), static_cast<int32_t>(sizeof(ScriptingObjectPtr)),
            static_cast<int32_t>(in.reader.Below(kGraphicsFuzzMaxArrayLength + 1)));
    As<int32_t(ScriptingArrayPtr)>(function)(cameras);
}

inline void SetTargetBuffersMRT(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr camera = in.Receiver(in.runtime.EngineClass("Camera"), nullptr);
    ScriptingArrayPtr colors = RenderBuffers(in);
    const RenderBuffer depth = Buffer(in);
    As<void(ScriptingObjectPtr, ScriptingArrayPtr, const RenderBuffer*)>(function)(camera, colors, &depth);
}
} // namespace GraphicsCameraFuzz

// Nothing to make, as the calls pass no live object to Receiver; it takes the runtime like the
// other families' prepare functions.
inline void PrepareGraphicsCameraFuzzObjects(FakeScriptingRuntime&) {}

inline void AddGraphicsCameraFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    using namespace GraphicsCameraFuzz;
    // Both this array and the vector hold plain function pointers and string literals, so copying
    // the entries is enough.
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.Graphics::Internal_SetMRTSimple", &SetMRTSimple},
        {"QueltEngine.Graphics::Internal_SetMRTFullSetup", &SetMRTFullSetup},
        {"QueltEngine.Graphics::Internal_DrawMeshInstanced", &DrawMeshInstanced},
        {"QueltEngine.Graphics::Internal_BlitMultiTap", &BlitMultiTap},
        {"QueltEngine.Graphics::Internal_SetRandomWriteTargetRT", &RandomWriteTarget},
        {"QueltEngine.RenderBufferHelper::SetLoadAction", &BufferAction},
        {"QueltEngine.RenderBufferHelper::SetStoreAction", &BufferAction},
        {"QueltEngine.Camera::GetAllCameras", &GetAllCameras},
        {"QueltEngine.Camera::SetTargetBuffersMRTImpl", &SetTargetBuffersMRT},
    };
    calls.insert(calls.end(), std::begin(added), std::end(added));
}
