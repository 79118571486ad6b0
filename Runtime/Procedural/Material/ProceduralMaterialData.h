#pragma once
// Everything the processing thread needs of a procedural material: its package and linked
// handle (counted references), prototype, flags, inputs, output records, hash and loading
// behaviour. The material owns one; each copy handed to the processing thread holds its own
// references and belongs to the thread that holds it.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Inputs/SubstanceTextureInput.h"
#include "Runtime/Procedural/Material/SubstanceOutputRecord.h"

class SubstanceHandleHolder;
class SubstancePackageData;

/// "m_Flags" bits.
enum ProceduralMaterialFlags : uint32_t
{
    kProceduralGenerateAtLoad = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralSharesTextures = 0x8,
    kProceduralFixedSizeAndSeed = 0x20,
    kProceduralComputeAfterLink = 0x40,
    kProceduralClone = 0x80,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralLinked = 0x8000,
    kProceduralCached = 0x10000,
    kProceduralInputsChanged = 0x20000,
    kProceduralFrozen = 0x40000,
    kProceduralPushAllOutputs = 0x80000,
};

/// "m_LoadingBehavior" 3: never linked, the textures keep their own pixels.
constexpr int32_t kProceduralBakeAndDiscard = 3;

class ProceduralMaterialData
{
public:
    ProceduralMaterialData() = default;
    /// Drops the references on the holder and the package data.
    ~ProceduralMaterialData();
    ProceduralMaterialData(const ProceduralMaterialData&) = delete;
    ProceduralMaterialData& operator=(const ProceduralMaterialData&) = delete;

    /// Copy-assignment: every field, references taken on the new holder and package data before
    /// the old ones are released.
    void CopyFrom(const ProceduralMaterialData& other);

    /// Takes a reference on `holder` (may be null) and releases the one held.
    void SetHolder(SubstanceHandleHolder* holder);
    /// On: every input and every output pushed at the next computation; off clears both.
    void FlagAllInputsForPush(bool on);
    void SetPackageData(SubstancePackageData* data);
    /// Frees the pixels fetched for the image inputs, so the next computation fetches them again.
    void ReleaseInputImages();
    SubstanceHandleHolder* GetHolder() const { return m_Holder; }
    SubstancePackageData* GetPackageData() const { return m_PackageData; }

    int32_t m_MaterialID = 0;
    core::string m_PrototypeName{kMemString};
    uint32_t m_Flags = 0;
    dynamic_array<SubstanceInput> m_Inputs{kMemSubstance};
    /// One record per image input, in input order.
    dynamic_array<SubstanceTextureInputRecord> m_TextureInputs{kMemSubstance};
    dynamic_array<SubstanceOutputRecord> m_Outputs{kMemSubstance};
    uint8_t m_Hash[16] = {};
    int32_t m_LoadingBehavior = 1;

private:
    SubstanceHandleHolder* m_Holder = nullptr;
    SubstancePackageData* m_PackageData = nullptr;
};
