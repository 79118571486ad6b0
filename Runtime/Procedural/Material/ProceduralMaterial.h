#pragma once
// A material whose textures are the outputs of one graph of a procedural package (class 185, a
// Material): the archive, the output textures it owns through "m_Textures", and the data record
// the processing system links and computes from copies. The material never runs the kit itself;
// it queues its data through the processing system (SubstanceMaterialQueue) and takes the
// results back. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Procedural/Material/ProceduralMaterialData.h"
#include "Runtime/Rendering/Materials/Material.h"

class ProceduralTexture;
struct SubstanceValue;

class ProceduralMaterial : public Material
{
    QUELT_DECLARE_OBJECT_CLASS(ProceduralMaterial, Material)

public:
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void ReleaseBeforeDestroy() override;
    /// The Material part, then every procedural field back to its default: no package, textures,
    /// inputs or outputs, and the references on the holder and package data dropped.
    void Reset() override;
    /// Links the package and textures, asks for every output, and queues the first computation
    /// for the loading behaviours that generate at load.
    void ApplyLoadedState(int32_t mode) override;

    /// The Material part, then the fields of ProceduralMaterialTransfer.cpp.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The input named `name`, else the first labelled so; null when none.
    SubstanceInput* FindInput(const char* name);
    /// Raises InvalidOperationException naming `operation` when the material is frozen.
    void CheckNotFrozen(const char* operation) const;
    /// False, with a warning, while the world plays a material baked and discarded at import.
    bool CanSetInputs() const;
    /// Applies `value` to the named input unless it is missing or the material broken.
    void SetInputByName(const char* name, const SubstanceValue& value);
    /// Stores a value in one input and records the consequences for the material.
    void SetInputValue(SubstanceInput& input, const SubstanceValue& value);

    /// Brings the data in line with "m_SubstancePackage" and "m_Textures"; broken (0x800) on a
    /// missing package or texture.
    void LinkTexturesAndPackage();
    void RebuildTextures();
    void RebuildTexturesImmediately();
    /// Gives a clone textures of its own and asks for a full computation.
    void SetupOwnTextures(bool renameClones);
    /// A copy sharing the source's textures until its first rebuild; null when none could be made.
    ProceduralMaterial* Clone() const;
    /// A readable copy with textures of its own in RGBA32, computed before it is returned.
    ProceduralMaterial* CloneForReading(bool keepAlphaSources, bool renameClones) const;
    void UpdateAnimation(float time);
    /// The copy of the data handed to the processing system: the data, with each output's
    /// "texture present" taken from whether its texture still resolves.
    void SnapshotInto(ProceduralMaterialData& data) const;
    /// Takes a processed copy back: everything from `data` but the input values, which scripts may
    /// have changed while it was processed; the textures' output descriptions then follow. `data`
    /// is left holding the material's input values (it is discarded after this).
    void ApplyProcessedData(ProceduralMaterialData& data);
    void ReleaseSubstanceHandle();
    void FreezeAndReleaseSourceData();
    void ClearCache();
    /// Every procedural material's textures released (`unload`) and recomputed or re-uploaded
    /// (`reload`), as the texture reloads ask.
    static void ReloadProceduralTextures(bool unload, bool reload);

    // The script operations on inputs, by name (or label). Getters answer 0, false, -1, an empty
    // text or null for a missing input; setters check the frozen state (raising), then
    // CanSetInputs, and ignore a missing input.
    bool HasProceduralProperty(const char* name);
    bool GetProceduralBoolean(const char* name);
    void SetProceduralBoolean(const char* name, bool value);
    float GetProceduralFloat(const char* name);
    void SetProceduralFloat(const char* name, float value);
    /// The four components (a vector or a colour's r, g, b, a).
    void GetProceduralVector(const char* name, float (&components)[4]);
    /// `operation` names the setter in the frozen message ("SetProceduralVector" or "SetProceduralColor").
    void SetProceduralVector(const char* name, const float (&components)[4], const char* operation);
    /// The position of the item the value names; -1 when none does.
    int32_t GetProceduralEnum(const char* name);
    void SetProceduralEnum(const char* name, int32_t index);
    /// The texture of an image input; null otherwise.
    Texture* GetProceduralTexture(const char* name);
    void SetProceduralTexture(const char* name, Texture* texture);
    core::string GetProceduralString(const char* name);
    void SetProceduralString(const char* name, const char* value);
    bool IsProceduralPropertyVisible(const char* name);
    bool IsProceduralPropertyCached(const char* name);
    void CacheProceduralProperty(const char* name, bool cached);

    /// The preset text of every input.
    core::string GetPreset() const;
    /// Applies a preset's values through the input setter and rebuilds; false, nothing changed,
    /// for a text that is not a preset of the format's version.
    bool SetPreset(const char* text);
    /// The first output texture of that name in "m_Textures" order; null when none.
    ProceduralTexture* GetGeneratedTexture(const char* name) const;

    // What the script operations read and write.
    /// The holder's budget level; 4 without a holder.
    int32_t GetCacheSize() const;
    /// Stored in the holder only; nothing without one.
    void SetCacheSize(int32_t size);
    bool IsLoadTimeGenerated() const;
    void SetLoadTimeGenerated(bool generated) { m_Data.m_LoadingBehavior = generated ? 1 : 0; }
    bool IsReadable() const { return (m_Data.m_Flags & kProceduralReadable) != 0; }
    void SetReadable(bool readable);
    bool IsFrozen() const { return (m_Data.m_Flags & kProceduralFrozen) != 0; }
    bool IsBroken() const { return (m_Data.m_Flags & kProceduralBroken) != 0; }
    bool IsProcessing() const { return m_PendingRebuilds != 0; }
    /// The grayscale flag kept for an output (by its package UID); a missing entry is added false.
    bool GetOutputGrayscale(uint32_t packageUID);

    ProceduralMaterialData& GetData() { return m_Data; }
    const ProceduralMaterialData& GetData() const { return m_Data; }
    int32_t GetPackageID() const { return m_SubstancePackage; }
    void SetPackageID(int32_t id) { m_SubstancePackage = id; }
    dynamic_array<int32_t>& GetTextureIDs() { return m_Textures; }
    const dynamic_array<int32_t>& GetTextureIDs() const { return m_Textures; }
    int32_t GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int32_t rate) { m_AnimationUpdateRate = rate; }
    int32_t GetPendingRebuilds() const { return m_PendingRebuilds; }
    /// The processing system's count of started loads when the material was made; not stored.
    uint32_t GetLoadCounter() const { return m_LoadCounter; }
    /// The processing system's count of a finished or skipped computation.
    void FinishRebuild() { --m_PendingRebuilds; }
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;

private:
    ProceduralTexture* ResolveTexture(int32_t id) const;
    bool IsBakedWhilePlaying() const;

    int32_t m_PendingRebuilds = 0;
    uint32_t m_LoadCounter = 0;
    int32_t m_SubstancePackage = 0;
    dynamic_array<int32_t> m_Textures{kMemSubstance};
    ProceduralMaterialData m_Data;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
    std::map<int32_t, int32_t> m_OutputKeys;
};
