/*
 * Each wrapper function reads its arguments from the fuzz input and calls one native material
 * binding through a pointer cast to that binding's signature. A table pairs binding names with
 * wrappers, and bindings with the same argument shape share one. The preparation step must run
 * before any of these calls, because it fills the shared material pointer that every receiver is
 * built from. Wrappers read the input in a fixed order, storing values in locals and leaving at
 * most one read inside the final call, so that the same bytes give the same arguments under every
 * compiler. Results the bindings return are dropped.
 */
#pragma once
// The material bindings the graphics binding fuzz target calls, the array-taking ones first: fuzzed
// name IDs, counts beside arrays of fuzzed length (or null), lists of fuzzed capacity and size
// (or null), strings and string arrays, pass indices, blend factors and null, destroyed or live
// materials.
#include <cstdint>
#include <iterator>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Materials/Material.h"

/// The binding's native function with its own signature.
template<class Function>
Function* MaterialFuzzAs(const void* function)
{
    // The const has to be removed separately, since reinterpret_cast may not drop it. Nothing
    // checks the signature here: a Function that differs from the binding's real parameters or
    // result makes the call undefined.
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

/// The live material the calls use as receiver and as source.
inline Material*& MaterialFuzzLive()
{
    // Stays null until the preparation step assigns it. The function returns a reference to this
    // pointer, which is what lets that step store the material through it.
    static Material* live = nullptr;
    return live;
}

inline ScriptingClassPtr MaterialFuzzClass(GraphicsFuzzInput& in)
{
    return in.runtime.EngineClass("Material");
}

// Reads input bytes on each call, so calling it twice in one wrapper can give two different kinds
// of receiver.
inline ScriptingObjectPtr MaterialFuzzReceiver(GraphicsFuzzInput& in)
{
    return in.Receiver(MaterialFuzzClass(in), MaterialFuzzLive());
}

/// The element class and size of each array form: float, vector, colour, matrix.
struct MaterialFuzzArrayForm
{
    const char* nameSpace;
    const char* className;
    // Bytes per element; it has to agree with the managed class, because the arrays and lists are
    // created from the two together.
    int32_t elementSize;
};
// The position in this table is the Form template argument: 0 is float, 1 vector, 2 colour and 3
// matrix. Reordering the rows would silently change which element type each binding in the call
// table gets. Vector and colour are both 16 bytes and differ only in their class.
inline constexpr MaterialFuzzArrayForm kMaterialFuzzArrayForms[] = {
    {"System", "Single", 4}, {"QueltEngine", "Vector4", 16}, {"QueltEngine", "Color", 16}, {"QueltEngine", "Matrix4x4", 64}};

template<int Form>
void MaterialFuzzSetArray(const void* function, GraphicsFuzzInput& in)
{
    const MaterialFuzzArrayForm& form = kMaterialFuzzArrayForms[Form];
    using Call = void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr, int32_t);
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    const int32_t nameID = in.Int();
    // The array's length is drawn here, and the count passed last comes from a separate read. The
    // two are unrelated on purpose: an array of 3 elements can arrive with a count of 100 or a
    // negative one.
    ScriptingArrayPtr values = in.Array(in.runtime.Class(form.nameSpace, form.className), form.elementSize);
    MaterialFuzzAs<Call>(function)(self, nameID, values, in.Int());
}

template<int Form>
void MaterialFuzzGetList(const void* function, GraphicsFuzzInput& in)
{
    const MaterialFuzzArrayForm& form = kMaterialFuzzArrayForms[Form];
    using Call = void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr);
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    const int32_t nameID = in.Int();
    // The list is the only argument read inside the call. The receiver and name ID are read above
    // it, since C++ leaves the order in which arguments are evaluated open.
    MaterialFuzzAs<Call>(function)(self, nameID, in.List(in.runtime.Class(form.nameSpace, form.className), form.elementSize));
}

// One wrapper serves all four element types, because the array is the binding's result and its
// element type does not appear in the signature.
inline void MaterialFuzzGetArray(const void* function, GraphicsFuzzInput& in)
{
    using Call = ScriptingArrayPtr(ScriptingObjectPtr, int32_t);
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    MaterialFuzzAs<Call>(function)(self, in.Int());
}

inline void MaterialFuzzSetKeywords(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, ScriptingArrayPtr);
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    ScriptingArrayPtr keywords = nullptr;
    // The array stays null when the low three bits are zero, as for the bytes 0, 8 and 16, which
    // is one byte value in eight.
    if ((in.reader.Byte() & 7) != 0)
    {
        // Gives 0 to 8, so an empty array is passed as well as a null one.
        const int32_t length = static_cast<int32_t>(in.reader.Below(9));
        keywords = in.runtime.NewArray(in.runtime.Class("System", "String"), sizeof(void*), length);
        for (int32_t i = 0; i < length; ++i)
            SetScriptingArrayElementString(keywords, i, in.String());
    }
    MaterialFuzzAs<Call>(function)(self, keywords);
}

// A struct argument by pointer (Pointee: const float for an input, float for a result): two, four
// or sixteen fuzzed floats.
template<int Floats, class Pointee>
void MaterialFuzzStructCall(const void* function, GraphicsFuzzInput& in)
{
    using Call = void(ScriptingObjectPtr, int32_t, Pointee*);
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    const int32_t nameID = in.Int();
    // Floats sets the size of the buffer the binding reads or writes, so it must match the struct
    // behind the pointer: 2 for a texture offset, 4 for a colour, 16 for a matrix. The buffer is
    // filled for result calls too, which keeps the input layout the same and leaves no float
    // uninitialised.
    float values[Floats];
    for (float& value : values)
        value = in.Float();
    MaterialFuzzAs<Call>(function)(self, nameID, values);
}

inline void MaterialFuzzSetFloat(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    const int32_t nameID = in.Int();
    MaterialFuzzAs<void(ScriptingObjectPtr, int32_t, float)>(function)(self, nameID, in.Float());
}

inline void MaterialFuzzSetInt(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    const int32_t nameID = in.Int();
    MaterialFuzzAs<void(ScriptingObjectPtr, int32_t, int32_t)>(function)(self, nameID, in.Int());
}

inline void MaterialFuzzIntArgument(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    MaterialFuzzAs<void(ScriptingObjectPtr, int32_t)>(function)(self, in.Int());
}

inline void MaterialFuzzGetInt(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    MaterialFuzzAs<int32_t(ScriptingObjectPtr, int32_t)>(function)(self, in.Int());
}

// Has its own wrapper, although it takes the same arguments as the integer getter, because the
// result type is part of the signature being called.
inline void MaterialFuzzSetPass(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    MaterialFuzzAs<bool(ScriptingObjectPtr, int32_t)>(function)(self, in.Int());
}

inline void MaterialFuzzGetPassName(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    MaterialFuzzAs<ScriptingStringPtr(ScriptingObjectPtr, int32_t)>(function)(self, in.Int());
}

inline void MaterialFuzzLerp(const void* function, GraphicsFuzzInput& in)
{
    // Three separate draws, so the receiver, the start and the end can each be null, destroyed or
    // live, and more than one of them can be the same live material. The blend factor is not
    // limited to the range 0 to 1 here.
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    ScriptingObjectPtr from = MaterialFuzzReceiver(in);
    ScriptingObjectPtr to = MaterialFuzzReceiver(in);
    MaterialFuzzAs<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, float)>(function)(self, from, to, in.Float());
}

inline void MaterialFuzzWithMaterial(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    // When both draws give the live material, the binding is asked to copy a material onto itself.
    MaterialFuzzAs<void(ScriptingObjectPtr, ScriptingObjectPtr)>(function)(self, MaterialFuzzReceiver(in));
}

// Result is the binding's return type: void for enabling a keyword, bool for testing one and
// int32_t for finding a pass.
template<class Result>
void MaterialFuzzWithString(const void* function, GraphicsFuzzInput& in)
{
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    MaterialFuzzAs<Result(ScriptingObjectPtr, ScriptingStringPtr)>(function)(self, in.String());
}

inline void MaterialFuzzGetTag(const void* function, GraphicsFuzzInput& in)
{
    using Call = ScriptingStringPtr(ScriptingObjectPtr, ScriptingStringPtr, bool, ScriptingStringPtr);
    ScriptingObjectPtr self = MaterialFuzzReceiver(in);
    ScriptingStringPtr tag = in.String();
    const bool searchFallbacks = in.Bool();
    // The last string is the fallback result; it is drawn after the tag and the flag, so the two
    // strings keep their places in the input.
    MaterialFuzzAs<Call>(function)(self, tag, searchFallbacks, in.String());
}

/// Appends this family's calls.
inline void AddMaterialFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    // Each name must be paired with a wrapper whose signature is that of the binding, as the cast
    // hides a mismatch from the compiler. The two integer property setters share a wrapper because
    // both take a single int32_t.
    const GraphicsFuzzCall materialCalls[] = {
        {"QueltEngine.Material::SetFloatArrayImpl", &MaterialFuzzSetArray<0>},
        {"QueltEngine.Material::SetVectorArrayImpl", &MaterialFuzzSetArray<1>},
        {"QueltEngine.Material::SetColorArrayImpl", &MaterialFuzzSetArray<2>},
        {"QueltEngine.Material::SetMatrixArrayImpl", &MaterialFuzzSetArray<3>},
        {"QueltEngine.Material::GetFloatArrayImplList", &MaterialFuzzGetList<0>},
        {"QueltEngine.Material::GetVectorArrayImplList", &MaterialFuzzGetList<1>},
        {"QueltEngine.Material::GetColorArrayImplList", &MaterialFuzzGetList<2>},
        {"QueltEngine.Material::GetMatrixArrayImplList", &MaterialFuzzGetList<3>},
        {"QueltEngine.Material::GetFloatArrayImpl", &MaterialFuzzGetArray},
        {"QueltEngine.Material::GetVectorArrayImpl", &MaterialFuzzGetArray},
        {"QueltEngine.Material::GetColorArrayImpl", &MaterialFuzzGetArray},
        {"QueltEngine.Material::GetMatrixArrayImpl", &MaterialFuzzGetArray},
        {"QueltEngine.Material::set_shaderKeywords", &MaterialFuzzSetKeywords},
        {"QueltEngine.Material::INTERNAL_CALL_SetColorImpl", &MaterialFuzzStructCall<4, const float>},
        {"QueltEngine.Material::INTERNAL_CALL_SetMatrixImpl", &MaterialFuzzStructCall<16, const float>},
        {"QueltEngine.Material::INTERNAL_CALL_GetMatrixImpl", &MaterialFuzzStructCall<16, float>},
        {"QueltEngine.Material::INTERNAL_CALL_SetTextureOffsetImpl", &MaterialFuzzStructCall<2, const float>},
        {"QueltEngine.Material::INTERNAL_CALL_SetTextureScaleImpl", &MaterialFuzzStructCall<2, const float>},
        {"QueltEngine.Material::INTERNAL_CALL_GetTextureScaleAndOffsetImpl", &MaterialFuzzStructCall<4, float>},
        {"QueltEngine.Material::SetFloatImpl", &MaterialFuzzSetFloat},
        {"QueltEngine.Material::SetIntImpl", &MaterialFuzzSetInt},
        {"QueltEngine.Material::GetIntImpl", &MaterialFuzzGetInt},
        {"QueltEngine.Material::set_renderQueue", &MaterialFuzzIntArgument},
        {"QueltEngine.Material::set_globalIlluminationFlags", &MaterialFuzzIntArgument},
        {"QueltEngine.Material::SetPass", &MaterialFuzzSetPass},
        {"QueltEngine.Material::GetPassName", &MaterialFuzzGetPassName},
        {"QueltEngine.Material::Lerp", &MaterialFuzzLerp},
        {"QueltEngine.Material::CopyPropertiesFromMaterial", &MaterialFuzzWithMaterial},
        {"QueltEngine.Material::EnableKeyword", &MaterialFuzzWithString<void>},
        {"QueltEngine.Material::IsKeywordEnabled", &MaterialFuzzWithString<bool>},
        {"QueltEngine.Material::FindPass", &MaterialFuzzWithString<int32_t>},
        {"QueltEngine.Material::GetTag", &MaterialFuzzGetTag},
    };
    calls.insert(calls.end(), std::begin(materialCalls), std::end(materialCalls));
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareMaterialFuzzObjects(FakeScriptingRuntime& runtime)
{
    // One material serves all inputs, and nothing here resets it between them, so what a setter
    // changes is still there for later calls.
    MaterialFuzzLive() = Material::CreateWithoutShader();
    // Its wrapper is made now, so that it outlives the blocks each input frees.
    runtime.WrapperOf(*MaterialFuzzLive());
}
