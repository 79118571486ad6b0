// The stored form of OcclusionArea, version 2: after the component's reference the box and the
// view-volume flag (padded to 4).
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Occlusion/OcclusionArea.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

namespace
{
constexpr int32_t kOcclusionAreaTransferVersion = 2;
} // namespace

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kOcclusionAreaTransferVersion);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(OcclusionArea)
