#pragma once
// The material asset (class 21): one shader, the property values and keywords authored for it,
// and the small settings (render queue, global-illumination flags, instancing, double-sided GI).
// What a draw reads lives in a counted MaterialSharedState (MaterialSharedState.h), built from the
// shader's default sheet overlaid with the saved properties. Render nodes hold that state, not the
// material; every change makes it private first (copy on write), so queued draws keep the snapshot
// they took and a material nobody else holds is changed in place.
//
// A material whose shader reference does not resolve uses the built-in error shader for building
// and drawing. Main thread, except that a pass application may run on a rendering thread with a
// pass context of its own.
//
// Where the operations live: life cycle, shared state, keys, passes and the fingerprint in
// Material.cpp; registration in MaterialClass.cpp; property, keyword, tag and pass operations in
// MaterialProperties.cpp, MaterialKeywords.cpp and MaterialTagsAndPasses.cpp; the stored form in
// MaterialTransfer.cpp; instances and copies between materials in MaterialInstances.cpp; the
// engine's built-in materials in DefaultMaterials.h.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // ComputeBufferID
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"

class GlobalShaderState;
class GrabPassMap;
class MaterialSharedState;
class Matrix4x4f;
class Shader;
class ShaderPass;
class ShaderProgram;
class Texture;
struct ShaderKeywordBits;
struct Vector2f;
struct Vector4f;

/// The lightmap flags of a new material.
constexpr uint32_t kMaterialDefaultLightmapFlags = 4;
/// The custom render queue meaning "the shader's queue".
constexpr int32_t kMaterialShaderRenderQueue = -1;

class Material : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Material, NamedObject)

public:
    // Life cycle.

    /// Every field at its default (no shader, queue -1, lightmap flags 4), no shared state.
    Material(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Releases the shared state still held (its flags untouched).
    ~Material() override;
    /// The class factory: a material under `label`, 16-byte aligned.
    static Material* Produce(MemLabelIdentifier label, ObjectCreationMode mode);
    /// A run-time material on `shader` (a real shader: callers without one pass the error
    /// shader), named after it, built, with an instance ID and the hide flags.
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    /// A run-time material with an instance ID, reset and applied (mode 4) without a shader, so
    /// built on the error shader; no name, the hide flags of a new object.
    static Material* CreateWithoutShader();

    /// Clears the state's built bit (also while others hold it), then lets go of it.
    void ReleaseBeforeDestroy() override;
    /// Makes the state (when none), parses the keyword string into its bits, empties and
    /// rebuilds the sheet; the mode is ignored.
    void ApplyLoadedState(int32_t mode) override;
    /// ResetToShader with the shader reference as it resolves (no error-shader fallback).
    void Reset() override;
    /// Empties the sheet and the saved properties and records `shader` (or none) in the state;
    /// with a shader (or an error shader) clears the GI and instancing flags and
    /// ResetAfterShaderChange.
    void ResetToShader(Shader* shader);
    /// Queue -1, no "RenderType" override, keywords parsed again, BuildProperties.
    void ResetAfterShaderChange();

    /// The fields of the stored form (MaterialTransfer.cpp).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// GetRuntimeMemorySize.
    int64_t GetReservedSize() const override { return GetRuntimeMemorySize(); }
    /// The built sheet's record and flat image; 0 without a built state.
    int64_t GetRuntimeMemorySize() const;
    /// Hands the shader reference, then each saved texture in ascending name id order, to
    /// `visit` (0 included; the collector ignores it).
    void VisitDependencies(void (*visit)(int32_t instanceID, void* userData), void* userData) const;

    // Shared state.

    /// Makes the state private: a copy when someone else holds it, nothing otherwise.
    void UnshareSharedData();
    /// Builds the sheet from the shader's (or the error shader's) defaults and the saved
    /// properties, saving the declared properties that were not saved; returns that shader.
    /// Without a shader or a parsed form nothing changes.
    Shader* BuildProperties();
    /// The state built and with fresh keys, with one more reference for the caller.
    MaterialSharedState* AcquireSharedData();
    /// The state with one more reference when it is built with fresh keys, else null (no
    /// reference taken). The state must exist.
    MaterialSharedState* GetSharedDataIfReady();
    /// Releases the material's reference without touching the state's flags.
    void ReleaseSharedData();
    /// Recomputes the shadow-caster and render-state keys and prepares the passes' states.
    void UpdateStateKeys();
    /// After a property write: makes the keys stale when `nameID` feeds the shadow-caster
    /// programs or a render state.
    void NotifyPropertyChanged(int32_t nameID);
    /// Empties the sheet and the pass-state cache; the next reader builds again.
    void InvalidateProperties();
    /// Every loaded material: a state on `shader` moves to the cached error shader, and every
    /// state's pass-state cache is cleared. A shader being released or replaced calls it.
    static void DetachShaderFromAllMaterials(Shader* shader);
    /// Every loaded material whose shader reference is `shader` and whose state is built: the
    /// state is emptied, so the next reader builds it from `shader` as it is now. A shader that
    /// has just parsed calls it: a material built before, while its reference did not resolve
    /// yet (the error shader stood in) or against the shader's previous form (`replacedForm`),
    /// would otherwise keep drawing what it was built with while GetShader answers `shader`.
    /// Without a replaced form and with no material built on the stand-in, nothing is walked.
    static void RebuildMaterialsOnShader(const Shader& shader, bool replacedForm);

    /// The shared state, null before the first apply or reset and after release.
    MaterialSharedState* GetSharedState() const { return m_SharedState; }
    /// Creates the shared state when there is none (the reads of the stored form).
    MaterialSharedState& EnsureSharedState();
    /// Releases the state held and takes over one reference of `state` (may be null).
    void AdoptSharedState(MaterialSharedState* state);
    /// The state is built for a shader (bit 0 and a shader recorded).
    bool IsSharedStateBuilt() const;

    // Shader and passes.

    /// The shader reference as it resolves, else the error shader (null when neither exists).
    Shader* GetShader() const;
    /// The shader reference's instance ID as stored.
    int32_t GetShaderID() const { return m_ShaderID; }
    /// The shader reference as it resolves, without the error-shader fallback.
    Shader* GetReferencedShader() const;
    /// New shader reference (0 for none), then ResetAfterShaderChange; saved values stay.
    void SetShader(Shader* shader);
    /// The passes of the active sub-shader of GetShader; 0 without a parsed form.
    int32_t GetPassCount() const;
    /// Pass `passIndex` of the active sub-shader of GetShader; null outside GetPassCount.
    const ShaderPass* GetActiveSubShaderPass(int32_t passIndex) const;
    /// Applies pass `passIndex` of sub-shader `subShaderIndex` (unchecked) of GetShader. Returns
    /// the vertex channel mask, or all bits set when nothing was applied (also when neither the
    /// shader nor the error shader has a parsed form).
    /// `grabMap` is the render loop's grab textures for grab passes, or null; `outPrograms` (six
    /// slots, or null) receives the programs the application bound.
    uint32_t SetPass(int32_t passIndex, GlobalShaderState& context, int32_t subShaderIndex = 0, bool useStateCache = true,
        GrabPassMap* grabMap = nullptr, ShaderProgram** outPrograms = nullptr);
    /// SetPass once the pass is found: the material's keywords are ORed into the context's for
    /// the application and the context's keywords restored bit for bit.
    uint32_t ApplyPassState(ShaderPass* pass, GlobalShaderState& context, Shader* shader, int32_t passIndex, bool useStateCache,
        GrabPassMap* grabMap = nullptr, ShaderProgram** outPrograms = nullptr);
    /// The custom queue when 0 or above, else the shader's queue (2000 without a parsed form).
    int32_t GetActualRenderQueue() const;

    /// CRC-32 of the shader reference, the keyword bits and the saved properties in name id
    /// order. The state must exist.
    uint32_t ComputeCRC() const;

    // Plain fields (the stored form, instances and copies).

    QueltPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const QueltPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    const core::string& GetKeywordString() const { return m_ShaderKeywords; }
    /// The text alone; the bits follow at the next ApplyLoadedState.
    void SetKeywordString(const core::string& keywords) { m_ShaderKeywords = keywords; }
    /// The raw reference; no reset, no build.
    void SetShaderID(int32_t instanceID) { m_ShaderID = instanceID; }
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    bool GetEnableInstancing() const { return m_EnableInstancingVariants; }
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }
    /// The object this material was cloned for, 0 when it is nobody's instance.
    int32_t GetInstanceOwner() const { return m_InstanceOwner; }
    void SetInstanceOwner(int32_t instanceID) { m_InstanceOwner = instanceID; }

    // Properties (MaterialProperties.cpp). Setters update a saved entry only when one exists,
    // build when needed, make the state private, drop its cached passes, write the sheet and
    // NotifyPropertyChanged.

    void SetFloat(int32_t nameID, float value);
    void SetColor(int32_t nameID, const Vector4f& value);
    void SetColorComponent(int32_t nameID, int32_t component, float value);
    void SetVector(int32_t nameID, const Vector4f& value);
    void SetMatrix(int32_t nameID, const Matrix4x4f& value);
    void SetBuffer(int32_t nameID, ComputeBufferID buffer);
    void SetFloatArrayProperty(int32_t nameID, const float* values, int32_t count);
    void SetVectorArrayProperty(int32_t nameID, const Vector4f* values, int32_t count);
    void SetMatrixArrayProperty(int32_t nameID, const Matrix4x4f* values, int32_t count);
    /// The sheet only when the shader reference resolves to a parsed shader.
    void SetTexture(int32_t nameID, Texture* texture);
    void SetTextureScaleAndOffset(int32_t nameID, const Vector2f& scale, const Vector2f& offset);
    /// Component 0, 1: scale x, y; 2, 3: offset x, y.
    void SetTextureScaleOffsetComponent(int32_t nameID, int32_t component, float value);

    /// Colours in gamma space; 0 when absent.
    float GetFloat(int32_t nameID);
    /// (0, 0, 0, 0) when absent.
    Vector4f GetVector(int32_t nameID);
    /// The identity when absent.
    Matrix4x4f GetMatrix(int32_t nameID);
    /// The saved entry's texture; null when none.
    Texture* GetTexture(int32_t nameID);
    /// Scale x, y, offset x, y; (1, 1, 0, 0) when unknown.
    Vector4f GetTextureScaleAndOffset(int32_t nameID);
    bool HasProperty(int32_t nameID);
    /// Every float and vector of the built sheet blended from `from`'s towards `to`'s by `t`
    /// clamped to [0, 1]; all three sheets built first, this one made private with its cached pass
    /// applications dropped and its keys marked stale (a blend may reach render-state properties).
    void Lerp(Material& from, Material& to, float t);

    // Keywords (MaterialKeywords.cpp): the keyword string is regenerated from the bits, sorted
    // and single-spaced.

    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    bool IsKeywordEnabled(const char* name) const;
    void GetShaderKeywords(std::vector<core::string>& names) const;
    void SetShaderKeywords(const std::vector<core::string>& names);
    void SetKeywordBits(const ShaderKeywordBits& bits);

    // Tags, passes and small settings (MaterialTagsAndPasses.cpp).

    /// An empty value removes the override.
    void SetOverrideTag(const char* tag, const char* value);
    void SetOverrideTagIDs(int32_t tagID, int32_t valueID);
    core::string GetTag(const char* tag, bool activeSubShaderOnly, const char* defaultValue);
    void SetShaderPassEnabled(int32_t passNameID, bool enabled);
    bool GetShaderPassEnabled(int32_t passNameID) const;
    /// The empty text, with an error, for an index outside the active sub-shader's passes.
    core::string GetPassName(int32_t passIndex);
    /// Case-sensitive; -1 when none.
    int32_t FindPass(const char* name);
    void SetCustomRenderQueue(int32_t queue);
    void SetLightmapFlags(uint32_t flags);
    void SetDoubleSidedGI(bool enabled);
    void SetEnableInstancing(bool enabled);

    // Copies between materials (MaterialInstances.cpp).

    /// A new run-time material copying `source`'s shader, values and settings.
    static Material* CreateFromMaterial(Material& source, uint32_t hideFlags);
    /// This material's saved properties, sheet and settings become `source`'s; the shader stays.
    void CopyPropertiesFromMaterial(Material& source);
    /// Keywords, flags, queue, lightmap flags, tag overrides and disabled passes of `source`.
    void CopySettingsFrom(Material& source);

private:
    /// The shared state exists and is private, for writing.
    MaterialSharedState& GetWritableSharedState();
    /// GetReferencedShader for the property writers (main thread): the shader found at the last
    /// write while the reference and the registry's erase count are what they were then, else
    /// resolved again. Only a registered shader is kept, and it stays registered, hence alive,
    /// until an erase moves the count.
    Shader* GetReferencedShaderForWrite();
    /// GetReferencedShaderForWrite when its last answer no longer stands: resolves and keeps it.
    Shader* ResolveReferencedShaderForWrite();
    /// NotifyPropertyChanged, inline in the property setters.
    void NotifyPropertyWritten(int32_t nameID);
    /// Its work once the state is known built and private and the shader resolved.
    void NotePrivateStateWritten(MaterialSharedState& state, Shader& shader, int32_t nameID);
    /// A setter's sheet write `write` (called with the sheet) and its change notice.
    template <typename Write>
    void WriteProperty(int32_t nameID, const Write& write);
    /// Counts this material among those built on the error shader while their reference named
    /// a shader that did not resolve.
    void SetBuiltOnStandIn(bool standIn);

    int32_t m_ShaderID = 0;
    int32_t m_CustomRenderQueue = kMaterialShaderRenderQueue;
    int32_t m_InstanceOwner = 0;
    QueltPropertySheet m_SavedProperties;
    core::string m_ShaderKeywords {kMemString};
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    bool m_BuiltOnStandIn = false;
    uint32_t m_LightmapFlags = kMaterialDefaultLightmapFlags;
    MaterialSharedState* m_SharedState = nullptr;
    /// GetReferencedShaderForWrite's last answer, for the reference and erase count it was found under.
    Shader* m_WriteShader = nullptr;
    int32_t m_WriteShaderID = 0;
    uint64_t m_WriteShaderEraseCount = 0;
};

/// `owner`'s instance of `material` (named "<name> (Instance)"), made on first use; null
/// `material` takes the standard material. Outside play mode and unless `quiet`, reports that
/// the call leaks materials.
Material* CloneMaterialInstance(Material* material, Object* owner, bool quiet);
