#pragma once
// The project-wide rendering choices of "globalgamemanagers": the shader of each built-in
// rendering step with its mode, the shaders always shipped, the shader variant collections warmed
// up before the first scene, the default sprite material, the scriptable render pipeline asset,
// the transparency sort, three per-tier blocks of quality choices, per-compiler shader define
// bits and the two light intensity switches.
//
// A global manager: class 30, GlobalManagerTable slot 6 (GetGraphicsSettings). The manager holds
// its references as instance IDs only; everything that needs the rendering layer (shaders,
// materials, collections, the executing device, lights, the managed pipeline clean-up) goes
// through GraphicsSettingsServices, which the rendering layer installs.
//
// Main thread only; no locks.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

class Material;
struct TypeRecord;

struct GraphicsShaderReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Shader>";
};
struct GraphicsCollectionReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<ShaderVariantCollection>";
};
struct GraphicsMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};
struct GraphicsPipelineAssetReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<MonoBehaviour>";
};
using GraphicsShaderReference = StoredReference<GraphicsShaderReferenceNames>;
using GraphicsCollectionReference = StoredReference<GraphicsCollectionReferenceNames>;
using GraphicsMaterialReference = StoredReference<GraphicsMaterialReferenceNames>;
using GraphicsPipelineAssetReference = StoredReference<GraphicsPipelineAssetReferenceNames>;

/// The built-in rendering steps whose shader the settings name.
enum BuiltinShaderKind : int32_t
{
    kBuiltinShaderDeferredShading = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferredLighting = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
    kBuiltinShaderKindCount = 8
};

/// The shader of one built-in step and its mode: 0 switches the step off, every other value
/// (1 is the default) draws with the stored shader.
struct BuiltinShaderSettings
{
    static constexpr int32_t kModeDisabled = 0;
    static constexpr int32_t kModeDefault = 1;

    GraphicsShaderReference shader;
    int32_t mode = kModeDefault;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    /// Keeps the caller-owned `material` in step with the shader: nothing while no shader
    /// resolves; the error "This custom render path shader needs to have at least %i passes."
    /// while its active sub-shader has fewer than `requiredPassCount` passes; otherwise a new
    /// material (hide flags 61) in an empty slot, or the shader set on the slot's material.
    void GetMaterial(Material*& material, int32_t requiredPassCount) const;

    /// Stored mode first, then the shader.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(shader, "m_Shader");
    }
};

/// One tier's quality choices.
struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    bool operator==(const TierGraphicsSettings&) const = default;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// Shader define numbers 0..31 of one tier, one word wide ("fixed_bitset"). Stored as a word
/// count and the words: a read of exactly one word replaces the bits; any other count leaves them.
struct ShaderDefineBits
{
    static constexpr int32_t kBitCount = 32;
    uint32_t word = 0;

    static const char* GetTypeString() { return "fixed_bitset"; }
    /// False for a define outside 0..31.
    bool Test(int32_t define) const;
    void Set(int32_t define, bool on);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The define bits of the three tiers for one shader compiler platform.
struct PlatformShaderDefines
{
    static constexpr int32_t kTierCount = 3;
    int32_t shaderPlatform = 0;
    ShaderDefineBits definesPerTier[kTierCount];

    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class GraphicsSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)

public:
    static constexpr int32_t kTierCount = 3;
    using ShaderReferences = dynamic_array<GraphicsShaderReference>;
    using CollectionReferences = dynamic_array<GraphicsCollectionReference>;
    using ShaderDefinesList = dynamic_array<PlatformShaderDefines>;

    /// The class's initialisation starts the render manager; its clean-up shuts it down.
    static void InitializeClass();
    static void CleanupClass();

    /// Every mode 1 with no shader, no lists, zeroed tiers, sort axis (0, 0, 1), switches off.
    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    /// Modes back to 1 (shaders kept), the preloaded collections emptied (always-included shaders
    /// kept), tiers zeroed, sort mode 0 with axis (0, 0, 1), both light switches off. Sprite
    /// material, pipeline asset and the define list are kept.
    void PostReset() override;
    /// Nothing to do: a loaded or newly created manager needs no further step.
    void ApplyLoadedState(int32_t mode) override;

    /// Class version 12. A light switch read with another value than held refreshes every light
    /// (the type-checked read only when the field was stored); type-checked data of version 10 or
    /// older turns both switches off.
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Built-in shaders.

    /// The record of `kind` (BuiltinShaderKind); any other kind gives the deferred record.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t kind);
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t kind) const;

    ShaderReferences& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    const ShaderReferences& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    /// The shader variant collections (class 200) warmed up before the first scene.
    CollectionReferences& GetPreloadedShaders() { return m_PreloadedShaders; }
    const CollectionReferences& GetPreloadedShaders() const { return m_PreloadedShaders; }
    /// Warms up every preloaded collection that resolves, in list order (the count is taken once).
    void WarmUpPreloadedShaders();
    /// Reports and drops every built-in, always-included or preloaded reference whose object is of
    /// another class than the field names (one error each, naming the manager), so that no reader
    /// takes it for a shader or a collection. Runs once before the first scene; a reference that
    /// does not resolve is kept.
    void RefuseReferencesOfOtherClasses();

    // Tiers and shader defines.

    /// The record of tier 0..2 (Tier1..Tier3); a tier outside them gives Tier1's.
    TierGraphicsSettings& GetTierSettings(int32_t tier);
    const TierGraphicsSettings& GetTierSettings(int32_t tier) const;
    /// Whether `define` (0..31) is set for `tier` (0..2) in the current platform's defines; false
    /// for anything outside those ranges.
    bool HasShaderDefine(int32_t tier, int32_t define) const;
    ShaderDefinesList& GetShaderDefinesPerShaderCompiler() { return m_ShaderDefinesPerShaderCompiler; }
    const ShaderDefinesList& GetShaderDefinesPerShaderCompiler() const { return m_ShaderDefinesPerShaderCompiler; }
    /// The defines chosen for the running device (not stored).
    const PlatformShaderDefines& GetCurrentShaderDefines() const { return m_CurrentShaderDefines; }
    /// Copies the first entry of the executing device's shader platform into the current defines;
    /// without one (or without a device) the current defines stay as they are.
    void SelectPlatformShaderDefines();

    // Sprites and the render pipeline.

    /// 0 for any index but 0; for 0 the active render pipeline's default 2D material, else the
    /// stored sprite material.
    int32_t GetSpritesDefaultMaterial(int32_t materialIndex) const;
    void SetSpritesDefaultMaterial(int32_t instanceID) { m_SpritesDefaultMaterial.m_InstanceID = instanceID; }
    /// The pipeline asset's instance ID (0: none).
    int32_t GetCustomRenderPipeline() const { return m_CustomRenderPipeline.m_InstanceID; }
    /// Runs the managed pipeline clean-up while an asset is set and resolves, then stores the new
    /// one (the same asset again also cleans up).
    void SetRenderPipelineAsset(int32_t instanceID);

    // Sorting and lights.

    /// What a fresh manager sorts by: distance (mode 0), custom axis (0, 0, 1).
    static constexpr int32_t kDefaultTransparencySortMode = 0;
    static constexpr Vector3f kDefaultTransparencySortAxis{0.0f, 0.0f, 1.0f};
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int32_t mode) { m_TransparencySortMode = mode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySortAxis(const Vector3f& axis) { m_TransparencySortAxis = axis; }
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    /// Nothing when unchanged; otherwise stores the value and refreshes every loaded light.
    void SetLightsUseLinearIntensity(bool on);
    void SetLightsUseColorTemperature(bool on);

private:
    void RefuseReferenceOfOtherClass(int32_t& instanceID, const TypeRecord* expected, const char* field);
    template<class TransferFunction>
    void TransferLightSwitch(TransferFunction& transfer, bool& held, const char* name);

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    ShaderReferences m_AlwaysIncludedShaders;
    CollectionReferences m_PreloadedShaders;
    GraphicsMaterialReference m_SpritesDefaultMaterial;
    GraphicsPipelineAssetReference m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[kTierCount];
    ShaderDefinesList m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_CurrentShaderDefines;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis;
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
};

/// Runs the setting-changed refresh of every loaded light once, in the order found.
void RefreshAllLights();

/// The manager of slot 6; only where it must exist (it is loaded before any scene).
GraphicsSettings& GetGraphicsSettings();
/// The manager of slot 6, or null while none is loaded.
GraphicsSettings* GetGraphicsSettingsPtr();
