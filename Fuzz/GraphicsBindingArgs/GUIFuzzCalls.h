/*
 * Builds a table of captureless lambdas, one per binding, and appends it to the caller's vector.
 * PrepareGUIFuzzObjects has to run first, because it fills the static GUIFuzzObjects that the
 * lambdas reach through GUIFuzzLive. When called, a lambda draws its arguments from the input
 * through the small GUIFuzz helpers, casts the untyped function pointer to the binding's signature
 * and calls it. Results are dropped, apart from offsets a binding allocated, which are freed. The
 * live objects are shared by these calls, so a change one call makes to them is still there for
 * the next.
 */
#pragma once
// The GUI element, GUI texture, GUI layer and RectOffset bindings the graphics binding fuzz target
// calls (none takes an array). The receivers are a live GUI texture on a GameObject with a camera,
// destroyed wrappers or null; offsets are a live block with fuzzed sides, a detached offset or
// null. An offset a call makes (Init, the border getter) is freed again within the call.
#include <iterator>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

// The pointers stay null until PrepareGUIFuzzObjects runs; until then Receiver turns its live
// choice into null, so an early call passes no live receiver. The offset is a plain member and not
// a heap block.
struct GUIFuzzObjects
{
    Camera* camera = nullptr;
    GUITexture* texture = nullptr;
    Texture2D* image = nullptr;
    RectOffset offset;
};

// One instance for the whole program, built on first use. Its static lifetime keeps the wrappers
// that point at the offset member valid after the call that made them.
inline GUIFuzzObjects& GUIFuzzLive()
{
    static GUIFuzzObjects objects;
    return objects;
}

/// The binding's native function as its signature.
template<class Function>
Function GUIFuzzFunction(const void* function)
{
    // Function is the pointer type itself, such as OffsetGetter. Nothing checks it against the
    // binding, and calling through a signature that doesn't match is undefined behaviour, so it
    // must change together with the binding.
    return reinterpret_cast<Function>(const_cast<void*>(function));
}

/// Null, a detached offset, or the live offset with fuzzed sides.
inline ScriptingObjectPtr GUIFuzzOffset(GraphicsFuzzInput& in)
{
    ScriptingClassPtr klass = in.runtime.EngineClass("RectOffset");
    // A byte of 6 gives null, 7 gives 7 % 3 = 1 and so the detached offset, and 8 gives the live
    // one. Only the live case reads four more integers, so this choice also shifts where the later
    // arguments are read from.
    switch (in.reader.Byte() % 3)
    {
    case 0:
        return nullptr;
    case 1:
        return in.runtime.DestroyedWrapper(klass);
    default:
    {
        // The block is shared, so all four sides are written again to leave nothing of an earlier
        // call. They span the whole int32 range: left 2147483647 with right 1, whose sum does not
        // fit, can reach a binding.
        RectOffset& offset = GUIFuzzLive().offset;
        offset.left = in.Int();
        offset.right = in.Int();
        offset.top = in.Int();
        offset.bottom = in.Int();
        return in.runtime.NewWrapper(klass, &offset);
    }
    }
}

inline ScriptingObjectPtr GUIFuzzTexture(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("GUITexture"), GUIFuzzLive().texture);
}

inline Rectf GUIFuzzRect(GraphicsFuzzInput& in)
{
    // Declarators of one declaration are evaluated left to right, while the order of constructor
    // arguments is unspecified. Reading into names first makes the same input give the same
    // rectangle with any compiler. The floats are raw bit patterns, so a side may be negative,
    // infinite or NaN.
    const float x = in.Float(), y = in.Float(), width = in.Float(), height = in.Float();
    return Rectf(x, y, width, height);
}

inline Vector3f GUIFuzzPosition(GraphicsFuzzInput& in)
{
    // Named first for the same fixed reading order as in GUIFuzzRect.
    const float x = in.Float(), y = in.Float(), z = in.Float();
    return Vector3f(x, y, z);
}

/// Frees the native block of an offset a binding made (its managed finaliser's work).
inline void GUIFuzzReleaseOffset(ScriptingObjectPtr offset)
{
    // Pass only a wrapper whose block a binding allocated, and only once: the wrapper's pointer is
    // not cleared here, and the live offset's block is static storage that FreeMemory must not
    // get. A null offset, or a wrapper that still holds null, frees nothing.
    if (void* block = offset != nullptr ? GetWrapperNativePointer(offset) : nullptr)
        FreeMemory(block, kMemNewDelete);
}

/// Appends this family's calls.
inline void AddGUIFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    using RectCall = void (*)(ScriptingObjectPtr, const Rectf*, Rectf*);
    using OffsetGetter = int32_t (*)(ScriptingObjectPtr);
    using OffsetSetter = void (*)(ScriptingObjectPtr, int32_t);
    using TextureSetter = void (*)(ScriptingObjectPtr, ScriptingObjectPtr);
    // The call member is a plain function pointer, which a lambda converts to only when it
    // captures nothing. State must therefore come from the input or from GUIFuzzLive.
    const GraphicsFuzzCall entries[] = {
        {"QueltEngine.RectOffset::Init",
            [](const void* function, GraphicsFuzzInput& in) {
                // The wrapper starts with a null native pointer, so whatever it holds after the
                // call was stored by the binding, and that is what gets released.
                ScriptingObjectPtr offset = in.runtime.NewWrapper(in.runtime.EngineClass("RectOffset"), nullptr);
                GUIFuzzFunction<void (*)(ScriptingObjectPtr)>(function)(offset);
                GUIFuzzReleaseOffset(offset);
            }},
        {"QueltEngine.RectOffset::Cleanup",
            [](const void* function, GraphicsFuzzInput& in) {
                // Only a null or detached offset: the live one is not the binding's to free.
                ScriptingObjectPtr offset = (in.reader.Byte() & 1) != 0 ? in.runtime.DestroyedWrapper(in.runtime.EngineClass("RectOffset")) : nullptr;
                GUIFuzzFunction<void (*)(ScriptingObjectPtr)>(function)(offset);
            }},
        {"QueltEngine.RectOffset::get_horizontal",
            [](const void* function, GraphicsFuzzInput& in) { GUIFuzzFunction<OffsetGetter>(function)(GUIFuzzOffset(in)); }},
        {"QueltEngine.RectOffset::get_vertical",
            [](const void* function, GraphicsFuzzInput& in) { GUIFuzzFunction<OffsetGetter>(function)(GUIFuzzOffset(in)); }},
        {"QueltEngine.RectOffset::set_bottom",
            [](const void* function, GraphicsFuzzInput& in) {
                // Taken in its own statement so that the offset's bytes are read before the new
                // side; as two arguments of one call their order would be unspecified.
                ScriptingObjectPtr offset = GUIFuzzOffset(in);
                GUIFuzzFunction<OffsetSetter>(function)(offset, in.Int());
            }},
        {"QueltEngine.RectOffset::INTERNAL_CALL_Add",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr offset = GUIFuzzOffset(in);
                const Rectf rect = GUIFuzzRect(in);
                // Only a place for the binding to write to; its content is not examined.
                Rectf result;
                GUIFuzzFunction<RectCall>(function)(offset, &rect, &result);
            }},
        {"QueltEngine.RectOffset::INTERNAL_CALL_Remove",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr offset = GUIFuzzOffset(in);
                const Rectf rect = GUIFuzzRect(in);
                Rectf result;
                GUIFuzzFunction<RectCall>(function)(offset, &rect, &result);
            }},
        {"QueltEngine.GUIElement::INTERNAL_CALL_HitTest",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = GUIFuzzTexture(in);
                const Vector3f position = GUIFuzzPosition(in);
                // Chosen by its own byte, independently of the texture, so a live texture can meet
                // a null or destroyed camera and the other way round.
                ScriptingObjectPtr camera = in.Receiver(in.runtime.EngineClass("Camera"), GUIFuzzLive().camera);
                GUIFuzzFunction<bool (*)(ScriptingObjectPtr, const Vector3f*, ScriptingObjectPtr)>(function)(self, &position, camera);
            }},
        {"QueltEngine.GUIElement::INTERNAL_CALL_GetScreenRect",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = GUIFuzzTexture(in);
                ScriptingObjectPtr camera = in.Receiver(in.runtime.EngineClass("Camera"), GUIFuzzLive().camera);
                Rectf result;
                GUIFuzzFunction<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, Rectf*)>(function)(self, camera, &result);
            }},
        {"QueltEngine.GUITexture::INTERNAL_set_color",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = GUIFuzzTexture(in);
                // Not clamped to 0 to 1: channels can be negative, huge or NaN.
                const float r = in.Float(), g = in.Float(), b = in.Float(), a = in.Float();
                const ColorRGBAf color(r, g, b, a);
                GUIFuzzFunction<void (*)(ScriptingObjectPtr, const ColorRGBAf*)>(function)(self, &color);
            }},
        {"QueltEngine.GUITexture::set_texture",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = GUIFuzzTexture(in);
                ScriptingObjectPtr image = in.Receiver(in.runtime.EngineClass("Texture2D"), GUIFuzzLive().image);
                GUIFuzzFunction<TextureSetter>(function)(self, image);
            }},
        {"QueltEngine.GUITexture::get_texture",
            [](const void* function, GraphicsFuzzInput& in) {
                GUIFuzzFunction<ScriptingObjectPtr (*)(ScriptingObjectPtr)>(function)(GUIFuzzTexture(in));
            }},
        {"QueltEngine.GUITexture::INTERNAL_set_pixelInset",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = GUIFuzzTexture(in);
                const Rectf inset = GUIFuzzRect(in);
                GUIFuzzFunction<void (*)(ScriptingObjectPtr, const Rectf*)>(function)(self, &inset);
            }},
        {"QueltEngine.GUITexture::get_border",
            [](const void* function, GraphicsFuzzInput& in) {
                // The returned wrapper is used for nothing but finding the block to free; a null
                // result is accepted too.
                GUIFuzzReleaseOffset(GUIFuzzFunction<ScriptingObjectPtr (*)(ScriptingObjectPtr)>(function)(GUIFuzzTexture(in)));
            }},
        {"QueltEngine.GUITexture::set_border",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = GUIFuzzTexture(in);
                ScriptingObjectPtr offset = GUIFuzzOffset(in);
                // TextureSetter fits here as well, since both setters take two wrappers.
                GUIFuzzFunction<TextureSetter>(function)(self, offset);
            }},
        {"QueltEngine.GUILayer::INTERNAL_CALL_HitTest",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = in.Receiver(in.runtime.EngineClass("GUILayer"), GUIFuzzLive().texture);
                const Vector3f position = GUIFuzzPosition(in);
                GUIFuzzFunction<ScriptingObjectPtr (*)(ScriptingObjectPtr, const Vector3f*)>(function)(self, &position);
            }},
    };
    // Copies the entries, so the local array may go; the names are string literals and the calls
    // are functions, which both outlive it.
    calls.insert(calls.end(), std::begin(entries), std::end(entries));
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareGUIFuzzObjects(FakeScriptingRuntime& runtime)
{
    GUIFuzzObjects& live = GUIFuzzLive();
    // Camera and texture share one GameObject. The casts below rely on each lookup asking for
    // exactly the type it is cast to.
    GameObject& holder = CreateGameObject("GUI fuzz", {"Transform", "Camera", "GUITexture"});
    live.camera = static_cast<Camera*>(FindComponentOfType(holder, *Camera::GetClassTypeRecord()));
    live.texture = static_cast<GUITexture*>(FindComponentOfType(holder, *GUITexture::GetClassTypeRecord()));
    // A texture is no component, so it is created on its own, and no size or pixels are given to
    // it here.
    live.image = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    // Their wrappers exist before the first input, so that the blocks freed after each call never
    // include a wrapper an engine object keeps.
    runtime.WrapperOf(*live.camera);
    runtime.WrapperOf(*live.texture);
    runtime.WrapperOf(*live.image);
}
