#include "Runtime/Procedural/Archive/SubstanceArchive.h"

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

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

void SubstanceArchive::ApplyLoadedState(int32_t)
{
    m_PackageData->m_OwnerInstanceID = GetInstanceID();
}

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackageData->m_PackageData, "m_PackageData", kTransferMetaAlignBytes);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SubstanceArchive)
