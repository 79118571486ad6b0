// The stored form of a custom render texture: the render texture's fields, then its own fifteen
// (the material, the initialisation source, material, colour and texture, the two modes, the zone
// spaces, the zones, the period, the pass, the face mask and the two flags). Every kind runs this
// one list; reading only stores, and CheckConsistency clamps and converts afterwards. The array
// reader checks each zone count against the bytes left.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"

namespace
{
// What type trees add to the colour's and the zone vectors' nodes.
constexpr uint32_t kCustomTextureTransferVectorNodeFlag = 0x200000;

struct CustomTextureMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};
struct CustomTextureTextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture>";
};

template<class Names, class TransferFunction>
void TransferCustomTextureReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    StoredReference<Names> reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    instanceID = reference.m_InstanceID;
}

template<class TransferFunction>
void TransferCustomTextureVector(TransferFunction& transfer, float (&values)[3], const char* name)
{
    Vector3f vector(values[0], values[1], values[2]);
    TransferWithNodeFlag(transfer, vector, name, kCustomTextureTransferVectorNodeFlag);
    values[0] = vector.x;
    values[1] = vector.y;
    values[2] = vector.z;
}
} // namespace

template<>
struct SerializeTraits<CustomRenderTextureUpdateZoneRecord>
{
    static const char* GetTypeString() { return "UpdateZoneInfo"; }
    template<class TransferFunction>
    static void Transfer(CustomRenderTextureUpdateZoneRecord& zone, TransferFunction& transfer)
    {
        TransferCustomTextureVector(transfer, zone.center, "updateZoneCenter");
        TransferCustomTextureVector(transfer, zone.size, "updateZoneSize");
        transfer.Transfer(zone.rotation, "rotation");
        transfer.Transfer(zone.pass, "passIndex");
        bool needSwap = zone.needsSwap != 0;
        transfer.Transfer(needSwap, "needSwap");
        zone.needsSwap = needSwap ? 1 : 0;
        transfer.Align();
    }
};

// Seven floats, the pass and the flag.
template<>
inline constexpr size_t kTransferMinimumBytes<CustomRenderTextureUpdateZoneRecord> = 33;
template<>
inline constexpr bool kTransferMayHoldReferences<CustomRenderTextureUpdateZoneRecord> = false;

template<class TransferFunction>
void CustomRenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferCustomTextureReference<CustomTextureMaterialReferenceNames>(transfer, m_MaterialID, "m_Material");
    transfer.Transfer(m_InitSource, "m_InitSource");
    TransferCustomTextureReference<CustomTextureMaterialReferenceNames>(transfer, m_InitMaterialID, "m_InitMaterial");
    TransferWithNodeFlag(transfer, m_InitColor, "m_InitColor", kCustomTextureTransferVectorNodeFlag);
    TransferCustomTextureReference<CustomTextureTextureReferenceNames>(transfer, m_InitTextureID, "m_InitTexture");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_InitializationMode, "m_InitializationMode");
    transfer.Transfer(m_UpdateZoneSpace, "m_UpdateZoneSpace");
    transfer.Transfer(m_CurrentUpdateZoneSpace, "m_CurrentUpdateZoneSpace");
    transfer.Transfer(m_UpdateZones, "m_UpdateZones");
    transfer.Align();
    transfer.Transfer(m_UpdatePeriod, "m_UpdatePeriod");
    transfer.Align();
    uint32_t shaderPass = static_cast<uint32_t>(m_ShaderPass);
    transfer.Transfer(shaderPass, "m_ShaderPass");
    m_ShaderPass = static_cast<int32_t>(shaderPass);
    uint32_t faceMask = static_cast<uint32_t>(m_CubemapFaceMask);
    transfer.Transfer(faceMask, "m_CubemapFaceMask");
    m_CubemapFaceMask = static_cast<int32_t>(faceMask);
    transfer.Transfer(m_DoubleBuffered, "m_DoubleBuffered");
    transfer.Align();
    transfer.Transfer(m_WrapUpdateZones, "m_WrapUpdateZones");
    transfer.Align();
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(CustomRenderTexture)
