// The stored form of ReflectionProbe (version 2): the behaviour's fields, then the type, modes,
// resolution and update frequency, the box, the capture camera's planes, shadow distance, clear
// flags, colour and mask, the intensity and blend distance, four flags and the 16-bit importance
// padded to 4, then the custom and the baked texture. Data of version 1 stores the intensity in
// linear space (converted to gamma here); a version-1 mask is widened by the mask's own read.
#include <type_traits>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Tags/BitField.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"

namespace
{
struct ReflectionProbeTextureNames
{
    static constexpr const char* kTypeString = "PPtr<Texture>";
};

constexpr uint32_t kReflectionProbeVectorNodeFlag = 0x200000;
constexpr int32_t kReflectionProbeLastLinearIntensityVersion = 1;

template<class TransferFunction>
void TransferProbeTexture(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    StoredReference<ReflectionProbeTextureNames> reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    if constexpr (TransferFunction::kIsReading || std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        instanceID = reference.m_InstanceID;
}
} // namespace

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    ReflectionProbeSettings& s = m_Settings;
    transfer.Transfer(s.m_Type, "m_Type");
    transfer.Transfer(s.m_Mode, "m_Mode");
    transfer.Transfer(s.m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(s.m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(s.m_Resolution, "m_Resolution");
    transfer.Transfer(s.m_UpdateFrequency, "m_UpdateFrequency");
    TransferWithNodeFlag(transfer, s.m_BoxSize, "m_BoxSize", kReflectionProbeVectorNodeFlag);
    TransferWithNodeFlag(transfer, s.m_BoxOffset, "m_BoxOffset", kReflectionProbeVectorNodeFlag);
    transfer.Transfer(s.m_NearClip, "m_NearClip");
    transfer.Transfer(s.m_FarClip, "m_FarClip");
    transfer.Transfer(s.m_ShadowDistance, "m_ShadowDistance");
    uint32_t clearFlags = uint32_t(s.m_ClearFlags);
    transfer.Transfer(clearFlags, "m_ClearFlags");
    TransferWithNodeFlag(transfer, s.m_BackGroundColor, "m_BackGroundColor", kReflectionProbeVectorNodeFlag);
    BitField cullingMask;
    cullingMask.m_Bits = s.m_CullingMask;
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(s.m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(s.m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(s.m_HDR, "m_HDR");
    transfer.Transfer(s.m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(s.m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(s.m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(s.m_Importance, "m_Importance");
    transfer.Align();
    TransferProbeTexture(transfer, s.m_CustomBakedTexture, "m_CustomBakedTexture");
    TransferProbeTexture(transfer, s.m_BakedTexture, "m_BakedTexture");
    if constexpr (TransferFunction::kIsReading)
    {
        s.m_ClearFlags = int32_t(clearFlags);
        s.m_CullingMask = cullingMask.m_Bits;
    }
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        if (transfer.IsVersionAtMost(kReflectionProbeLastLinearIntensityVersion))
            s.m_IntensityMultiplier = LinearToGammaSpace(s.m_IntensityMultiplier);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ReflectionProbe)
