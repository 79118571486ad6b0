// The stored form of OcclusionPortal: after the component's reference the open flag (padded to 4)
// and the box, without a version.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Open, "m_Open");
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(OcclusionPortal)
