// The internal calls of the managed Material class: creation from a shader, a material or (no
// longer supported) a string, property values by interned name ID with their array and list
// forms, keywords, passes, tags, the small settings, and the pass set-up for immediate drawing,
// which keeps the process's SetPassState for the immediate draws that follow.
//
// Every call with a receiver raises an empty NullReferenceException when the material is gone,
// after the checks of its other arguments (a null list). A count passed beside an array is
// clamped to the array's length, so a script never makes the engine read past its array.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Materials/PropertySheetScripting.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Settings/QualitySetting.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// The parameter name carried by the argument error that the four list getters raise for a null
// list.
constexpr const char* kMaterialListParameter = "values";

// Receivers and the source materials of copy-creation and Lerp all pass through here. It returns a
// reference, so callers need no null check of their own.
Material& MaterialOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Material>(self);
}

// The built sheet every reader starts from: built first when the state is not, or has no shader.
const ShaderParameterSheet& MaterialReadableSheet(Material& material)
{
    // The shared state must exist before it can be asked whether it is built, hence the ensuring
    // call first.
    MaterialSharedState& state = material.EnsureSharedState();
    if (!state.IsBuilt())
        material.BuildProperties();
    // The sheet is fetched through the material again rather than through `state`, so the result
    // does not depend on the earlier reference still being the current state after
    // BuildProperties.
    return material.GetSharedState()->GetSheet();
}

// The first `count` elements of a script's array (clamped to its length); null when none.
template<class T>
const T* MaterialArrayElements(ScriptingArrayPtr array, int32_t& count)
{
    // `count` is a reference and the clamped value is written back, so the caller must hand that
    // same variable to the setter afterwards. An array of 4 with a count of 10 leaves 4; a count
    // of 3 stays 3.
    count = ClampCountToArray(array, count);
    // An empty range has no element 0 to point at, so null is returned instead. Otherwise the
    // elements are read in place with no conversion, which requires T to have the same layout as
    // the managed element.
    return count > 0 ? static_cast<const T*>(GetScriptingArrayElementPtr(array, 0, int(sizeof(T)))) : nullptr;
}

// The input must hold as many floats as m_Data. They are copied in the order given, with no
// transposing.
Matrix4x4f MaterialMatrixFrom(const float* columnMajor)
{
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, columnMajor, sizeof(matrix.m_Data));
    return matrix;
}

// The whole constructor: the new material behind the managed object under construction.
void MaterialLinkToWrapper(ScriptingObjectPtr self, Material* material)
{
    // With no material, the managed object is left as it is and nothing is connected to it.
    if (material != nullptr)
        CreateManagedWrapperOfClass(self, material);
}

// Creation.

ScriptingArrayPtr Material_ExtractArrayFromList(ScriptingObjectPtr list)
{
    // Needs no material: the list is the only argument, and no receiver is checked.
    return ExtractArrayFromList(list);
}

// The string is not even named, since its contents play no part in the result.
void Material_Internal_CreateWithString(ScriptingObjectPtr self, ScriptingStringPtr)
{
    ReportError("Trying to create a material from string - this is no longer supported.");
    // The script still gets a working material, built on the error shader, so the constructor
    // reports the problem without leaving the managed object empty.
    MaterialLinkToWrapper(self, Material::CreateMaterial(GetErrorShader(), 0));
}

void Material_Internal_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // A missing shader raises here, before a material is created, so the failed constructor leaves
    // no new native object behind. Material_set_shader is more lenient and accepts none.
    Shader& native = NativeOrRaise<Shader>(shader);
    MaterialLinkToWrapper(self, Material::CreateMaterial(&native, 0));
}

void Material_Internal_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    // The source is required in the same way as a shader: the lookup raises before anything is
    // created.
    Material& native = MaterialOrRaise(source);
    MaterialLinkToWrapper(self, Material::CreateFromMaterial(native, 0));
}

ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(MaterialOrRaise(self).GetShader());
}

void Material_set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // A null or gone shader is passed on as null instead of raising; only the receiver is
    // required.
    MaterialOrRaise(self).SetShader(NativeOrNull<Shader>(shader));
}

// Single values.

void Material_SetFloatImpl(ScriptingObjectPtr self, int32_t nameID, float value)
{
    MaterialOrRaise(self).SetFloat(nameID, value);
}

void Material_SetIntImpl(ScriptingObjectPtr self, int32_t nameID, int32_t value)
{
    // Integers share the float storage, so a large one can lose its low digits: 16777217 is stored
    // as 16777216. Material_GetIntImpl converts back on reading.
    MaterialOrRaise(self).SetFloat(nameID, float(value));
}

// `value` points at four floats, taken in order as x, y, z and w. No colour space conversion is
// done at this level.
void Material_INTERNAL_CALL_SetColorImpl(ScriptingObjectPtr self, int32_t nameID, const float* value)
{
    MaterialOrRaise(self).SetColor(nameID, Vector4f(value[0], value[1], value[2], value[3]));
}

// A vector is stored exactly as a colour.
void Material_INTERNAL_CALL_SetVectorImpl(ScriptingObjectPtr self, int32_t nameID, const float* value)
{
    Material_INTERNAL_CALL_SetColorImpl(self, nameID, value);
}

void Material_INTERNAL_CALL_SetMatrixImpl(ScriptingObjectPtr self, int32_t nameID, const float* value)
{
    // The floats are copied into a local matrix first, so the script's memory is not reinterpreted
    // as a Matrix4x4f.
    MaterialOrRaise(self).SetMatrix(nameID, MaterialMatrixFrom(value));
}

void Material_SetTextureImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture)
{
    // A null texture is a valid argument and reaches SetTexture as null.
    MaterialOrRaise(self).SetTexture(nameID, NativeOrNull<Texture>(texture));
}

// The engine has no compute buffer behind a managed one yet (no script can make one), so every
// buffer a script passes stands for none.
void Material_SetBufferImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr)
{
    MaterialOrRaise(self).SetBuffer(nameID, ComputeBufferID(0));
}

float Material_GetFloatImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return MaterialOrRaise(self).GetFloat(nameID);
}

// Truncates toward zero: -2.7 reads -2. A script may store any float: one no int holds saturates,
// and NaN reads 0.
int32_t MaterialFloatToInt(float value)
{
    // NaN is the one value that differs from itself. It has to be caught first, because both range
    // tests below are false for it and it would fall through to a cast whose result C++ leaves
    // undefined.
    if (value != value)
        return 0;
    // The bound is 2^31, which a float holds exactly, while the largest int, 2147483647, has no
    // exact float. The next float below the bound is 2147483520, which still fits, so >= splits
    // the range correctly.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    // Exactly -2^31 does fit an int; including it here gives the same answer the cast would.
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    // Only values inside the int range get here, so the cast is defined: 2.9 gives 2.
    return int32_t(value);
}

// Reads the float that Material_SetIntImpl stored: 7 goes in as 7.0 and comes back as 7. The same
// call works on a property set as a float, which is why the conversion must cope with any value.
int32_t Material_GetIntImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return MaterialFloatToInt(MaterialOrRaise(self).GetFloat(nameID));
}

// `out` must have room for four floats. It serves the colour and vector getters and also texture
// scale and offset, where the four parts are not a colour at all.
void MaterialWriteVector(const Vector4f& value, float* out)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = value.w;
}

// Reads through GetVector, matching the setters, which store colours and vectors alike.
void Material_INTERNAL_CALL_GetColorImpl(ScriptingObjectPtr self, int32_t nameID, float* out)
{
    MaterialWriteVector(MaterialOrRaise(self).GetVector(nameID), out);
}

void Material_INTERNAL_CALL_GetVectorImpl(ScriptingObjectPtr self, int32_t nameID, float* out)
{
    Material_INTERNAL_CALL_GetColorImpl(self, nameID, out);
}

void Material_INTERNAL_CALL_GetMatrixImpl(ScriptingObjectPtr self, int32_t nameID, float* out)
{
    const Matrix4x4f matrix = MaterialOrRaise(self).GetMatrix(nameID);
    // The size comes from the matrix itself, so `out` must have room for all of m_Data.
    std::memcpy(out, matrix.m_Data, sizeof(matrix.m_Data));
}

ScriptingObjectPtr Material_GetTextureImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return GetOrCreateManagedWrapper(MaterialOrRaise(self).GetTexture(nameID));
}

// Arrays.

void Material_SetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    // This updates `count` as well as giving the pointer, so it has to be a statement of its own
    // before the setter call. Written as one argument beside `count`, the order of evaluation
    // would decide whether the clamped value was used.
    const float* elements = MaterialArrayElements<float>(values, count);
    MaterialOrRaise(self).SetFloatArrayProperty(nameID, elements, count);
}

void Material_SetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    // The cast inside relies on each managed element being four packed floats, so the script's
    // array can be passed without a conversion loop.
    const Vector4f* elements = MaterialArrayElements<Vector4f>(values, count);
    MaterialOrRaise(self).SetVectorArrayProperty(nameID, elements, count);
}

// Colours are stored as the vectors of the same values.
void Material_SetColorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    Material_SetVectorArrayImpl(self, nameID, values, count);
}

void Material_SetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    // The count is in whole matrices, not floats: an array of 2 with a count of 5 passes 2
    // matrices.
    const Matrix4x4f* elements = MaterialArrayElements<Matrix4x4f>(values, count);
    MaterialOrRaise(self).SetMatrixArrayProperty(nameID, elements, count);
}

ScriptingArrayPtr Material_GetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    // Array getters read the sheet directly, so they go through MaterialReadableSheet to have it
    // built first. The setters call the material instead.
    return CopyFloatArrayToScripting(MaterialReadableSheet(MaterialOrRaise(self)), nameID);
}

ScriptingArrayPtr Material_GetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return CopyVectorArrayToScripting(MaterialReadableSheet(MaterialOrRaise(self)), nameID, false);
}

ScriptingArrayPtr Material_GetColorArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    // The final `true` is the sole difference from the vector getter; it asks the shared copy
    // routine for the colour form of the same stored array.
    return CopyVectorArrayToScripting(MaterialReadableSheet(MaterialOrRaise(self)), nameID, true);
}

ScriptingArrayPtr Material_GetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return CopyMatrixArrayToScripting(MaterialReadableSheet(MaterialOrRaise(self)), nameID);
}

void Material_GetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr list)
{
    // The list is checked before the material, so a call with a null list on a gone material
    // raises the argument error, not the null reference. The other three list getters keep the
    // same order.
    RaiseArgumentNullIfNull(list, kMaterialListParameter);
    // The results go into the script's own list, so nothing is returned.
    FillScriptingListWithFloats(list, MaterialReadableSheet(MaterialOrRaise(self)), nameID);
}

void Material_GetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr list)
{
    RaiseArgumentNullIfNull(list, kMaterialListParameter);
    FillScriptingListWithVectors(list, MaterialReadableSheet(MaterialOrRaise(self)), nameID, false);
}

void Material_GetColorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr list)
{
    RaiseArgumentNullIfNull(list, kMaterialListParameter);
    FillScriptingListWithVectors(list, MaterialReadableSheet(MaterialOrRaise(self)), nameID, true);
}

void Material_GetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr list)
{
    RaiseArgumentNullIfNull(list, kMaterialListParameter);
    FillScriptingListWithMatrices(list, MaterialReadableSheet(MaterialOrRaise(self)), nameID);
}

// Texture scale and offset, stored together as (scale x, scale y, offset x, offset y).

void Material_INTERNAL_CALL_GetTextureScaleAndOffsetImpl(ScriptingObjectPtr self, int32_t nameID, float* out)
{
    MaterialWriteVector(MaterialOrRaise(self).GetTextureScaleAndOffset(nameID), out);
}

void Material_INTERNAL_CALL_SetTextureOffsetImpl(ScriptingObjectPtr self, int32_t nameID, const float* offset)
{
    Material& material = MaterialOrRaise(self);
    // The engine sets scale and offset together, so the current pair is read first and its scale
    // written back unchanged. With (2, 2, 0, 0) stored, an offset of (0.5, 0.25) gives (2, 2, 0.5,
    // 0.25).
    const Vector4f current = material.GetTextureScaleAndOffset(nameID);
    material.SetTextureScaleAndOffset(nameID, Vector2f(current.x, current.y), Vector2f(offset[0], offset[1]));
}

void Material_INTERNAL_CALL_SetTextureScaleImpl(ScriptingObjectPtr self, int32_t nameID, const float* scale)
{
    Material& material = MaterialOrRaise(self);
    // The mirror of the offset setter: z and w carry the stored offset through. Mixing up the
    // halves would silently swap tiling and position.
    const Vector4f current = material.GetTextureScaleAndOffset(nameID);
    material.SetTextureScaleAndOffset(nameID, Vector2f(scale[0], scale[1]), Vector2f(current.z, current.w));
}

bool Material_HasProperty(ScriptingObjectPtr self, int32_t nameID)
{
    return MaterialOrRaise(self).HasProperty(nameID);
}

// Every material is looked up before anything changes.
void Material_Lerp(ScriptingObjectPtr self, ScriptingObjectPtr from, ScriptingObjectPtr to, float t)
{
    // The lookups run in the order from, to, receiver, so with several of them gone the first in
    // that order raises.
    Material& start = MaterialOrRaise(from);
    Material& end = MaterialOrRaise(to);
    MaterialOrRaise(self).Lerp(start, end, t);
}

// Passes and settings.

int32_t Material_get_passCount(ScriptingObjectPtr self)
{
    return MaterialOrRaise(self).GetPassCount();
}

ScriptingStringPtr Material_GetPassName(ScriptingObjectPtr self, int32_t pass)
{
    return ScriptingStringFromUTF8(MaterialOrRaise(self).GetPassName(pass).c_str());
}

int32_t Material_get_renderQueue(ScriptingObjectPtr self)
{
    // Not a plain pair with the setter: this asks for the actual queue, while the setter supplies
    // a custom one.
    return MaterialOrRaise(self).GetActualRenderQueue();
}

void Material_set_renderQueue(ScriptingObjectPtr self, int32_t queue)
{
    MaterialOrRaise(self).SetCustomRenderQueue(queue);
}

int32_t Material_get_globalIlluminationFlags(ScriptingObjectPtr self)
{
    return int32_t(MaterialOrRaise(self).GetLightmapFlags());
}

void Material_set_globalIlluminationFlags(ScriptingObjectPtr self, int32_t flags)
{
    Material& material = MaterialOrRaise(self);
    // Setting the flags to the value they already have is skipped, so SetLightmapFlags runs for
    // real changes only. The signed value is compared as unsigned, keeping its bits: -1 is
    // compared as 0xFFFFFFFF.
    if (material.GetLightmapFlags() != uint32_t(flags))
        material.SetLightmapFlags(uint32_t(flags));
}

bool Material_get_enableInstancing(ScriptingObjectPtr self)
{
    return MaterialOrRaise(self).GetEnableInstancing();
}

void Material_set_enableInstancing(ScriptingObjectPtr self, bool enabled)
{
    MaterialOrRaise(self).SetEnableInstancing(enabled);
}

bool Material_get_doubleSidedGI(ScriptingObjectPtr self)
{
    return MaterialOrRaise(self).GetDoubleSidedGI();
}

void Material_set_doubleSidedGI(ScriptingObjectPtr self, bool enabled)
{
    MaterialOrRaise(self).SetDoubleSidedGI(enabled);
}

// A missing source is reported, not raised, and is checked before the target.
void Material_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    // The lenient lookup is deliberate here, since the raising one would turn the reported case
    // below into an exception.
    Material* native = NativeOrNull<Material>(source);
    if (native == nullptr)
    {
        ReportError("Trying to copy properties from null material.");
        // The target has not been looked up yet, so with both materials gone the script sees just
        // the report.
        return;
    }
    MaterialOrRaise(self).CopyPropertiesFromMaterial(*native);
}

// Keywords.

ScriptingArrayPtr Material_get_shaderKeywords(ScriptingObjectPtr self)
{
    std::vector<core::string> names;
    MaterialOrRaise(self).GetShaderKeywords(names);
    dynamic_array<core::string> texts;
    // The engine fills a std::vector, but the array builder takes a dynamic_array. The strings are
    // moved across because `names` is not used again.
    for (core::string& name : names)
        texts.push_back(std::move(name));
    return NewScriptingStringArray(texts);
}

void Material_set_shaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr keywords)
{
    Material& material = MaterialOrRaise(self);
    // The receiver is looked up first, so a gone material raises before any string is converted.
    const dynamic_array<core::string> texts = ScriptingStringArrayToUTF8(keywords);
    // Copied back into the std::vector the engine call takes; the whole set is handed over in one
    // call, not keyword by keyword.
    material.SetShaderKeywords(std::vector<core::string>(texts.begin(), texts.end()));
}

bool Material_IsKeywordEnabled(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    const Material& material = MaterialOrRaise(self);
    // The converted string is a temporary that lives until the end of this statement, so its
    // c_str() is valid during the call but must not be kept in a pointer variable. The other calls
    // taking names rely on the same rule.
    return material.IsKeywordEnabled(ScriptingStringToUTF8(keyword).c_str());
}

void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material& material = MaterialOrRaise(self);
    material.EnableKeyword(ScriptingStringToUTF8(keyword).c_str());
}

void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    Material& material = MaterialOrRaise(self);
    material.DisableKeyword(ScriptingStringToUTF8(keyword).c_str());
}

// Passes by name and tags.

int32_t Material_FindPass(ScriptingObjectPtr self, ScriptingStringPtr passName)
{
    Material& material = MaterialOrRaise(self);
    return material.FindPass(ScriptingStringToUTF8(passName).c_str());
}

bool Material_GetShaderPassEnabled(ScriptingObjectPtr self, ScriptingStringPtr passName)
{
    const Material& material = MaterialOrRaise(self);
    // The enabled state is looked up by tag ID, not by text. The setter below converts the name in
    // the same way, and the two must stay alike or they would address different entries.
    return material.GetShaderPassEnabled(GetShaderTagID(ScriptingStringToUTF8(passName).c_str()));
}

void Material_SetShaderPassEnabled(ScriptingObjectPtr self, ScriptingStringPtr passName, bool enabled)
{
    Material& material = MaterialOrRaise(self);
    material.SetShaderPassEnabled(GetShaderTagID(ScriptingStringToUTF8(passName).c_str()), enabled);
}

void Material_SetOverrideTag(ScriptingObjectPtr self, ScriptingStringPtr tag, ScriptingStringPtr value)
{
    Material& material = MaterialOrRaise(self);
    // Both temporaries last until the call returns, so the two pointers are valid together.
    material.SetOverrideTag(ScriptingStringToUTF8(tag).c_str(), ScriptingStringToUTF8(value).c_str());
}

// The engine's flag limits the search to the current sub-shader: the inverse of searchFallbacks.
ScriptingStringPtr Material_GetTag(ScriptingObjectPtr self, ScriptingStringPtr tag, bool searchFallbacks, ScriptingStringPtr defaultValue)
{
    Material& material = MaterialOrRaise(self);
    // The result is held in a string of its own because the converted tag and default value are
    // gone after this statement. With searchFallbacks true, the engine's flag is false and the
    // search may go beyond the current sub-shader.
    const core::string value =
        material.GetTag(ScriptingStringToUTF8(tag).c_str(), !searchFallbacks, ScriptingStringToUTF8(defaultValue).c_str());
    return ScriptingStringFromUTF8(value.c_str());
}

// The pass set-up for immediate drawing. A refused pass leaves SetPassState as it was, so the
// next immediate draw keeps the previous set-up.
bool MaterialPassRefusedBySoftVegetation(const Material& material, int32_t pass)
{
    // True only when the pass carries the soft vegetation flag and the current quality does not
    // grant it.
    const ShaderPass* shaderPass = material.GetActiveSubShaderPass(pass);
    // A pass that cannot be found is not refused here; the caller goes on to SetPass with it.
    if (shaderPass == nullptr || (shaderPass->GetPassFlags() & kShaderPassFlagSoftVegetation) == 0)
        return false;
    const QualitySettings* quality = GetQualitySettingsForReading();
    // Without quality settings the feature counts as off, so a flagged pass is refused.
    return quality == nullptr || !quality->GetCurrent().softVegetation;
}

bool Material_SetPass(ScriptingObjectPtr self, int32_t pass)
{
    Material& material = MaterialOrRaise(self);
    const int32_t count = material.GetPassCount();
    // Valid passes run from 0 to count - 1: with two passes, 2 is already out of range, and with
    // none every index is.
    if (pass < 0 || pass >= count)
    {
        ReportError(FormatString("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
            material.GetName(), count)
                        .c_str());
        return false;
    }
    // Refused without a report, unlike a bad index, because this depends on the user's quality
    // setting and not on a script mistake.
    if (MaterialPassRefusedBySoftVegetation(material, pass))
        return false;
    // From here on the process-wide state is overwritten, so every check that may refuse the pass
    // has to stay above this line.
    SetPassState& state = GetSetPassState();
    state.shaderInstanceID = material.GetShaderID();
    state.materialInstanceID = material.GetInstanceID();
    const uint32_t mask = material.SetPass(pass, GetGlobalShaderState(), 0, true);
    // Recorded before the result is judged, so the state describes this pass even when the mask
    // says there is no program.
    state.channelMask = int32_t(mask);
    // False here means something other than the refusals above: the shader and material IDs and
    // the mask have already been replaced.
    return mask != kShaderStateNoProgramMask;
}
} // namespace

#include "MaterialBindings.gen.h"
