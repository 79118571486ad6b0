/*
 * Stores the project-wide rendering choices: built-in shaders, tier settings, shader defines and
 * the light switches. Work on shaders, materials and lights goes through GraphicsSettingsServices,
 * so this code handles instance IDs and never the rendering objects' own types. Reading fills the
 * fields; checking the references, choosing the platform's defines and warming up shaders are
 * separate calls. A change of either light switch, by setter or by read, refreshes the existing
 * lights.
 */
#include "Runtime/Player/Settings/GraphicsSettings.h"

#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Settings/GraphicsSettingsServices.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(
    GraphicsSettings, 30, &GraphicsSettings::InitializeClass, nullptr, &GraphicsSettings::CleanupClass)

namespace
{
constexpr int32_t kGraphicsSettingsVersion = 12;
constexpr PersistentTypeID kGraphicsShaderClassID = 48;
constexpr PersistentTypeID kGraphicsCollectionClassID = 200;
// Data of this version or older predates the light intensity switches: its lights were lit the
// old way whatever it stored.
constexpr int32_t kGraphicsSettingsOldLightingVersion = 10;

// Tiers count from 0 in the code but from 1 in the stored names, so tier 0 is stored as
// "m_TierSettings_Tier1".
constexpr const char* kGraphicsTierFieldNames[GraphicsSettings::kTierCount] = {
    "m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3"};
constexpr const char* kGraphicsDefineFieldNames[PlatformShaderDefines::kTierCount] = {
    "defines_Tier1", "defines_Tier2", "defines_Tier3"};
} // namespace

// With no shader set the caller's material is left exactly as it was, so the caller has to
// initialise the pointer before the call.
void BuiltinShaderSettings::GetMaterial(Material*& material, int32_t requiredPassCount) const
{
    if (shader.m_InstanceID == 0)
        return;
    GetGraphicsSettingsServices().UpdateBuiltinShaderMaterial(shader.m_InstanceID, material, requiredPassCount);
}

template<class TransferFunction>
void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderingPath, "renderingPath");
    transfer.Transfer(hdrMode, "hdrMode");
    transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
    transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
    transfer.Transfer(prefer32BitShadowMaps, "prefer32BitShadowMaps");
    transfer.Transfer(enableLPPV, "enableLPPV");
    transfer.Transfer(useHDR, "useHDR");
    // The bools before this leave the position unaligned; without the step the next tier's first
    // field would be looked for in the wrong place.
    transfer.Align();
}

// The range check also keeps the shift valid, since shifting by a negative count or by the word's
// width or more is undefined. With word 0x21, defines 0 and 5 are on and define 1 is off.
bool ShaderDefineBits::Test(int32_t define) const
{
    if (define < 0 || define >= kBitCount)
        return false;
    return (word >> define) & 1u;
}

// A define out of range is ignored without a report. Define 5 has the mask 0x20: switching it on
// turns 0x01 into 0x21, and switching it off turns that back into 0x01.
void ShaderDefineBits::Set(int32_t define, bool on)
{
    if (define < 0 || define >= kBitCount)
        return;
    const uint32_t bit = 1u << define;
    word = on ? (word | bit) : (word & ~bit);
}

// The bitset is stored as an array of words, although one word is held in memory. It goes through
// a temporary array, which a write fills with that one word and a read inspects before accepting
// anything.
template<class TransferFunction>
void ShaderDefineBits::Transfer(TransferFunction& transfer)
{
    dynamic_array<uint32_t> words(kMemTempAlloc);
    if constexpr (TransferFunction::kIsWriting)
        words.push_back(word);
    transfer.TransferSTLStyleArray(words);
    transfer.Align();
    // Only a one-word bitset fits: data of another width keeps the bits held.
    if constexpr (TransferFunction::kIsReading)
    {
        if (words.size() == 1)
            word = words[0];
    }
}

template<class TransferFunction>
void PlatformShaderDefines::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(shaderPlatform, "shaderPlatform");
    for (int32_t tier = 0; tier < kTierCount; ++tier)
        transfer.Transfer(definesPerTier[tier], kGraphicsDefineFieldNames[tier]);
    transfer.Align();
}

void GraphicsSettings::InitializeClass()
{
    GetGraphicsSettingsServices().StartRenderManager();
}

void GraphicsSettings::CleanupClass()
{
    GetGraphicsSettingsServices().ShutdownRenderManager();
}

// The shader lists are allocated under the renderer's label and the defines under the
// dynamic-array label, not under the label the object itself gets.
GraphicsSettings::GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_AlwaysIncludedShaders(kMemRenderer)
    , m_PreloadedShaders(kMemRenderer)
    , m_ShaderDefinesPerShaderCompiler(kMemDynamicArray)
    , m_TransparencySortAxis(kDefaultTransparencySortAxis)
{
}

GraphicsSettings::~GraphicsSettings() = default;

// Puts back the shader modes, tiers, sorting and light switches, and empties the preloaded list.
// The shader references, the always included shaders, the sprites material, the render pipeline
// and the per-compiler defines are left alone. The light switches are set directly, so unlike the
// setters this does not refresh the lights.
void GraphicsSettings::PostReset()
{
    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        GetBuiltinShaderSettings(kind).mode = BuiltinShaderSettings::kModeDefault;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = kDefaultTransparencySortMode;
    m_TransparencySortAxis = kDefaultTransparencySortAxis;
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

// Derives nothing from the loaded fields. RefuseReferencesOfOtherClasses and
// SelectPlatformShaderDefines have to be called separately once the settings are read.
void GraphicsSettings::ApplyLoadedState(int32_t mode)
{
    (void)mode;
}

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kGraphicsSettingsVersion);
    // The depth-normals record is stored before the motion vectors' although it follows them in
    // memory; stored files rely on this order.
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_ScreenSpaceShadows, "m_ScreenSpaceShadows");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_DepthNormals, "m_DepthNormals");
    transfer.Transfer(m_MotionVectors, "m_MotionVectors");
    transfer.Transfer(m_LightHalo, "m_LightHalo");
    transfer.Transfer(m_LensFlare, "m_LensFlare");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Align();
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Align();
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis");
    for (int32_t tier = 0; tier < kTierCount; ++tier)
        transfer.Transfer(m_TierSettings[tier], kGraphicsTierFieldNames[tier]);
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    transfer.Align();

    if constexpr (TransferFunction::kIsReading)
    {
        // The values held before the read are kept so that the lights are refreshed only on a real
        // change.
        const bool linearBefore = m_LightsUseLinearIntensity;
        const bool temperatureBefore = m_LightsUseColorTemperature;
        transfer.Transfer(m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            // Version 10 data ends with both switches off even if it stored them on, while version
            // 11 data keeps what it stored. This has to come after the two transfers, which would
            // otherwise overwrite the result.
            if (transfer.IsVersionAtMost(kGraphicsSettingsOldLightingVersion))
            {
                m_LightsUseLinearIntensity = false;
                m_LightsUseColorTemperature = false;
            }
        }
        // An absent field keeps its value, so comparing with what was held covers both kinds.
        if (m_LightsUseLinearIntensity != linearBefore || m_LightsUseColorTemperature != temperatureBefore)
            RefreshAllLights();
    }
    else
    {
        transfer.Transfer(m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
    }
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(GraphicsSettings)

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t kind)
{
    // A kind that is not listed falls to the deferred shader's record, so the returned reference
    // is valid for any number.
    switch (kind)
    {
        case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
        case kBuiltinShaderLegacyDeferredLighting: return m_LegacyDeferred;
        case kBuiltinShaderScreenSpaceShadows: return m_ScreenSpaceShadows;
        case kBuiltinShaderDepthNormals: return m_DepthNormals;
        case kBuiltinShaderMotionVectors: return m_MotionVectors;
        case kBuiltinShaderLightHalo: return m_LightHalo;
        case kBuiltinShaderLensFlare: return m_LensFlare;
        default: return m_Deferred;
    }
}

// The cast only shares the switch between the two overloads; the non-const one changes nothing
// itself.
const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t kind) const
{
    return const_cast<GraphicsSettings*>(this)->GetBuiltinShaderSettings(kind);
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    // A warm-up may load objects; the count is fixed before the first one.
    const size_t count = m_PreloadedShaders.size();
    // The list's size is tested again on each round because a warm-up may shorten it, and entries
    // are reached by index since a reallocation would invalidate iterators. Entries added during
    // the loop are not warmed up.
    for (size_t i = 0; i < count && i < m_PreloadedShaders.size(); ++i)
    {
        const int32_t collection = m_PreloadedShaders[i].m_InstanceID;
        if (collection != 0)
            GetGraphicsSettingsServices().WarmUpShaderVariantCollection(collection);
    }
}

// Refused entries are set to 0 in place: the arrays keep their length and the other entries their
// index.
void GraphicsSettings::RefuseReferencesOfOtherClasses()
{
    const TypeRecord* shaderType = GetClassCatalogueRecord(kGraphicsShaderClassID);
    const TypeRecord* collectionType = GetClassCatalogueRecord(kGraphicsCollectionClassID);
    static constexpr const char* kStoredBuiltinShaderNames[kBuiltinShaderKindCount] = {"m_Deferred",
        "m_DeferredReflections", "m_LegacyDeferred", "m_ScreenSpaceShadows", "m_DepthNormals", "m_MotionVectors",
        "m_LightHalo", "m_LensFlare"};
    // The names are indexed by kind, so their order has to follow the kind constants and not the
    // order of Transfer, where the screen-space shadows come before the legacy deferred shader.
    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        RefuseReferenceOfOtherClass(GetBuiltinShaderSettings(kind).shader.m_InstanceID, shaderType,
            kStoredBuiltinShaderNames[kind]);
    for (size_t i = 0; i < m_AlwaysIncludedShaders.size(); ++i)
        RefuseReferenceOfOtherClass(m_AlwaysIncludedShaders[i].m_InstanceID, shaderType,
            FormatString("m_AlwaysIncludedShaders[%zu]", i).c_str());
    for (size_t i = 0; i < m_PreloadedShaders.size(); ++i)
        RefuseReferenceOfOtherClass(m_PreloadedShaders[i].m_InstanceID, collectionType,
            FormatString("m_PreloadedShaders[%zu]", i).c_str());
}

// The ID is taken by reference, so clearing it here clears the field or array entry it came from.
void GraphicsSettings::RefuseReferenceOfOtherClass(int32_t& instanceID, const TypeRecord* expected, const char* field)
{
    // An empty reference needs no check, and without a usable expected class there is nothing to
    // compare with, so the reference stays.
    if (instanceID == 0 || expected == nullptr || !expected->HasRuntimeIndex())
        return;
    // The class is asked of the object in memory or of its file's table; nothing is loaded.
    const TypeRecord* actual = nullptr;
    // When there is a stored object manager its answer is final; the registry of objects in memory
    // is asked only when there is none.
    if (StoredObjectManager* manager = GetStoredObjectManager())
        actual = manager->GetTypeOfInstanceID(instanceID);
    else if (const Object* object = FindRegisteredObject(instanceID))
        actual = object->GetTypeRecord();
    // The reference is dropped only on proof of a wrong class. One whose class cannot be found out
    // is kept, as is one to a class derived from the expected one.
    if (actual == nullptr || !actual->HasRuntimeIndex() || actual->IsDerivedFrom(*expected))
        return;
    const core::string message = FormatString("The graphics settings' %s refers to a %s, not a %s; the reference is dropped.",
        field, actual->className, expected->className);
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    instanceID = 0;
}

// A tier out of range, such as -1 or kTierCount, gives tier 0's record, so a write through the
// result then changes tier 0.
TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier)
{
    if (tier < 0 || tier >= kTierCount)
        tier = 0;
    return m_TierSettings[tier];
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier) const
{
    return const_cast<GraphicsSettings*>(this)->GetTierSettings(tier);
}

// Answers from the current set, which SelectPlatformShaderDefines fills from the stored entries.
// Out-of-range tiers are refused here instead of falling back to tier 0 as GetTierSettings does.
bool GraphicsSettings::HasShaderDefine(int32_t tier, int32_t define) const
{
    if (tier < 0 || tier >= kTierCount)
        return false;
    return m_CurrentShaderDefines.definesPerTier[tier].Test(define);
}

// Copies the first entry stored for the executing platform. When the platform is not known or no
// entry matches, the set chosen earlier stays in force.
void GraphicsSettings::SelectPlatformShaderDefines()
{
    int32_t platform = 0;
    if (!GetGraphicsSettingsServices().GetExecutingShaderPlatform(platform))
        return;
    for (const PlatformShaderDefines& entry : m_ShaderDefinesPerShaderCompiler)
    {
        if (entry.shaderPlatform == platform)
        {
            m_CurrentShaderDefines = entry;
            return;
        }
    }
}

// There is one default material, at index 0; other indices give 0. The render pipeline's own 2D
// material comes before the stored one, which is used when the pipeline names none.
int32_t GraphicsSettings::GetSpritesDefaultMaterial(int32_t materialIndex) const
{
    if (materialIndex != 0)
        return 0;
    if (const int32_t pipelineMaterial = GetGraphicsSettingsServices().GetRenderPipelineDefault2DMaterial())
        return pipelineMaterial;
    return m_SpritesDefaultMaterial.m_InstanceID;
}

// The clean-up runs before the new ID is stored, so the hook still finds the outgoing pipeline in
// the settings. It is skipped when no pipeline was set or the old one is no longer available, but
// not when the same ID is set again.
void GraphicsSettings::SetRenderPipelineAsset(int32_t instanceID)
{
    const int32_t current = m_CustomRenderPipeline.m_InstanceID;
    if (current != 0 && IsInstanceIDAvailable(current))
    {
        if (RenderPipelineCleanupHook cleanup = GetRenderPipelineCleanupHook())
            cleanup();
    }
    m_CustomRenderPipeline.m_InstanceID = instanceID;
}

void GraphicsSettings::SetLightsUseLinearIntensity(bool on)
{
    // Setting the value already held costs nothing; otherwise each call would go through all the
    // lights.
    if (m_LightsUseLinearIntensity == on)
        return;
    // Stored before the refresh, so that lights which consult the settings while being refreshed
    // see the new value.
    m_LightsUseLinearIntensity = on;
    RefreshAllLights();
}

void GraphicsSettings::SetLightsUseColorTemperature(bool on)
{
    if (m_LightsUseColorTemperature == on)
        return;
    m_LightsUseColorTemperature = on;
    RefreshAllLights();
}

// Without a light type there is nothing to search for, and the call does nothing. The lights are
// collected into a temporary list first and then refreshed one by one.
void RefreshAllLights()
{
    GraphicsSettingsServices& services = GetGraphicsSettingsServices();
    const TypeRecord* lightType = services.GetLightType();
    if (lightType == nullptr)
        return;
    dynamic_array<Object*> lights(kMemTempAlloc);
    FindObjectsOfType(lightType, lights);
    for (Object* light : lights)
        services.RefreshLight(*light);
}

// Dereferences without a check, so it may be called only once the manager exists; code that can
// run earlier has to use GetGraphicsSettingsPtr and test the result.
GraphicsSettings& GetGraphicsSettings()
{
    return *GetGraphicsSettingsPtr();
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings));
}
