// The internal calls of the managed LightmapSettings class over the active scene's lightmap
// settings. The lightmap list and the lightmaps mode live in the settings' shared lightmap record,
// which the lightmaps subsystem owns and reaches the bindings through `LightmapScriptServices`;
// without those services the list reads empty, the mode reads the default and writes change
// nothing. The bindings' refusals come first and are their own: a null element of the lightmap
// array, a mode other than 0 or 1. The scene's light probes and the reset are the settings' own.
// Static calls without a receiver.
#include <cstdint>
#include <cstring>
#include <span>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapScriptServices.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
constexpr const char* kLightmapsModeMessage = "Invalid value for lightmaps mode";
// The texture fields of a managed LightmapData, in the entry's order.
constexpr const char* kLightmapDataFields[] = {"m_Lightmap", "m_DirLightmap", "m_ShadowMask"};

ScriptingClassPtr LightmapDataClass()
{
    return FindScriptingClass(kCoreModuleAssemblyName, "QueltEngine", "LightmapData");
}

/// The three texture fields of the LightmapData class; false when the class lacks one.
bool LightmapDataFields(ScriptingClassPtr klass, ScriptingFieldPtr (&fields)[3])
{
    for (int i = 0; i < 3; ++i)
    {
        fields[i] = klass != nullptr ? GetScriptingClassFieldByName(klass, kLightmapDataFields[i]) : nullptr;
        if (fields[i] == nullptr)
            return false;
    }
    return true;
}

ScriptingObjectPtr ReadReferenceField(ScriptingObjectPtr object, ScriptingFieldPtr field)
{
    ScriptingObjectPtr value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + GetScriptingFieldOffset(field), sizeof(value));
    return value;
}

/// The wrapper of an entry's texture, loaded on demand; null for 0 and for an ID that names no
/// texture, so a LightmapData field never holds an object of another class.
ScriptingObjectPtr LightmapTextureWrapper(int32_t instanceID)
{
    Object* texture = ResolveInstanceID(instanceID);
    if (texture == nullptr || !texture->IsDerivedFrom(*Texture2D::GetClassTypeRecord()))
        return nullptr;
    return GetOrCreateManagedWrapper(texture);
}

ScriptingArrayPtr LightmapSettings_get_lightmaps()
{
    ScriptingClassPtr klass = LightmapDataClass();
    const LightmapSettings* settings = GetLightmapSettings();
    LightmapScriptServices* services = GetLightmapScriptServices();
    // Copied first: resolving a texture may load it, which could change the list under the loop.
    dynamic_array<LightmapEntryIDs> entries(kMemTempAlloc);
    ScriptingFieldPtr fields[3] = {};
    if (settings != nullptr && services != nullptr && LightmapDataFields(klass, fields))
    {
        const std::span<const LightmapEntryIDs> listed = services->GetLightmaps(*settings);
        for (const LightmapEntryIDs& entry : listed)
            entries.push_back(entry);
    }
    ScriptingArrayPtr lightmaps = NewScriptingArray(klass, sizeof(ScriptingObjectPtr), uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        ScriptingObjectPtr element = NewScriptingObject(klass);
        const int32_t ids[3] = {entries[i].lightmap, entries[i].directionalLightmap, entries[i].shadowMask};
        for (int k = 0; k < 3; ++k)
            SetScriptingObjectReferenceField(element, fields[k], LightmapTextureWrapper(ids[k]));
        SetScriptingArrayElementObject(lightmaps, int(i), element);
    }
    return lightmaps;
}

/// The entries of the script's array; a refusal names the first null element.
BindingRefusal ReadLightmapEntries(ScriptingArrayPtr lightmaps, dynamic_array<LightmapEntryIDs>& entries)
{
    const int32_t count = GetScriptingArrayLength(lightmaps);
    ScriptingFieldPtr fields[3] = {};
    const bool hasFields = count > 0 && LightmapDataFields(LightmapDataClass(), fields);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = GetScriptingArrayElementObject(lightmaps, i);
        if (element == nullptr)
            return MakeBindingRefusal(BindingRefusalKind::kNullReference, "Element %d is null", i);
        LightmapEntryIDs entry;
        if (hasFields)
        {
            entry.lightmap = GetInstanceIDOfWrapper(ReadReferenceField(element, fields[0]));
            entry.directionalLightmap = GetInstanceIDOfWrapper(ReadReferenceField(element, fields[1]));
            entry.shadowMask = GetInstanceIDOfWrapper(ReadReferenceField(element, fields[2]));
        }
        entries.push_back(entry);
    }
    return {};
}

// The list is built before the settings change, so a null element leaves them as they were.
void LightmapSettings_set_lightmaps(ScriptingArrayPtr lightmaps)
{
    BindingRefusal refusal;
    {
        dynamic_array<LightmapEntryIDs> entries(kMemTempAlloc);
        refusal = ReadLightmapEntries(lightmaps, entries);
        if (!refusal)
        {
            LightmapSettings* settings = GetLightmapSettings();
            LightmapScriptServices* services = GetLightmapScriptServices();
            if (settings != nullptr && services != nullptr)
                services->SetLightmaps(*settings, entries.data(), int32_t(entries.size()));
        }
    }
    if (refusal)
        RaiseBindingRefusal(refusal);
}

int32_t LightmapSettings_get_lightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettings();
    LightmapScriptServices* services = GetLightmapScriptServices();
    return settings != nullptr && services != nullptr ? services->GetLightmapsMode(*settings) : kDefaultLightmapsMode;
}

// Compared unsigned, so a negative mode is refused with the others.
void LightmapSettings_set_lightmapsMode(int32_t mode)
{
    if (uint32_t(mode) > 1u)
        RaiseArgumentException("%s", kLightmapsModeMessage);
    LightmapSettings* settings = GetLightmapSettings();
    LightmapScriptServices* services = GetLightmapScriptServices();
    if (settings != nullptr && services != nullptr)
        services->SetLightmapsMode(*settings, mode);
}

ScriptingObjectPtr LightmapSettings_get_lightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? GetOrCreateManagedWrapper(settings->GetLightProbes()) : nullptr;
}

void LightmapSettings_set_lightProbes(ScriptingObjectPtr probes)
{
    if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetLightProbes(NativeOrNull<LightProbes>(probes));
}

void LightmapSettings_Reset()
{
    if (LightmapSettings* settings = GetLightmapSettings())
    {
        settings->Reset();
        settings->ApplyLoadedState(0);
    }
}
} // namespace

#include "LightmapSettingsBindings.gen.h"
