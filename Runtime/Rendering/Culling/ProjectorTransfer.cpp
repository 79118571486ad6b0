// The stored form of a projector, version 2: after the behaviour's fields the frustum settings,
// the material and the ignored layers (the material comes before the mask in the stored order).
// Every kind runs this one list; the binary kinds move the fields as they are.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Tags/BitField.h"
#include "Runtime/Rendering/Culling/Projector.h"

namespace
{
constexpr int32_t kProjectorTransferVersion = 2;

struct ProjectorMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};
} // namespace

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kProjectorTransferVersion);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    StoredReference<ProjectorMaterialReferenceNames> material;
    material.m_InstanceID = m_Material;
    transfer.Transfer(material, "m_Material");
    m_Material = material.m_InstanceID;
    // The type-checked read widens masks stored under the mask's version 1.
    BitField ignoreLayers;
    ignoreLayers.m_Bits = m_IgnoreLayers;
    transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    m_IgnoreLayers = ignoreLayers.m_Bits;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Projector)
