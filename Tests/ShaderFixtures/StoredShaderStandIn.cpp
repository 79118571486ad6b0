/*
 * Carries a stored shader record through the object system under class 48, transferred like the
 * fields of any named object.
 */
#include "Tests/ShaderFixtures/StoredShaderStandIn.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(StoredShaderStandIn, 48)

StoredShaderStandIn::StoredShaderStandIn(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

StoredShaderStandIn::~StoredShaderStandIn() = default;

template<class TransferFunction>
void StoredShaderStandIn::Transfer(TransferFunction& transfer)
{
    // The base class goes first, since transfer order is the order in the stream.
    Super::Transfer(transfer);
    m_Form.Transfer(transfer, m_WrittenSlices);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(StoredShaderStandIn)
