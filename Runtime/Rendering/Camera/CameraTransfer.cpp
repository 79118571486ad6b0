// The stored form of a camera.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Tags/BitField.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/RectTransfer.h"

namespace
{
constexpr uint32_t kCameraColorNodeFlag = 0x200000;
constexpr uint32_t kCameraColorChannelFlag = 0x1;

// Type argument for StoredReference below: it supplies the type string that goes with the stored
// target texture reference.
struct CameraRenderTextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<RenderTexture>";
};
/// The clear colour: in a type tree its node carries the colour flag and each channel flag 1;
/// every other kind moves the four floats as any colour.
template<class TransferFunction>
void TransferCameraBackgroundColor(TransferFunction& transfer, ColorRGBAf& color)
{
    if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
    {
        transfer.BeginField("m_BackGroundColor", SerializeTraits<ColorRGBAf>::GetTypeString(), &color, kNoTransferMetaFlags);
        transfer.Transfer(color.r, "r", kCameraColorChannelFlag);
        transfer.Transfer(color.g, "g", kCameraColorChannelFlag);
        transfer.Transfer(color.b, "b", kCameraColorChannelFlag);
        transfer.Transfer(color.a, "a", kCameraColorChannelFlag);
        // The flag goes on the colour's own node, so it is set while that field is still open.
        // Being ORed in, it keeps the flags the node already has.
        transfer.GetTree()->GetNode(transfer.GetCurrentNode()).m_MetaFlag |= kCameraColorNodeFlag;
        transfer.EndField();
    }
    else
    {
        transfer.Transfer(color, "m_BackGroundColor");
    }
}
} // namespace

// One body serves each transfer kind, so the order of the calls and the name strings, spaces
// included, are the stored format itself. Renaming a member is free; changing its string or moving
// its line is a format change.
template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    TransferCameraBackgroundColor(transfer, m_BackGroundColor);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClipPlane, "near clip plane");
    transfer.Transfer(m_FarClipPlane, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    // Pads after the lone flag so that the float that follows starts on an aligned offset.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    // The mask travels as a BitField so that it is stored under that type. The copy back matters
    // when reading; when writing it returns the same bits.
    BitField cullingMask;
    cullingMask.m_Bits = m_CullingMask;
    transfer.Transfer(cullingMask, "m_CullingMask");
    m_CullingMask = cullingMask.m_Bits;
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    // Only the instance ID is moved. The buffer surfaces, m_CurrentTargetTexture and the render
    // manager's lists are not touched here.
    StoredReference<CameraRenderTextureReferenceNames> targetTexture;
    targetTexture.m_InstanceID = m_TargetTexture;
    transfer.Transfer(targetTexture, "m_TargetTexture");
    m_TargetTexture = targetTexture.m_InstanceID;
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    // One alignment covers the run of four flags above; a flag added to the run belongs before it.
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Camera)
