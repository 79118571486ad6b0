/*
 * Keeps the two counted references of a material's data balanced while they are set, copied and
 * destroyed. CopyFrom and the destructor both go through the two setters, so the counting lives in
 * one place and a copy stays usable after its source has gone.
 */
#include "Runtime/Procedural/Material/ProceduralMaterialData.h"

#include <cstring>

#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"

ProceduralMaterialData::~ProceduralMaterialData()
{
    SetHolder(nullptr);
    SetPackageData(nullptr);
}

void ProceduralMaterialData::SetHolder(SubstanceHandleHolder* holder)
{
    // The new reference is taken before the old one is dropped, so passing the holder already held
    // cannot bring its count to zero in between.
    if (holder != nullptr)
        holder->AddRef();
    SubstanceHandleHolder* previous = m_Holder;
    m_Holder = holder;
    if (previous != nullptr)
        previous->Release();
}

void ProceduralMaterialData::SetPackageData(SubstancePackageData* data)
{
    if (data != nullptr)
        data->Retain();
    SubstancePackageData* previous = m_PackageData;
    m_PackageData = data;
    if (previous != nullptr)
        previous->Release();
}

void ProceduralMaterialData::FlagAllInputsForPush(bool on)
{
    // Only the push bit moves; an input's other flags, such as cached or clamp, keep their state
    // both ways.
    for (SubstanceInput& input : m_Inputs)
        input.flags = on ? input.flags | kSubstanceInputPush : input.flags & ~uint32_t(kSubstanceInputPush);
    m_Flags = on ? m_Flags | kProceduralPushAllOutputs : m_Flags & ~uint32_t(kProceduralPushAllOutputs);
}

void ProceduralMaterialData::ReleaseInputImages()
{
    for (SubstanceTextureInputRecord& record : m_TextureInputs)
        record.ReleaseImage();
}

void ProceduralMaterialData::CopyFrom(const ProceduralMaterialData& other)
{
    // A self-copy would have nothing to change, so it leaves before the fields are assigned onto
    // themselves.
    if (&other == this)
        return;
    m_MaterialID = other.m_MaterialID;
    SetHolder(other.m_Holder);
    m_Flags = other.m_Flags;
    m_Inputs = other.m_Inputs;
    m_TextureInputs = other.m_TextureInputs;
    m_Outputs = other.m_Outputs;
    m_PrototypeName.assign(other.m_PrototypeName);
    m_LoadingBehavior = other.m_LoadingBehavior;
    std::memcpy(m_Hash, other.m_Hash, sizeof(m_Hash));
    SetPackageData(other.m_PackageData);
}
