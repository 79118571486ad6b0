// ProceduralMaterial's stored form after the Material part (whose version, 6, is the object's):
// "m_Width", "m_Height", "m_GenerateMipmaps" (aligned), "m_Textures" (PPtr<ProceduralTexture>,
// aligned), "m_Flags", "m_LoadingBehavior", "m_SubstancePackage" (PPtr<SubstanceArchive>),
// "m_Inputs" (aligned), "m_PrototypeName", "m_AnimationUpdateRate", "m_Hash". Data of version 2
// or less holds "m_MaximumSize" for both sides. Every kind that moves "m_Flags" drops the
// input-changed bit 0x20000 from the object; the readers also turn the old generate-at-load bit
// 0x1 into the loading behaviour. An empty prototype name becomes the object's name.
#include <cstring>

#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Procedural/Inputs/SubstanceInputTransfer.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

namespace
{
struct ProceduralTextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<ProceduralTexture>";
};
using ProceduralTextureReference = StoredReference<ProceduralTextureReferenceNames>;
struct SubstanceArchiveReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<SubstanceArchive>";
};
using SubstanceArchiveReference = StoredReference<SubstanceArchiveReferenceNames>;

constexpr uint32_t kOldGenerateAtLoad = 0x1;
constexpr int32_t kLastVersionWithMaximumSize = 2;
} // namespace

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    constexpr bool kReading = TransferFunction::kIsReading;
    constexpr bool kRemapping = TransferFunction::kKind == TransferKind::ReferenceRemap;

    bool sizeRead = false;
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        if (transfer.IsVersionAtMost(kLastVersionWithMaximumSize))
        {
            int32_t maximumSize = m_Width;
            transfer.Transfer(maximumSize, "m_MaximumSize");
            if (WasFieldRead(transfer))
                m_Width = m_Height = maximumSize;
            sizeRead = true;
        }
    }
    if (!sizeRead)
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        m_GenerateMipmaps = true;
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    transfer.Align();

    // The array stores references: moved through their stored form, entry by entry.
    dynamic_array<ProceduralTextureReference> textures(kMemTempAlloc);
    textures.resize_initialized(m_Textures.size(), ProceduralTextureReference());
    for (size_t i = 0; i < m_Textures.size(); ++i)
        textures[i].m_InstanceID = m_Textures[i];
    transfer.Transfer(textures, "m_Textures");
    transfer.Align();
    if (kReading || kRemapping)
    {
        m_Textures.resize_uninitialized(textures.size());
        for (size_t i = 0; i < textures.size(); ++i)
            m_Textures[i] = textures[i].m_InstanceID;
    }

    if constexpr (!kRemapping)
    {
        transfer.Transfer(m_Data.m_Flags, "m_Flags");
        m_Data.m_Flags &= ~uint32_t(kProceduralInputsChanged);
        if constexpr (kReading)
        {
            m_Data.m_LoadingBehavior = (m_Data.m_Flags & kOldGenerateAtLoad) != 0 ? 1 : 0;
            m_Data.m_Flags &= ~kOldGenerateAtLoad;
        }
        transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
    }
    else
    {
        transfer.Transfer(m_Data.m_Flags, "m_Flags");
        transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
    }

    SubstanceArchiveReference package {m_SubstancePackage};
    transfer.Transfer(package, "m_SubstancePackage");
    if (WasFieldRead(transfer))
        m_SubstancePackage = package.m_InstanceID;

    transfer.Transfer(m_Data.m_Inputs, "m_Inputs");
    transfer.Align();
    transfer.Transfer(m_Data.m_PrototypeName, "m_PrototypeName");
    if constexpr (TransferFunction::kKind != TransferKind::TypeTreeBuild)
        if (m_Data.m_PrototypeName.empty())
            m_Data.m_PrototypeName.assign(GetName());
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");

    Hash128 hash;
    std::memcpy(hash.hashData.bytes, m_Data.m_Hash, sizeof(m_Data.m_Hash));
    transfer.Transfer(hash, "m_Hash");
    if constexpr (kReading)
        std::memcpy(m_Data.m_Hash, hash.hashData.bytes, sizeof(m_Data.m_Hash));
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ProceduralMaterial)
