// The stored form of LightProbeProxyVolume: the behaviour's fields, then the box mode, the custom
// resolution, the density, the custom box, and the resolution, position and refresh modes. The
// component holds no references of its own, so the remap runs the behaviour's part alone. A box
// mode a file gives outside 0-2 is read as automatic local.
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

template<class TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode");
        transfer.Transfer(m_ResolutionX, "m_ResolutionX");
        transfer.Transfer(m_ResolutionY, "m_ResolutionY");
        transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
        transfer.Transfer(m_ResolutionProbesPerUnit, "m_ResolutionProbesPerUnit");
        transfer.Transfer(m_BoundingBoxSize, "m_BoundingBoxSize");
        transfer.Transfer(m_BoundingBoxOrigin, "m_BoundingBoxOrigin");
        transfer.Transfer(m_ResolutionMode, "m_ResolutionMode");
        transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode");
        transfer.Transfer(m_RefreshMode, "m_RefreshMode");
        if constexpr (TransferFunction::kIsReading)
            m_BoundingBoxMode = ProbeVolumeBoundingBoxModeOrLocal(m_BoundingBoxMode);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(LightProbeProxyVolume)
