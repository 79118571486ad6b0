/*
 * Turns a fuzz input's bytes into the arguments of one texture binding and calls it through a
 * pointer that carries no signature. AddTextureFuzzCalls pairs binding names with callers; the
 * fuzz target looks each name up and hands the caller the registered function. A caller draws its
 * receiver first, if the binding has one, then the other arguments, casts the pointer with As, and
 * leaves returned arrays and raised exceptions to the target. PrepareTextureFuzzObjects has to run
 * before the first call, because it fills Live; all inputs share those textures, so whatever a
 * call changes on one is still there for the next input.
 */
#pragma once
// The texture and texture kind bindings the graphics binding fuzz target calls, the array-taking
// ones first: pixel arrays of fuzzed length (or null) beside fuzzed positions, block sizes, faces,
// slices and mip levels; raw bytes; texture arrays of null, destroyed and live wrappers for the
// atlas; size arrays with result lists; and null, destroyed or live receivers of every kind.
// Block sizes stay within a few hundred texels a side so that a read's managed array stays small
// (a script may ask for more; the fuzzer's memory may not).
#include <cstdint>
#include <iterator>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Kinds/SparseTexture.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

class FakeScriptingRuntime;

namespace TextureFuzzCalls
{
// Nothing checks Function against the binding: each caller's Call alias has to repeat the
// registered function's exact parameter list and return type, and must change with it, or the
// arguments arrive garbled.
template<class Function>
Function* As(const void* function)
{
    // The const_cast comes first because reinterpret_cast may not drop const.
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

/// The live texture of each kind the calls use as receiver (null where the device refused it).
struct LiveTextures
{
    Texture2D* texture2D = nullptr;
    // Differs from texture2D in that its readable flag is cleared, so pixel calls also meet a live
    // texture that does not allow reading.
    Texture2D* unreadable2D = nullptr;
    Cubemap* cubemap = nullptr;
    Texture3D* volume = nullptr;
    Texture2DArray* array = nullptr;
    CubemapArray* cubemapArray = nullptr;
    SparseTexture* sparse = nullptr;
};

// The one instance shared by preparation and callers. Callers read it when they run, not when they
// are registered, so the pointers may still be null while the call list is built.
inline LiveTextures& Live()
{
    static LiveTextures live;
    return live;
}

// Nothing ties className to Kind, so the caller must name the managed class that stands for the
// type of `live`.
template<class Kind>
ScriptingObjectPtr Receiver(GraphicsFuzzInput& in, const char* className, Kind* live)
{
    return in.Receiver(in.runtime.EngineClass(className), live);
}

/// A position or side of -8 to 263: around and past the live textures' sizes, never large enough
/// for a read's array to be big.
inline int32_t Side(GraphicsFuzzInput& in)
{
    return static_cast<int32_t>(in.reader.Below(272)) - 8;
}

/// A mip level, face or slice index of -2 to 37.
inline int32_t Index(GraphicsFuzzInput& in)
{
    return static_cast<int32_t>(in.reader.Below(40)) - 2;
}

// The 16 is the element size in bytes, four floats for a Color. It has to match the managed
// struct, since it sets the block's length and so the place where the address sanitizer reports an
// overrun.
inline ScriptingArrayPtr Colors(GraphicsFuzzInput& in)
{
    return in.Array(in.runtime.EngineClass("Color"), 16);
}

// Four bytes an element, one for each channel.
inline ScriptingArrayPtr Colors32(GraphicsFuzzInput& in)
{
    return in.Array(in.runtime.EngineClass("Color32"), 4);
}

inline ScriptingArrayPtr Bytes(GraphicsFuzzInput& in)
{
    return in.Array(in.runtime.Class("System", "Byte"), 1);
}

/// The 2D texture receiver: null, destroyed, the readable one or the unreadable one.
inline ScriptingObjectPtr Texture2DReceiver(GraphicsFuzzInput& in)
{
    // The low bit chooses the live candidate before in.Receiver decides between null, destroyed
    // and live, so this byte is used up even when the receiver ends up null.
    return Receiver(in, "Texture2D", (in.reader.Byte() & 1) != 0 ? Live().texture2D : Live().unreadable2D);
}

// The array's length is drawn independently of width and height, so it is often too short or too
// long for the block.
inline void SetPixels(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t);
    // Arguments are drawn into locals one statement at a time, with at most one draw left inside
    // the call itself. C++ does not fix the order in which call arguments are evaluated, so two
    // draws there could make the same input mean different calls under different compilers.
    ScriptingObjectPtr self = Texture2DReceiver(in);
    const int32_t x = Side(in), y = Side(in), width = Side(in), height = Side(in);
    ScriptingArrayPtr colors = Colors(in);
    As<Call>(function)(self, x, y, width, height, colors, Index(in));
}

// Huge sides cost no memory here, because the array's length does not follow them. A block of
// 65536 x 65536 shows what is at stake: its count is 2^32, which is 0 when kept in 32 bits and
// would then match an empty array.
inline void SetBlockOfPixels32(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t);
    ScriptingObjectPtr self = Texture2DReceiver(in);
    // Block sides are the whole 32-bit range here: the product check itself is under test.
    const int32_t x = Side(in), y = Side(in), width = in.Int(), height = in.Int();
    ScriptingArrayPtr colors = Colors32(in);
    As<Call>(function)(self, x, y, width, height, colors, Index(in));
}

inline void SetAllPixels32(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t);
    ScriptingObjectPtr self = Texture2DReceiver(in);
    ScriptingArrayPtr colors = Colors32(in);
    As<Call>(function)(self, colors, Index(in));
}

inline void LoadRawArray(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, ScriptingArrayPtr);
    ScriptingObjectPtr self = Texture2DReceiver(in);
    As<Call>(function)(self, Bytes(in));
}

// Unlike the setters, the binding sizes its result from the arguments, which is why the sides
// normally come from Side: the largest block is 263 x 263, or 69169 colors.
inline void GetPixels(const void* function, GraphicsFuzzInput& in)
{
    using Call = ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t);
    ScriptingObjectPtr self = Texture2DReceiver(in);
    const int32_t x = Side(in), y = Side(in);
    // Not const, since one byte value in four replaces both. Setting bit 16 makes a non-negative
    // side at least 65536, and 65536 * 65536 is 2^32, one more than 32 bits can hold.
    int32_t width = Side(in), height = Side(in);
    // One in four asks for a block whose count overflows 32 bits (answered with null).
    if ((in.reader.Byte() & 3) == 0)
        width = in.Int() | 0x10000, height = in.Int() | 0x10000;
    As<Call>(function)(self, x, y, width, height, Index(in));
}

inline void GetPixels32(const void* function, GraphicsFuzzInput& in)
{
    using Call = ScriptingArrayPtr(ScriptingObjectPtr, int32_t);
    ScriptingObjectPtr self = Texture2DReceiver(in);
    As<Call>(function)(self, Index(in));
}

inline void PackTextures(const void* function, GraphicsFuzzInput& in)
{
    using Call = ScriptingArrayPtr(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t, bool);
    ScriptingObjectPtr self = Texture2DReceiver(in);
    ScriptingArrayPtr textures = nullptr;
    // Zero in the low three bits, one byte value in eight, leaves the array null.
    if ((in.reader.Byte() & 7) != 0)
    {
        // Zero to eight elements drawn from only two live textures, so the list can be empty,
        // repeat a texture or contain the receiver itself.
        const int32_t length = static_cast<int32_t>(in.reader.Below(9));
        textures = in.runtime.NewArray(in.runtime.EngineClass("Texture2D"), sizeof(ScriptingObjectPtr), length);
        for (int32_t i = 0; i < length; ++i)
            *static_cast<ScriptingObjectPtr*>(GetScriptingArrayElementPtr(textures, i, sizeof(ScriptingObjectPtr))) =
                Texture2DReceiver(in);
    }
    // Index and Side serve only for their ranges here: a padding of -2 to 37 and an atlas limit of
    // -8 to 263, so zero and negative values reach the binding too.
    const int32_t padding = Index(in);
    const int32_t maximumAtlasSize = Side(in);
    As<Call>(function)(self, textures, padding, maximumAtlasSize, in.Bool());
}

// A static binding, so no receiver is drawn. The sizes are Vector2 elements of 8 bytes, and the
// result list holds Rects of 16.
inline void GenerateAtlas(const void* function, GraphicsFuzzInput& in)
{
    using Call = bool(ScriptingArrayPtr, int32_t, int32_t, ScriptingObjectPtr);
    ScriptingArrayPtr sizes = in.Array(in.runtime.EngineClass("Vector2"), 8);
    const int32_t padding = Index(in);
    const int32_t atlasSize = Side(in);
    ScriptingObjectPtr results = nullptr;
    if ((in.reader.Byte() & 7) != 0)
    {
        // The list's count is drawn below capacity + 1 and so never exceeds the capacity; the
        // added 1 also keeps the bound above zero when the capacity is 0. Both an empty list and a
        // full one can come up.
        const int32_t capacity = static_cast<int32_t>(in.reader.Below(kGraphicsFuzzMaxArrayLength + 1));
        results = in.runtime.NewList(in.runtime.EngineClass("Rect"), 16, capacity,
            static_cast<int32_t>(in.reader.Below(static_cast<uint32_t>(capacity) + 1)));
    }
    As<Call>(function)(sizes, padding, atlasSize, results);
}

inline void CubemapSetPixels(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t);
    ScriptingObjectPtr self = Receiver(in, "Cubemap", Live().cubemap);
    ScriptingArrayPtr colors = Colors(in);
    const int32_t face = Index(in);
    As<Call>(function)(self, colors, face, Index(in));
}

inline void CubemapGetPixels(const void* function, GraphicsFuzzInput& in)
{
    using Call = ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t);
    ScriptingObjectPtr self = Receiver(in, "Cubemap", Live().cubemap);
    const int32_t face = Index(in);
    As<Call>(function)(self, face, Index(in));
}

// The Color and Color32 bindings share one native signature, so the flag changes only the element
// class and size. Just the chosen branch runs, so one array is drawn from the input, not two.
template<bool Colors32Form>
void VolumeSetPixels(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t);
    ScriptingObjectPtr self = Receiver(in, "Texture3D", Live().volume);
    ScriptingArrayPtr colors = Colors32Form ? Colors32(in) : Colors(in);
    As<Call>(function)(self, colors, Index(in));
}

template<bool Colors32Form>
void ArraySetPixels(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t);
    ScriptingObjectPtr self = Receiver(in, "Texture2DArray", Live().array);
    ScriptingArrayPtr colors = Colors32Form ? Colors32(in) : Colors(in);
    const int32_t element = Index(in);
    As<Call>(function)(self, colors, element, Index(in));
}

inline void ArrayGetPixels(const void* function, GraphicsFuzzInput& in)
{
    using Call = ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t);
    ScriptingObjectPtr self = Receiver(in, "Texture2DArray", Live().array);
    const int32_t element = Index(in);
    As<Call>(function)(self, element, Index(in));
}

// Face, element and mip level are drawn separately, so one call can combine a valid face with an
// element or level that is out of range.
template<bool Colors32Form>
void CubemapArraySetPixels(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t, int32_t);
    ScriptingObjectPtr self = Receiver(in, "CubemapArray", Live().cubemapArray);
    ScriptingArrayPtr colors = Colors32Form ? Colors32(in) : Colors(in);
    const int32_t face = Index(in), element = Index(in);
    As<Call>(function)(self, colors, face, element, Index(in));
}

inline void CubemapArrayGetPixels(const void* function, GraphicsFuzzInput& in)
{
    using Call = ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t);
    ScriptingObjectPtr self = Receiver(in, "CubemapArray", Live().cubemapArray);
    const int32_t face = Index(in), element = Index(in);
    As<Call>(function)(self, face, element, Index(in));
}

// Raw picks a byte array over a Color32 array; the tile coordinates and mip level are drawn first
// in both forms.
template<bool Raw>
void SparseUpdateTile(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, ScriptingArrayPtr);
    ScriptingObjectPtr self = Receiver(in, "SparseTexture", Live().sparse);
    const int32_t tileX = Index(in), tileY = Index(in), mip = Index(in);
    As<Call>(function)(self, tileX, tileY, mip, Raw ? Bytes(in) : Colors32(in));
}

// `create` is a plain function pointer, so the lambdas passed for it cannot capture anything.
template<class Kind>
Kind* MakeLive(FakeScriptingRuntime& runtime, bool (*create)(Kind&))
{
    Kind* texture = static_cast<Kind*>(CreateObjectOfType(Kind::GetClassTypeRecord()));
    if (texture == nullptr)
        return nullptr;
    if (!create(*texture))
    {
        // Destroying a refused texture here means that Live holds either null or a texture whose
        // create step succeeded.
        DestroyObjectInstance(texture);
        return nullptr;
    }
    // Its wrapper is made now, so that it outlives the blocks each input frees.
    runtime.WrapperOf(*texture);
    return texture;
}
} // namespace TextureFuzzCalls

// Has to run before the target records its starting block count. Wrappers made after that would
// count as an input's own blocks, which are released when the input ends.
inline void PrepareTextureFuzzObjects(FakeScriptingRuntime& runtime)
{
    using namespace TextureFuzzCalls;
    // Changed through the reference, so the flags are set for the creations below and remain set
    // for the calls that follow.
    GpuCapabilities& caps = GetGpuCapabilities();
    caps.supports3DTextures = true;
    caps.supports2DArrayTextures = true;
    caps.supportsCubemapArrayTextures = true;
    LiveTextures& live = Live();
    // As made, 8 x 8 with mipmaps has the levels 8, 4, 2 and 1, so mip indices 0 to 3 exist and
    // the rest of Index's range does not.
    live.texture2D = MakeLive<Texture2D>(runtime,
        [](Texture2D& t) { return t.CreatePixelStorage(8, 8, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0); });
    live.unreadable2D = MakeLive<Texture2D>(runtime, [](Texture2D& t) {
        const bool created = t.CreatePixelStorage(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
        t.SetIsReadable(false);
        return created;
    });
    live.cubemap = MakeLive<Cubemap>(runtime,
        [](Cubemap& t) { return t.CreatePixelStorage(4, 4, kTexFormatRGBA32, kTexCreateMipMaps, 6, -1, 0); });
    live.volume = MakeLive<Texture3D>(runtime, [](Texture3D& t) { return t.CreatePixelStorage(4, 2, 4, kTexFormatRGBA32, true); });
    // With three slices, element indices 0 to 2 exist, while -2, -1 and 3 to 37 test the range
    // check.
    live.array = MakeLive<Texture2DArray>(runtime,
        [](Texture2DArray& t) { return t.CreatePixelStorage(4, 4, 3, kTexFormatRGBA32, true); });
    live.cubemapArray = MakeLive<CubemapArray>(runtime,
        [](CubemapArray& t) { return t.CreatePixelStorage(4, 4, 2, kTexFormatRGBA32, true); });
    // Not created: every tile call meets the refusals before the device.
    live.sparse = MakeLive<SparseTexture>(runtime, [](SparseTexture&) { return true; });
}

// Each name must match a registered binding exactly, or the target prints it and aborts at
// startup. The position counts as well: the first two input bytes, taken modulo the number of
// entries, choose the call (bytes 1 and 2 give 258), so adding, removing or moving an entry
// changes which binding a saved input reaches.
inline void AddTextureFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    using namespace TextureFuzzCalls;
    const GraphicsFuzzCall textureCalls[] = {
        {"QueltEngine.Texture2D::SetPixels", &SetPixels},
        {"QueltEngine.Texture2D::SetAllPixels32", &SetAllPixels32},
        {"QueltEngine.Texture2D::SetBlockOfPixels32", &SetBlockOfPixels32},
        {"QueltEngine.Texture2D::LoadRawTextureData_ImplArray", &LoadRawArray},
        {"QueltEngine.Texture2D::GetPixels", &GetPixels},
        {"QueltEngine.Texture2D::GetPixels32", &GetPixels32},
        {"QueltEngine.Texture2D::PackTextures", &PackTextures},
        {"QueltEngine.Texture2D::GenerateAtlasInternal", &GenerateAtlas},
        {"QueltEngine.Cubemap::SetPixels", &CubemapSetPixels},
        {"QueltEngine.Cubemap::GetPixels", &CubemapGetPixels},
        {"QueltEngine.Texture3D::SetPixels", &VolumeSetPixels<false>},
        {"QueltEngine.Texture3D::SetPixels32", &VolumeSetPixels<true>},
        {"QueltEngine.Texture2DArray::SetPixels", &ArraySetPixels<false>},
        {"QueltEngine.Texture2DArray::SetPixels32", &ArraySetPixels<true>},
        {"QueltEngine.Texture2DArray::GetPixels32", &ArrayGetPixels},
        {"QueltEngine.CubemapArray::SetPixels", &CubemapArraySetPixels<false>},
        {"QueltEngine.CubemapArray::SetPixels32", &CubemapArraySetPixels<true>},
        {"QueltEngine.CubemapArray::GetPixels", &CubemapArrayGetPixels},
        {"QueltEngine.SparseTexture::UpdateTile", &SparseUpdateTile<false>},
        {"QueltEngine.SparseTexture::UpdateTileRaw", &SparseUpdateTile<true>},
    };
    calls.insert(calls.end(), std::begin(textureCalls), std::end(textureCalls));
}
