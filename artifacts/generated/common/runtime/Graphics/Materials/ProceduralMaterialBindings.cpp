// The internal calls of ProceduralMaterial and ProceduralTexture over the procedural records (a
// data-only stand-in while no procedural-material engine exists). Every binding that changes a
// material looks the receiver up, then refuses a frozen material naming itself, and only then
// converts its strings; input getters answer neutral values for unknown names. Engine strings are
// held only where nothing raises afterwards.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Materials/ProceduralMaterialRecord.h"
#include "artifacts/generated/common/runtime/Graphics/Textures/TextureBindingHelpers.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
/// The row of the core class table the family makes descriptions of.
constexpr int kProceduralCoreRowPropertyDescription = 106;

/// The cache size a material without a cache object reports (the managed enumeration's None).
constexpr int32_t kProceduralNoCacheSize = 4;

/// A ProceduralPropertyDescription's fields after the object header, as the managed class lays them
/// out (sequential).
struct ProceduralManagedDescription
{
    ScriptingStringPtr name;
    ScriptingStringPtr label;
    ScriptingStringPtr group;
    int32_t type;
    uint8_t hasRange;
    float minimum;
    float maximum;
    float step;
    ScriptingArrayPtr enumOptions;
    ScriptingArrayPtr componentLabels;
};
static_assert(sizeof(ProceduralManagedDescription) == 64, "a description's fields take 64 bytes after the header");
static_assert(offsetof(ProceduralManagedDescription, minimum) == 32 && offsetof(ProceduralManagedDescription, enumOptions) == 48,
    "the description's fields lie where the managed class puts them");
constexpr size_t kProceduralObjectHeaderSize = 16;

ProceduralMaterialRecord& ProceduralMaterialOrRaise(ScriptingObjectPtr self)
{
    void* native = GetWrapperNativePointer(self);
    if (native == nullptr)
        RaiseNullReferenceException();
    return *static_cast<ProceduralMaterialRecord*>(native);
}

ProceduralTextureRecord& ProceduralTextureOrRaise(ScriptingObjectPtr self)
{
    void* native = GetWrapperNativePointer(self);
    if (native == nullptr)
        RaiseNullReferenceException();
    return *static_cast<ProceduralTextureRecord*>(native);
}

/// The receiver of a binding that changes the material, refused when frozen.
ProceduralMaterialRecord& ChangeableProceduralMaterialOrRaise(ScriptingObjectPtr self, const char* apiName)
{
    ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    ProceduralMaterialCheckNotFrozen(material, apiName);
    return material;
}

/// A script's text as the records keep it (null reads as empty).
std::string ProceduralText(ScriptingStringPtr text)
{
    const core::string converted = ScriptingStringToUTF8(text);
    return std::string(converted.c_str(), converted.size());
}

ScriptingStringPtr ProceduralManagedText(const std::string& text)
{
    return ScriptingStringFromUTF8(text.c_str());
}

void ProceduralStoreReference(void* field, void* value)
{
    GetManagedRuntimeApi().mono_gc_wbarrier_generic_store(field, static_cast<MonoObject*>(value));
}

ScriptingArrayPtr ProceduralStringArray(const std::vector<std::string>& texts)
{
    dynamic_array<core::string> converted(kMemTempAlloc);
    for (const std::string& text : texts)
        converted.push_back(core::string(text.c_str()));
    return NewScriptingStringArray(converted);
}

ScriptingObjectPtr ProceduralDescriptionOf(const ProceduralInputRecord& input)
{
    ScriptingObjectPtr description = NewScriptingObject(GetCoreScriptingClasses().Class(kProceduralCoreRowPropertyDescription));
    if (description == nullptr)
        return nullptr;
    auto* fields = reinterpret_cast<ProceduralManagedDescription*>(reinterpret_cast<char*>(description) + kProceduralObjectHeaderSize);
    ProceduralStoreReference(&fields->name, ProceduralManagedText(input.name));
    ProceduralStoreReference(&fields->label, ProceduralManagedText(input.label));
    ProceduralStoreReference(&fields->group, ProceduralManagedText(input.group));
    fields->type = int32_t(input.type);
    fields->hasRange = input.hasRange ? 1 : 0;
    fields->minimum = input.minimum;
    fields->maximum = input.maximum;
    fields->step = input.step;
    std::vector<std::string> optionLabels;
    for (const ProceduralEnumOption& option : input.enumOptions)
        optionLabels.push_back(option.label);
    ProceduralStoreReference(&fields->enumOptions, ProceduralStringArray(optionLabels));
    ProceduralStoreReference(&fields->componentLabels, ProceduralStringArray(input.componentLabels));
    return description;
}

ScriptingArrayPtr ProceduralMaterial_GetProceduralPropertyDescriptions_Binding(ScriptingObjectPtr self)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    const uint32_t count = uint32_t(material.inputs.size());
    ScriptingArrayPtr descriptions = NewScriptingArray(
        GetCoreScriptingClasses().Class(kProceduralCoreRowPropertyDescription), sizeof(ScriptingObjectPtr), count);
    for (uint32_t i = 0; i < count && i < material.inputs.size(); ++i)
        SetScriptingArrayElementObject(descriptions, int(i), ProceduralDescriptionOf(material.inputs[i]));
    return descriptions;
}

bool ProceduralMaterial_HasProceduralProperty_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    return FindProceduralInput(material, ProceduralText(inputName)) != nullptr;
}

bool ProceduralMaterial_GetProceduralBoolean_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    return ProceduralGetInputBoolean(material, ProceduralText(inputName));
}

bool ProceduralMaterial_IsProceduralPropertyVisible_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    const ProceduralInputRecord* input = FindProceduralInput(material, ProceduralText(inputName));
    return input != nullptr && input->visible;
}

void ProceduralMaterial_SetProceduralBoolean_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, uint8_t value)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralBoolean");
    ProceduralSetInputBoolean(material, ProceduralText(inputName), value != 0);
}

float ProceduralMaterial_GetProceduralFloat_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    return ProceduralGetInputFloat(material, ProceduralText(inputName));
}

void ProceduralMaterial_SetProceduralFloat_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, float value)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralFloat");
    ProceduralSetInputFloat(material, ProceduralText(inputName), value);
}

void ProceduralMaterial_INTERNAL_CALL_GetProceduralVector_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, Vector4f* value)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    RaiseArgumentNullIfNull(value, "value");
    *value = ProceduralGetInputVector(material, ProceduralText(inputName));
}

void ProceduralMaterial_INTERNAL_CALL_SetProceduralVector_Binding(
    ScriptingObjectPtr self, ScriptingStringPtr inputName, const Vector4f* value)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralVector");
    RaiseArgumentNullIfNull(value, "value");
    ProceduralSetInputVector(material, ProceduralText(inputName), *value);
}

void ProceduralMaterial_INTERNAL_CALL_GetProceduralColor_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, ColorRGBAf* value)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    RaiseArgumentNullIfNull(value, "value");
    *value = ProceduralGetInputColor(material, ProceduralText(inputName));
}

void ProceduralMaterial_INTERNAL_CALL_SetProceduralColor_Binding(
    ScriptingObjectPtr self, ScriptingStringPtr inputName, const ColorRGBAf* value)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralColor");
    RaiseArgumentNullIfNull(value, "value");
    ProceduralSetInputColor(material, ProceduralText(inputName), *value);
}

int32_t ProceduralMaterial_GetProceduralEnum_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    return ProceduralGetInputEnum(material, ProceduralText(inputName));
}

void ProceduralMaterial_SetProceduralEnum_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, int32_t optionIndex)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralEnum");
    ProceduralSetInputEnum(material, ProceduralText(inputName), optionIndex);
}

ScriptingObjectPtr ProceduralMaterial_GetProceduralTexture_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    const int32_t texture = ProceduralGetInputTexture(material, ProceduralText(inputName));
    return GetManagedWrapperForInstanceID(texture);
}

void ProceduralMaterial_SetProceduralTexture_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, ScriptingObjectPtr value)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralTexture");
    ProceduralSetInputTexture(material, ProceduralText(inputName), GetInstanceIDOfWrapper(value));
}

ScriptingStringPtr ProceduralMaterial_GetProceduralString_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    return ProceduralManagedText(ProceduralGetInputString(material, ProceduralText(inputName)));
}

void ProceduralMaterial_SetProceduralString_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, ScriptingStringPtr value)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralString");
    ProceduralSetInputString(material, ProceduralText(inputName), ProceduralText(value));
}

bool ProceduralMaterial_IsProceduralPropertyCached_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    const ProceduralInputRecord* input = FindProceduralInput(material, ProceduralText(inputName));
    return input != nullptr && input->cached;
}

void ProceduralMaterial_CacheProceduralProperty_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, uint8_t value)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "CacheProceduralProperty");
    ProceduralCacheInput(material, ProceduralText(inputName), value != 0);
}

void ProceduralMaterial_ClearCache_Binding(ScriptingObjectPtr self)
{
    ProceduralMaterialClearCache(ChangeableProceduralMaterialOrRaise(self, "ClearCache"));
}

int32_t ProceduralMaterial_get_cacheSize_Binding(ScriptingObjectPtr self)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    return material.cacheSize.has_value() ? *material.cacheSize : kProceduralNoCacheSize;
}

void ProceduralMaterial_set_cacheSize_Binding(ScriptingObjectPtr self, int32_t size)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "cacheSize");
    if (material.cacheSize.has_value())
        material.cacheSize = size;
}

int32_t ProceduralMaterial_get_animationUpdateRate_Binding(ScriptingObjectPtr self)
{
    return ProceduralMaterialOrRaise(self).animationUpdateRate;
}

void ProceduralMaterial_set_animationUpdateRate_Binding(ScriptingObjectPtr self, int32_t rate)
{
    ChangeableProceduralMaterialOrRaise(self, "animationUpdateRate").animationUpdateRate = rate;
}

void ProceduralMaterial_RebuildTextures_Binding(ScriptingObjectPtr self)
{
    ProceduralMaterialRebuildTextures(ChangeableProceduralMaterialOrRaise(self, "RebuildTextures"));
}

void ProceduralMaterial_RebuildTexturesImmediately_Binding(ScriptingObjectPtr self)
{
    ProceduralMaterialRebuildTexturesImmediately(ChangeableProceduralMaterialOrRaise(self, "RebuildTexturesImmediately"));
}

bool ProceduralMaterial_get_isProcessing_Binding(ScriptingObjectPtr self)
{
    return ProceduralMaterialOrRaise(self).pendingRebuilds != 0;
}

void ProceduralMaterial_StopRebuilds_Binding()
{
    ProceduralStopRebuilds();
}

bool ProceduralMaterial_get_isCachedDataAvailable_Binding(ScriptingObjectPtr self)
{
    return ProceduralMaterialOrRaise(self).cachedDataAvailable;
}

bool ProceduralMaterial_get_isLoadTimeGenerated_Binding(ScriptingObjectPtr self)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    if ((material.flags & kProceduralFlagGeneratedAtLoad) != 0)
        return true;
    return material.loadingBehavior != kProceduralLoadingDoNothing && material.loadingBehavior != kProceduralLoadingDoNothingAndCache;
}

void ProceduralMaterial_set_isLoadTimeGenerated_Binding(ScriptingObjectPtr self, uint8_t value)
{
    ChangeableProceduralMaterialOrRaise(self, "isLoadTimeGenerated").loadingBehavior =
        value != 0 ? kProceduralLoadingGenerate : kProceduralLoadingDoNothing;
}

int32_t ProceduralMaterial_get_loadingBehavior_Binding(ScriptingObjectPtr self)
{
    return ProceduralMaterialOrRaise(self).loadingBehavior;
}

bool ProceduralMaterial_get_isSupported_Binding()
{
    return true;
}

int32_t ProceduralMaterial_get_substanceProcessorUsage_Binding()
{
    return GetProceduralProcessingRecord().processorUsage;
}

void ProceduralMaterial_set_substanceProcessorUsage_Binding(int32_t usage)
{
    ProceduralSetProcessorUsage(usage);
}

ScriptingStringPtr ProceduralMaterial_get_preset_Binding(ScriptingObjectPtr self)
{
    return ProceduralManagedText(ProceduralMaterialGetPresetText(ProceduralMaterialOrRaise(self)));
}

void ProceduralMaterial_set_preset_Binding(ScriptingObjectPtr self, ScriptingStringPtr preset)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "SetPreset");
    ProceduralMaterialApplyPreset(material, ProceduralText(preset));
}

ScriptingClassPtr ProceduralTextureClass()
{
    return LookupScriptingClass(kCoreModuleAssemblyName, "QueltEngine", "ProceduralTexture");
}

/// A texture record's wrapper: the one linked to it, null for none.
ScriptingObjectPtr ProceduralTextureWrapper(const ProceduralTextureRecord* texture)
{
    return texture != nullptr ? GetScriptingGCHandleRecordTarget(texture->wrapper) : nullptr;
}

ScriptingArrayPtr ProceduralMaterial_GetGeneratedTextures_Binding(ScriptingObjectPtr self)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    const uint32_t count = uint32_t(material.outputs.size());
    ScriptingArrayPtr textures = NewScriptingArray(ProceduralTextureClass(), sizeof(ScriptingObjectPtr), count);
    for (uint32_t i = 0; i < count && i < material.outputs.size(); ++i)
        SetScriptingArrayElementObject(textures, int(i), ProceduralTextureWrapper(material.outputs[i].texture));
    return textures;
}

ScriptingObjectPtr ProceduralMaterial_GetGeneratedTexture_Binding(ScriptingObjectPtr self, ScriptingStringPtr textureName)
{
    const ProceduralMaterialRecord& material = ProceduralMaterialOrRaise(self);
    return ProceduralTextureWrapper(ProceduralMaterialGetGeneratedTexture(material, ProceduralText(textureName)));
}

bool ProceduralMaterial_get_isReadable_Binding(ScriptingObjectPtr self)
{
    return (ProceduralMaterialOrRaise(self).flags & kProceduralFlagReadable) != 0;
}

void ProceduralMaterial_set_isReadable_Binding(ScriptingObjectPtr self, uint8_t value)
{
    ProceduralMaterialRecord& material = ChangeableProceduralMaterialOrRaise(self, "isReadable");
    if (value != 0)
        material.flags |= kProceduralFlagReadable;
    else
        material.flags &= ~kProceduralFlagReadable;
}

void ProceduralMaterial_FreezeAndReleaseSourceData_Binding(ScriptingObjectPtr self)
{
    ProceduralMaterialFreezeAndReleaseSourceData(ProceduralMaterialOrRaise(self));
}

bool ProceduralMaterial_get_isFrozen_Binding(ScriptingObjectPtr self)
{
    return (ProceduralMaterialOrRaise(self).flags & kProceduralFlagFrozen) != 0;
}

int32_t ProceduralTexture_GetProceduralOutputType_Binding(ScriptingObjectPtr self)
{
    return ProceduralTextureOrRaise(self).outputType;
}

ScriptingObjectPtr ProceduralTexture_GetProceduralMaterial_Binding(ScriptingObjectPtr self)
{
    const ProceduralMaterialRecord* material = ProceduralTextureOrRaise(self).material;
    return material != nullptr ? GetScriptingGCHandleRecordTarget(material->wrapper) : nullptr;
}

bool ProceduralTexture_get_hasAlpha_Binding(ScriptingObjectPtr self)
{
    const int32_t source = ProceduralTextureOrRaise(self).alphaSource;
    return source == 0 || source == 1;
}

bool ProceduralTexture_HasBeenGenerated_Binding(ScriptingObjectPtr self)
{
    return ProceduralTextureOrRaise(self).generationState == kProceduralTextureGenerated;
}

// Baked materials keep their textures in the format they were baked to.
int32_t ProceduralTexture_get_format_Binding(ScriptingObjectPtr self)
{
    const ProceduralTextureRecord& texture = ProceduralTextureOrRaise(self);
    const ProceduralMaterialRecord* material = texture.material;
    if (material != nullptr &&
        (material->loadingBehavior == kProceduralLoadingBakeAndKeep || material->loadingBehavior == kProceduralLoadingBakeAndDiscard))
        return texture.currentFormat;
    return texture.generatedFormat;
}

// The whole texture, whatever block the script names.
ScriptingArrayPtr ProceduralTexture_GetPixels32_Binding(ScriptingObjectPtr self, int32_t, int32_t, int32_t, int32_t)
{
    const ProceduralTextureRecord& texture = ProceduralTextureOrRaise(self);
    const int64_t width = texture.width > 1 ? texture.width : 1;
    const int64_t height = texture.height > 1 ? texture.height : 1;
    const int64_t count = width * height;
    ScriptingArrayPtr pixels = NewScriptingArray(TextureColor32Class(), sizeof(ColorRGBA32),
        uint32_t(count < INT32_MAX ? count : INT32_MAX));
    // As many pixels as the array the runtime made holds.
    const int32_t made = GetScriptingArrayLength(pixels);
    if (made > 0)
        ProceduralTextureReadPixels32(ProceduralTextureOrRaise(self),
            static_cast<ColorRGBA32*>(GetScriptingArrayElementPtr(pixels, 0, sizeof(ColorRGBA32))), made);
    return pixels;
}
} // namespace

#include "ProceduralMaterialBindings.gen.h"
