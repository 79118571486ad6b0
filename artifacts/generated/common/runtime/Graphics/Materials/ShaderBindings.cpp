// The internal calls of the managed Shader class (the shader object's own settings and the global
// shader state: the global property sheet, the global keyword set, the global maximum LOD and
// render pipeline, lookups by name) and of the variant collection. Instance calls raise an empty
// NullReferenceException when the wrapper has no native object. Main thread: the global keyword
// set is changed without a lock.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Materials/PropertySheetScripting.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
/// What a shader without any parsed form reports: the parsed form's own defaults.
constexpr int32_t kShaderDefaultRenderQueue = 2000;

// The array and buffer calls work on this sheet directly, while the single-value calls go through
// the static setters and getters of Shader.
ShaderParameterSheet& ShaderGlobalSheet()
{
    return GetGlobalShaderState().GetGlobalSheet();
}

// Returned by reference because the enable and disable calls change the live global set in place;
// a copy would lose the change.
ShaderKeywordBits& ShaderGlobalKeywords()
{
    return GetGlobalShaderState().GetKeywords();
}

ScriptingObjectPtr Shader_Find(ScriptingStringPtr name)
{
    const ScriptMapper* mapper = GetScriptMapper();
    // Without a script mapper there is nothing to search, so the script gets null, not an
    // exception.
    if (mapper == nullptr)
        return nullptr;
    return GetOrCreateManagedWrapper(mapper->FindShader(ScriptingStringToUTF8(name)));
}

ScriptingObjectPtr Shader_FindBuiltin(ScriptingStringPtr name)
{
    // The Shader type record goes along with the path, so the lookup asks for a shader and not
    // just for whatever is stored under that name.
    return GetOrCreateManagedWrapper(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), ScriptingStringToUTF8(name)));
}

int32_t Shader_PropertyToID(ScriptingStringPtr name)
{
    // A null name answers -1 here but 0 in Shader_TagToID: property ids and tag ids have separate
    // values for "no name", and callers compare against the matching one.
    if (name == nullptr)
        return -1;
    return PropertyNameToId(ScriptingStringToUTF8(name).c_str());
}

ScriptingStringPtr Shader_IDToTag(int32_t id)
{
    return ScriptingStringFromUTF8(GetShaderTagName(id).c_str());
}

int32_t Shader_TagToID(ScriptingStringPtr name)
{
    // Returning early keeps a null name from being converted and looked up as if it were a real
    // tag.
    if (name == nullptr)
        return 0;
    return GetShaderTagID(ScriptingStringToUTF8(name).c_str());
}

/// The keyword's index, registering the name on first use (kInvalidShaderKeywordIndex once the
/// registry is full, which every bit operation ignores).
int32_t ShaderKeywordIndexOf(ScriptingStringPtr keyword)
{
    return GetShaderKeywordIndex(ScriptingStringToUTF8(keyword).c_str());
}

bool Shader_IsKeywordEnabled(ScriptingStringPtr keyword)
{
    // Even this query registers an unknown name, because the index comes from
    // ShaderKeywordIndexOf; asking about many made-up keywords therefore uses up registry room.
    return ShaderGlobalKeywords().IsEnabled(ShaderKeywordIndexOf(keyword));
}

void Shader_EnableKeyword(ScriptingStringPtr keyword)
{
    ShaderGlobalKeywords().Enable(ShaderKeywordIndexOf(keyword));
}

void Shader_DisableKeyword(ScriptingStringPtr keyword)
{
    // Disabling a name that was not seen before registers it as well, then clears a bit that was
    // not set.
    ShaderGlobalKeywords().Disable(ShaderKeywordIndexOf(keyword));
}

void Shader_WarmupAllShaders()
{
    WarmupAllShaders();
}

int32_t Shader_get_globalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}

void Shader_set_globalMaximumLOD(int32_t lod)
{
    Shader::SetGlobalMaximumLOD(lod);
}

ScriptingStringPtr Shader_get_globalRenderPipeline()
{
    return ScriptingStringFromUTF8(Shader::GetGlobalRenderPipeline().c_str());
}

void Shader_set_globalRenderPipeline(ScriptingStringPtr name)
{
    Shader::SetGlobalRenderPipeline(ScriptingStringToUTF8(name));
}

int32_t Shader_get_renderQueue(ScriptingObjectPtr self)
{
    const ParsedShader* form = NativeOrRaise<Shader>(self).GetParsedForm();
    // The parsed form can be null on a live shader, so it is tested separately from the native
    // object, which NativeOrRaise has already checked.
    return form != nullptr ? form->GetRenderQueue() : kShaderDefaultRenderQueue;
}

int32_t Shader_get_disableBatching(ScriptingObjectPtr self)
{
    const ParsedShader* form = NativeOrRaise<Shader>(self).GetParsedForm();
    // Without a parsed form the answer is 0, the counterpart of the default queue used in
    // Shader_get_renderQueue.
    return form != nullptr ? form->GetDisableBatching() : 0;
}

bool Shader_get_isSupported(ScriptingObjectPtr self)
{
    return NativeOrRaise<Shader>(self).IsSupported();
}

int32_t Shader_get_maximumLOD(ScriptingObjectPtr self)
{
    return NativeOrRaise<Shader>(self).GetMaximumLOD();
}

void Shader_set_maximumLOD(ScriptingObjectPtr self, int32_t lod)
{
    NativeOrRaise<Shader>(self).SetMaximumLOD(lod);
}

void Shader_SetGlobalFloatImpl(int32_t nameID, float value)
{
    Shader::SetGlobalFloat(nameID, value);
}

void Shader_SetGlobalIntImpl(int32_t nameID, int32_t value)
{
    // Integers share the float property of the same name, so whole numbers are exact up to
    // 16777216; 16777217 is stored as 16777216.
    Shader::SetGlobalFloat(nameID, float(value));
}

void Shader_INTERNAL_CALL_SetGlobalVectorImpl(int32_t nameID, const Vector4f* value)
{
    Shader::SetGlobalVector(nameID, *value);
}

void Shader_INTERNAL_CALL_SetGlobalColorImpl(int32_t nameID, const ColorRGBAf* value)
{
    // A colour is stored exactly as a vector of its four channels.
    Shader::SetGlobalVector(nameID, Vector4f(value->r, value->g, value->b, value->a));
}

void Shader_INTERNAL_CALL_SetGlobalMatrixImpl(int32_t nameID, const Matrix4x4f* value)
{
    Shader::SetGlobalMatrix(nameID, *value);
}

void Shader_SetGlobalTextureImpl(int32_t nameID, ScriptingObjectPtr texture)
{
    // A null or destroyed texture is an accepted argument and is passed on as a null pointer;
    // NativeOrRaise here would turn clearing a texture into an exception.
    Shader::SetGlobalTexture(nameID, NativeOrNull<Texture>(texture));
}

void Shader_SetGlobalBuffer(int32_t nameID, ScriptingObjectPtr buffer)
{
    // A missing buffer becomes handle 0, and that 0 is still written to the sheet under the name,
    // replacing a handle set earlier.
    ShaderGlobalSheet().SetBuffer(nameID, ComputeBufferHandleOfWrapper(buffer));
}

// The type decides both the sheet section and the element width used to address the script's
// array, so it must match what the array really holds: 4 bytes for floats, 16 for vectors, 64 for
// matrices.
void SetShaderGlobalArray(int32_t nameID, ShaderParamType type, ScriptingArrayPtr values, int32_t count)
{
    AddScriptingArrayToSheet(ShaderGlobalSheet(), nameID, type, values, count);
}

void Shader_SetGlobalFloatArrayImpl(int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    SetShaderGlobalArray(nameID, kShaderParamFloat, values, count);
}

void Shader_SetGlobalVectorArrayImpl(int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    SetShaderGlobalArray(nameID, kShaderParamVector, values, count);
}

void Shader_SetGlobalMatrixArrayImpl(int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    SetShaderGlobalArray(nameID, kShaderParamMatrix, values, count);
}

float Shader_GetGlobalFloatImpl(int32_t nameID)
{
    return Shader::GetGlobalFloat(nameID);
}

int32_t Shader_GetGlobalIntImpl(int32_t nameID)
{
    // Truncated toward zero, like the managed cast; values outside the int range (and NaN) read
    // as 0 instead of being undefined.
    const float value = Shader::GetGlobalFloat(nameID);
    // The test is written as a negated range so that NaN, which fails both comparisons, also lands
    // on 0. The upper bound is 2^31, the first float too large for the cast: 2147483520 passes,
    // 3e9 gives 0, and 2.7 goes on to become 2.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return int32_t(value);
}

void Shader_INTERNAL_CALL_GetGlobalVectorImpl(int32_t nameID, Vector4f* value)
{
    *value = Shader::GetGlobalVector(nameID);
}

void Shader_INTERNAL_CALL_GetGlobalColorImpl(int32_t nameID, ColorRGBAf* value)
{
    // The reverse of the colour setter: x, y, z and w come back as r, g, b and a with no colour
    // conversion between them.
    const Vector4f vector = Shader::GetGlobalVector(nameID);
    *value = ColorRGBAf(vector.x, vector.y, vector.z, vector.w);
}

void Shader_INTERNAL_CALL_GetGlobalMatrixImpl(int32_t nameID, Matrix4x4f* value)
{
    *value = Shader::GetGlobalMatrix(nameID);
}

ScriptingObjectPtr Shader_GetGlobalTextureImpl(int32_t nameID)
{
    // Going through the existing-or-new wrapper lookup means a texture that already has a managed
    // object is answered with that same object.
    return GetOrCreateManagedWrapper(Shader::GetGlobalTexture(nameID));
}

ScriptingArrayPtr Shader_GetGlobalFloatArrayImpl(int32_t nameID)
{
    return CopyFloatArrayToScripting(ShaderGlobalSheet(), nameID);
}

ScriptingArrayPtr Shader_GetGlobalVectorArrayImpl(int32_t nameID)
{
    // False selects the Vector4 element class; true would hand out the same bytes as Color
    // elements.
    return CopyVectorArrayToScripting(ShaderGlobalSheet(), nameID, false);
}

ScriptingArrayPtr Shader_GetGlobalMatrixArrayImpl(int32_t nameID)
{
    return CopyMatrixArrayToScripting(ShaderGlobalSheet(), nameID);
}

void Shader_GetGlobalFloatArrayImplList(int32_t nameID, ScriptingObjectPtr values)
{
    // The null check comes before the fill because the fill leaves an object that is no list alone
    // without an error, and a missing list should be reported to the script by its parameter name.
    RaiseArgumentNullIfNull(values, "values");
    FillScriptingListWithFloats(values, ShaderGlobalSheet(), nameID);
}

void Shader_GetGlobalVectorArrayImplList(int32_t nameID, ScriptingObjectPtr values)
{
    RaiseArgumentNullIfNull(values, "values");
    FillScriptingListWithVectors(values, ShaderGlobalSheet(), nameID, false);
}

void Shader_GetGlobalMatrixArrayImplList(int32_t nameID, ScriptingObjectPtr values)
{
    RaiseArgumentNullIfNull(values, "values");
    FillScriptingListWithMatrices(values, ShaderGlobalSheet(), nameID);
}

ScriptingArrayPtr Shader_ExtractArrayFromList(ScriptingObjectPtr list)
{
    return ExtractArrayFromList(list);
}

void ShaderVariantCollection_ShaderVariant_Internal_CheckVariant(ScriptingObjectPtr, int32_t, ScriptingArrayPtr)
{
}

void ShaderVariantCollection_Internal_Create(ScriptingObjectPtr self)
{
    Object* collection = CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord());
    // When no object could be created the script's wrapper stays unlinked, and later instance
    // calls on it raise.
    if (collection == nullptr)
        return;
    // The new collection is reset and linked to its wrapper before its loaded state is applied, so
    // that last step runs on an initialised object that scripts can already reach.
    collection->Reset();
    CreateManagedWrapperOfClass(self, collection);
    collection->ApplyLoadedState(4);
}

/// The variant a script names: its shader (null for none) and its keywords as one keyword set,
/// each name registered on first use.
struct ShaderVariantArguments
{
    Shader* shader;
    ShaderKeywordBits keywords;
};

// Keyword order and repeats do not matter, since each name just sets one bit: "A", "B", "A" gives
// the same set as "B", "A". A null or destroyed shader is kept as null and left for the collection
// to judge.
ShaderVariantArguments ReadShaderVariantArguments(ScriptingObjectPtr shader, ScriptingArrayPtr keywords)
{
    ShaderVariantArguments arguments {NativeOrNull<Shader>(shader), {}};
    // The string list is a temporary, which the range-for keeps alive until the loop ends; name
    // refers into it and must not be kept beyond that.
    for (const core::string& name : ScriptingStringArrayToUTF8(keywords))
        arguments.keywords.Enable(GetShaderKeywordIndex(name.c_str()));
    return arguments;
}

bool ShaderVariantCollection_AddInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType, ScriptingArrayPtr keywords)
{
    // The receiver is resolved before the keywords are read, so a collection that is gone raises
    // without having registered new keyword names.
    ShaderVariantCollection& collection = NativeOrRaise<ShaderVariantCollection>(self);
    const ShaderVariantArguments variant = ReadShaderVariantArguments(shader, keywords);
    return collection.AddVariant(variant.shader, passType, variant.keywords);
}

bool ShaderVariantCollection_RemoveInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType, ScriptingArrayPtr keywords)
{
    // Same order and same argument reading as AddInternal, so a variant is removed by the exact
    // triple of shader, pass type and keyword set it was added with.
    ShaderVariantCollection& collection = NativeOrRaise<ShaderVariantCollection>(self);
    const ShaderVariantArguments variant = ReadShaderVariantArguments(shader, keywords);
    return collection.RemoveVariant(variant.shader, passType, variant.keywords);
}

bool ShaderVariantCollection_ContainsInternal(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t passType, ScriptingArrayPtr keywords)
{
    const ShaderVariantCollection& collection = NativeOrRaise<ShaderVariantCollection>(self);
    // A lookup registers unknown keyword names too, although the collection itself is not changed.
    const ShaderVariantArguments variant = ReadShaderVariantArguments(shader, keywords);
    return collection.Contains(variant.shader, passType, variant.keywords);
}

void ShaderVariantCollection_Clear(ScriptingObjectPtr self)
{
    NativeOrRaise<ShaderVariantCollection>(self).Clear();
}

int32_t ShaderVariantCollection_get_shaderCount(ScriptingObjectPtr self)
{
    return NativeOrRaise<ShaderVariantCollection>(self).GetShaderCount();
}

int32_t ShaderVariantCollection_get_variantCount(ScriptingObjectPtr self)
{
    return NativeOrRaise<ShaderVariantCollection>(self).GetVariantCount();
}

bool ShaderVariantCollection_get_isWarmedUp(ScriptingObjectPtr self)
{
    return NativeOrRaise<ShaderVariantCollection>(self).IsWarmedUp();
}

void ShaderVariantCollection_WarmUp(ScriptingObjectPtr self)
{
    NativeOrRaise<ShaderVariantCollection>(self).WarmUp();
}
} // namespace

#include "ShaderBindings.gen.h"
