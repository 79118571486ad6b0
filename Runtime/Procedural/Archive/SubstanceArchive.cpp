#include "Runtime/Procedural/Archive/SubstanceArchive.h"

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(SubstanceArchive, 184)

SubstanceArchive::SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
    m_PackageData = SubstancePackageData::Create();
    QUELT_ASSERT(m_PackageData != nullptr, "the package data of a new archive");
}

SubstanceArchive::~SubstanceArchive()
{
    if (m_PackageData != nullptr)
        m_PackageData->Release();
}

void SubstanceArchive::Reset()
{
    Super::Reset();
    m_PackageData->m_PackageData.clear();
}

void SubstanceArchive::ApplyLoadedState(int32_t)
{
    m_PackageData->m_OwnerInstanceID = GetInstanceID();
}

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Aligned by the stream after the field, not through the field's flags: flagged, every byte
    // element below would carry the alignment and a type-checked read would align after each.
    transfer.Transfer(m_PackageData->m_PackageData, "m_PackageData");
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SubstanceArchive)
