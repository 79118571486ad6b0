/*
 * Turns fuzz input into calls of native bindings through a table that pairs each binding's full
 * name with a small caller function. A caller receives the binding's address and the input, draws
 * a receiver and arguments, casts the address to the binding's signature and calls it, dropping
 * any result. Receivers come from one shared set of live objects, which PrepareShaderFuzzObjects
 * must fill before the first caller runs. Callers that draw several values put the earlier ones in
 * locals, because C++ leaves the evaluation order of function arguments open and the same input
 * must always give the same call.
 */
#pragma once
// The shader, variant collection and property block bindings the graphics binding fuzz target
// calls, the array-taking ones first. Property ids are kept to 64 names of each kind (ordinary and the three built-in kinds, whose
// indices pass the device tables' ends), so that the global sheet and the live block stay small
// however long the run; keyword arrays hold fuzzed strings or nulls, never fuzzed references.
#include <iterator>
#include <type_traits>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"

/// The live receivers of this family's calls, made once.
struct ShaderFuzzObjects
{
    // The shader and the collection are kept as native pointers and paired with their scripting
    // class for each call, while the block below is kept as a finished wrapper. All three are null
    // until PrepareShaderFuzzObjects has run.
    Shader* shader = nullptr;
    ShaderVariantCollection* collection = nullptr;
    /// A property block's wrapper holding its own sheet.
    ScriptingObjectPtr block = nullptr;
};

// Being a static inside an inline function, the set is one object for the whole program, however
// many source files include this header. It is built on first use.
inline ShaderFuzzObjects& GetShaderFuzzObjects()
{
    static ShaderFuzzObjects s_Objects;
    return s_Objects;
}

/// An ordinary or built-in property id of at most 64 per kind, or no name (-1).
inline int32_t ShaderFuzzPropertyID(GraphicsFuzzInput& in)
{
    // A low byte of 0xFF, one value in 256, gives the "no name" id. Otherwise the mask keeps the
    // two top bits, which select the kind, and the six low bits, which select one of 64 indices:
    // 0x40000185 becomes 0x40000005. Index 63 stays reachable, since low bytes 0x3F, 0x7F and 0xBF
    // all mask to it. Widening the mask would let the sheets grow with the length of the run.
    const int32_t raw = in.Int();
    return (raw & 0xFF) == 0xFF ? -1 : int32_t(uint32_t(raw) & 0xC000003Fu);
}

// Draws a receiver for instance calls on Shader, built from the scripting class and the shared
// live shader. ShaderFuzzVariantCall also uses it for an ordinary argument.
inline ScriptingObjectPtr ShaderFuzzShaderReceiver(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("Shader"), GetShaderFuzzObjects().shader);
}

// The same for ShaderVariantCollection. Each call gets the one shared collection, so variants
// added by one input are still there for later ones unless a remove or clear call takes them out.
inline ScriptingObjectPtr ShaderFuzzCollectionReceiver(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("ShaderVariantCollection"), GetShaderFuzzObjects().collection);
}

/// Null, a block without a sheet, or the live block.
inline ScriptingObjectPtr ShaderFuzzBlockReceiver(GraphicsFuzzInput& in)
{
    return in.Block(GetShaderFuzzObjects().block);
}

/// A string array of 0 to 8 fuzzed strings or nulls, or null.
inline ScriptingArrayPtr ShaderFuzzKeywords(GraphicsFuzzInput& in)
{
    // One choice byte in eight yields a null array. This differs from the empty array that a
    // length of 0 gives below, so a binding meets both cases.
    const uint8_t choice = in.reader.Byte();
    if ((choice & 7) == 0)
        return nullptr;
    const int32_t length = int32_t(in.reader.Below(9));
    // The elements are string references, so the element size is that of a pointer and not of any
    // text.
    ScriptingArrayPtr array = in.runtime.NewArray(in.runtime.Class("System", "String"), int32_t(sizeof(void*)), length);
    for (int32_t i = 0; i < length; ++i)
        SetScriptingArrayElementString(array, i, in.String());
    return array;
}

// Casts a binding's untyped address to a typed function pointer. Nothing checks the match: calling
// through a type that differs from the real one is undefined behaviour, so each use must spell out
// the binding's exact result and parameter types.
template<class Function>
Function* ShaderFuzzFunction(const void* function)
{
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

/// The element class and size of the arrays a call of `kind` takes: 0 floats, 1 vectors, 2 matrices.
inline ScriptingClassPtr ShaderFuzzElementClass(GraphicsFuzzInput& in, int kind)
{
    return kind == 0 ? in.runtime.Class("System", "Single") : in.runtime.EngineClass(kind == 1 ? "Vector4" : "Matrix4x4");
}
// Indexed by the same kind as ShaderFuzzElementClass, and the two must stay in step: one 4-byte
// float, four floats for a vector (16 bytes), sixteen for a matrix (64 bytes). A wrong size would
// make the array's storage disagree with its class.
constexpr int32_t kShaderFuzzElementSizes[3] = {4, 16, 64};

// Calls a global array setter with an id, an array and a count. Kind picks the element class and
// size at compile time, so each instantiation is a plain function whose address fits in the table.
template<int Kind>
void ShaderFuzzSetGlobalArray(const void* function, GraphicsFuzzInput& in)
{
    const int32_t nameID = ShaderFuzzPropertyID(in);
    ScriptingArrayPtr values = in.Array(ShaderFuzzElementClass(in, Kind), kShaderFuzzElementSizes[Kind]);
    // The count is drawn by itself and not taken from the array, so it may be negative, zero or
    // larger than the array's length. It is the one read left in the argument list, which keeps
    // the order of reads fixed.
    ShaderFuzzFunction<void(int32_t, ScriptingArrayPtr, int32_t)>(function)(nameID, values, in.Int());
}

// Calls a getter that fills a list the caller passes in. The list's element class and size follow
// Kind, so they agree with the type of value the binding is named for.
template<int Kind>
void ShaderFuzzGetGlobalList(const void* function, GraphicsFuzzInput& in)
{
    const int32_t nameID = ShaderFuzzPropertyID(in);
    ScriptingObjectPtr list = in.List(ShaderFuzzElementClass(in, Kind), kShaderFuzzElementSizes[Kind]);
    ShaderFuzzFunction<void(int32_t, ScriptingObjectPtr)>(function)(nameID, list);
}

// The property block form of ShaderFuzzSetGlobalArray. The receiver is drawn first and passed
// first, and the count is again independent of the array's length.
template<int Kind>
void ShaderFuzzSetBlockArray(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = ShaderFuzzBlockReceiver(in);
    const int32_t nameID = ShaderFuzzPropertyID(in);
    ScriptingArrayPtr values = in.Array(ShaderFuzzElementClass(in, Kind), kShaderFuzzElementSizes[Kind]);
    ShaderFuzzFunction<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr, int32_t)>(function)(self, nameID, values, in.Int());
}

// The property block form of ShaderFuzzGetGlobalList, with the receiver drawn ahead of the id and
// the list.
template<int Kind>
void ShaderFuzzGetBlockList(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = ShaderFuzzBlockReceiver(in);
    const int32_t nameID = ShaderFuzzPropertyID(in);
    ScriptingObjectPtr list = in.List(ShaderFuzzElementClass(in, Kind), kShaderFuzzElementSizes[Kind]);
    ShaderFuzzFunction<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>(function)(self, nameID, list);
}

// Serves the add, remove and contains bindings alike, since all three are called with one
// signature: collection, shader, pass type and keywords, with a bool result. The pass type is any
// fuzzed integer and is not limited to real passes.
inline void ShaderFuzzVariantCall(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = ShaderFuzzCollectionReceiver(in);
    ScriptingObjectPtr shader = ShaderFuzzShaderReceiver(in);
    const int32_t passType = in.Int();
    ScriptingArrayPtr keywords = ShaderFuzzKeywords(in);
    ShaderFuzzFunction<bool(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, ScriptingArrayPtr)>(function)(self, shader, passType, keywords);
}

/// A call of one fuzzed string; `Result` is the binding's own result type, which the call must
/// name exactly.
template<class Result>
void ShaderFuzzStringCall(const void* function, GraphicsFuzzInput& in)
{
    ShaderFuzzFunction<Result(ScriptingStringPtr)>(function)(in.String());
}

/// A global vector or matrix call: an id, then the value by pointer (`Value` const for setters).
template<class Value>
void ShaderFuzzGlobalValueCall(const void* function, GraphicsFuzzInput& in)
{
    using Stored = std::remove_const_t<Value>;
    const int32_t nameID = ShaderFuzzPropertyID(in);
    // The value is left uninitialised because the loop below fills it float by float: 4 rounds for
    // a vector or colour, 16 for a matrix. This needs a type made wholly of floats, as a trailing
    // part smaller than a float would stay unset.
    Stored value;
    float* floats = reinterpret_cast<float*>(&value);
    for (size_t i = 0; i < sizeof(Stored) / sizeof(float); ++i)
        floats[i] = in.Float();
    // A getter's value is filled as well, so getters and setters draw their input alike and the
    // binding writes over known contents. For setters the pointer gains const here, matching the
    // signature named by Value.
    ShaderFuzzFunction<void(int32_t, Value*)>(function)(nameID, &value);
}

/// The same on a property block receiver.
template<class Value>
void ShaderFuzzBlockValueCall(const void* function, GraphicsFuzzInput& in)
{
    using Stored = std::remove_const_t<Value>;
    // Only the receiver is new compared with ShaderFuzzGlobalValueCall. It is drawn before the id
    // and the floats, as in the other block callers.
    ScriptingObjectPtr self = ShaderFuzzBlockReceiver(in);
    const int32_t nameID = ShaderFuzzPropertyID(in);
    Stored value;
    float* floats = reinterpret_cast<float*>(&value);
    for (size_t i = 0; i < sizeof(Stored) / sizeof(float); ++i)
        floats[i] = in.Float();
    ShaderFuzzFunction<void(ScriptingObjectPtr, int32_t, Value*)>(function)(self, nameID, &value);
}

/// Appends this family's calls.
inline void AddShaderFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    // Bindings with the same signature share a template instance, and the rest get a lambda
    // without captures. A new entry must name the binding exactly and pair it with a caller of its
    // true signature, as the compiler can't check one against the other.
    const GraphicsFuzzCall family[] = {
        {"QueltEngine.Shader::SetGlobalFloatArrayImpl", &ShaderFuzzSetGlobalArray<0>},
        {"QueltEngine.Shader::SetGlobalVectorArrayImpl", &ShaderFuzzSetGlobalArray<1>},
        {"QueltEngine.Shader::SetGlobalMatrixArrayImpl", &ShaderFuzzSetGlobalArray<2>},
        {"QueltEngine.Shader::GetGlobalFloatArrayImplList", &ShaderFuzzGetGlobalList<0>},
        {"QueltEngine.Shader::GetGlobalVectorArrayImplList", &ShaderFuzzGetGlobalList<1>},
        {"QueltEngine.Shader::GetGlobalMatrixArrayImplList", &ShaderFuzzGetGlobalList<2>},
        {"QueltEngine.ShaderVariantCollection::AddInternal", &ShaderFuzzVariantCall},
        {"QueltEngine.ShaderVariantCollection::RemoveInternal", &ShaderFuzzVariantCall},
        {"QueltEngine.ShaderVariantCollection::ContainsInternal", &ShaderFuzzVariantCall},
        {"QueltEngine.MaterialPropertyBlock::SetFloatArrayImpl", &ShaderFuzzSetBlockArray<0>},
        {"QueltEngine.MaterialPropertyBlock::SetVectorArrayImpl", &ShaderFuzzSetBlockArray<1>},
        {"QueltEngine.MaterialPropertyBlock::SetMatrixArrayImpl", &ShaderFuzzSetBlockArray<2>},
        {"QueltEngine.MaterialPropertyBlock::GetFloatArrayImplList", &ShaderFuzzGetBlockList<0>},
        {"QueltEngine.MaterialPropertyBlock::GetVectorArrayImplList", &ShaderFuzzGetBlockList<1>},
        {"QueltEngine.MaterialPropertyBlock::GetMatrixArrayImplList", &ShaderFuzzGetBlockList<2>},
        {"QueltEngine.Shader::GetGlobalFloatArrayImpl",
            [](const void* function, GraphicsFuzzInput& in) {
                ShaderFuzzFunction<ScriptingArrayPtr(int32_t)>(function)(ShaderFuzzPropertyID(in));
            }},
        {"QueltEngine.Shader::GetGlobalMatrixArrayImpl",
            [](const void* function, GraphicsFuzzInput& in) {
                ShaderFuzzFunction<ScriptingArrayPtr(int32_t)>(function)(ShaderFuzzPropertyID(in));
            }},
        {"QueltEngine.MaterialPropertyBlock::GetVectorArrayImpl",
            [](const void* function, GraphicsFuzzInput& in) {
                // The receiver needs a local here because the id is drawn inside the argument
                // list. Drawing both there would let compilers differ in which one takes its input
                // first.
                ScriptingObjectPtr self = ShaderFuzzBlockReceiver(in);
                ShaderFuzzFunction<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>(function)(self, ShaderFuzzPropertyID(in));
            }},
        {"QueltEngine.Shader::ExtractArrayFromList",
            [](const void* function, GraphicsFuzzInput& in) {
                // The list is always one of 4-byte floats, so this entry doesn't vary the element
                // type.
                ScriptingObjectPtr list = in.List(in.runtime.Class("System", "Single"), 4);
                ShaderFuzzFunction<ScriptingArrayPtr(ScriptingObjectPtr)>(function)(list);
            }},
        {"QueltEngine.Shader::PropertyToID", &ShaderFuzzStringCall<int32_t>},
        {"QueltEngine.Shader::TagToID", &ShaderFuzzStringCall<int32_t>},
        {"QueltEngine.Shader::IsKeywordEnabled", &ShaderFuzzStringCall<bool>},
        {"QueltEngine.Shader::EnableKeyword", &ShaderFuzzStringCall<void>},
        {"QueltEngine.Shader::DisableKeyword", &ShaderFuzzStringCall<void>},
        {"QueltEngine.Shader::Find", &ShaderFuzzStringCall<ScriptingObjectPtr>},
        {"QueltEngine.Shader::set_globalRenderPipeline", &ShaderFuzzStringCall<void>},
        {"QueltEngine.Shader::IDToTag",
            [](const void* function, GraphicsFuzzInput& in) { ShaderFuzzFunction<ScriptingStringPtr(int32_t)>(function)(in.Int()); }},
        {"QueltEngine.Shader::set_globalMaximumLOD",
            [](const void* function, GraphicsFuzzInput& in) { ShaderFuzzFunction<void(int32_t)>(function)(in.Int()); }},
        {"QueltEngine.Shader::SetGlobalFloatImpl",
            [](const void* function, GraphicsFuzzInput& in) {
                // The id is fixed in a local first, then the float is drawn as the last argument.
                const int32_t nameID = ShaderFuzzPropertyID(in);
                ShaderFuzzFunction<void(int32_t, float)>(function)(nameID, in.Float());
            }},
        {"QueltEngine.Shader::GetGlobalIntImpl",
            [](const void* function, GraphicsFuzzInput& in) { ShaderFuzzFunction<int32_t(int32_t)>(function)(ShaderFuzzPropertyID(in)); }},
        {"QueltEngine.Shader::INTERNAL_CALL_SetGlobalVectorImpl", &ShaderFuzzGlobalValueCall<const Vector4f>},
        {"QueltEngine.Shader::INTERNAL_CALL_SetGlobalColorImpl", &ShaderFuzzGlobalValueCall<const ColorRGBAf>},
        {"QueltEngine.Shader::INTERNAL_CALL_GetGlobalVectorImpl", &ShaderFuzzGlobalValueCall<Vector4f>},
        {"QueltEngine.Shader::INTERNAL_CALL_SetGlobalMatrixImpl", &ShaderFuzzGlobalValueCall<const Matrix4x4f>},
        {"QueltEngine.Shader::INTERNAL_CALL_GetGlobalMatrixImpl", &ShaderFuzzGlobalValueCall<Matrix4x4f>},
        {"QueltEngine.Shader::GetGlobalTextureImpl",
            [](const void* function, GraphicsFuzzInput& in) {
                ShaderFuzzFunction<ScriptingObjectPtr(int32_t)>(function)(ShaderFuzzPropertyID(in));
            }},
        {"QueltEngine.Shader::set_maximumLOD",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = ShaderFuzzShaderReceiver(in);
                ShaderFuzzFunction<void(ScriptingObjectPtr, int32_t)>(function)(self, in.Int());
            }},
        {"QueltEngine.Shader::get_renderQueue",
            [](const void* function, GraphicsFuzzInput& in) {
                ShaderFuzzFunction<int32_t(ScriptingObjectPtr)>(function)(ShaderFuzzShaderReceiver(in));
            }},
        {"QueltEngine.ShaderVariantCollection::Clear",
            [](const void* function, GraphicsFuzzInput& in) {
                ShaderFuzzFunction<void(ScriptingObjectPtr)>(function)(ShaderFuzzCollectionReceiver(in));
            }},
        {"QueltEngine.ShaderVariantCollection::get_variantCount",
            [](const void* function, GraphicsFuzzInput& in) {
                ShaderFuzzFunction<int32_t(ScriptingObjectPtr)>(function)(ShaderFuzzCollectionReceiver(in));
            }},
        {"QueltEngine.MaterialPropertyBlock::SetFloatImpl",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = ShaderFuzzBlockReceiver(in);
                const int32_t nameID = ShaderFuzzPropertyID(in);
                ShaderFuzzFunction<void(ScriptingObjectPtr, int32_t, float)>(function)(self, nameID, in.Float());
            }},
        {"QueltEngine.MaterialPropertyBlock::GetFloatImpl",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = ShaderFuzzBlockReceiver(in);
                ShaderFuzzFunction<float(ScriptingObjectPtr, int32_t)>(function)(self, ShaderFuzzPropertyID(in));
            }},
        {"QueltEngine.MaterialPropertyBlock::INTERNAL_CALL_SetColorImpl", &ShaderFuzzBlockValueCall<const ColorRGBAf>},
        {"QueltEngine.MaterialPropertyBlock::INTERNAL_CALL_GetVectorImpl", &ShaderFuzzBlockValueCall<Vector4f>},
        {"QueltEngine.MaterialPropertyBlock::INTERNAL_CALL_SetMatrixImpl", &ShaderFuzzBlockValueCall<const Matrix4x4f>},
        {"QueltEngine.MaterialPropertyBlock::INTERNAL_CALL_GetMatrixImpl", &ShaderFuzzBlockValueCall<Matrix4x4f>},
        {"QueltEngine.MaterialPropertyBlock::GetTextureImpl",
            [](const void* function, GraphicsFuzzInput& in) {
                ScriptingObjectPtr self = ShaderFuzzBlockReceiver(in);
                ShaderFuzzFunction<ScriptingObjectPtr(ScriptingObjectPtr, int32_t)>(function)(self, ShaderFuzzPropertyID(in));
            }},
        {"QueltEngine.MaterialPropertyBlock::Clear",
            [](const void* function, GraphicsFuzzInput& in) {
                ShaderFuzzFunction<void(ScriptingObjectPtr)>(function)(ShaderFuzzBlockReceiver(in));
            }},
    };
    // The entries are copied, as the table is a local array that ends with this function. Calls
    // already in the vector from other families are kept.
    calls.insert(calls.end(), std::begin(family), std::end(family));
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareShaderFuzzObjects(FakeScriptingRuntime& runtime)
{
    // The reference reaches the shared static set, so the assignments below are what the receiver
    // helpers later hand out. Running this again would replace the pointers and leave the earlier
    // objects without an owner here.
    ShaderFuzzObjects& objects = GetShaderFuzzObjects();
    objects.shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    objects.collection = static_cast<ShaderVariantCollection*>(CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
    // The sheet is created here and handed to the wrapper as its native part, which makes this the
    // live block among the choices of ShaderFuzzBlockReceiver.
    objects.block = runtime.NewWrapper(runtime.EngineClass("MaterialPropertyBlock"), NewSharedParameterSheet(kMemRenderer));
}
