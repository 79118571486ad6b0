// The stored forms of the flare asset and the lens-flare component. A flare's elements are 32
// bytes each, aligned only after the whole list; the image index is stored as "unsigned int" and
// kept as the signed value of the same bits. Colour nodes carry the colour flag in type trees.
// Fields the stored type tree lacks keep their constructed or Reset values.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Tags/BitField.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/LensFlare.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"

namespace
{
/// What type trees add to a colour's node.
constexpr uint32_t kFlareTransferColorNodeFlag = 0x200000;

struct FlareTransferTextureNames
{
    static constexpr const char* kTypeString = "PPtr<Texture>";
};
struct FlareTransferFlareNames
{
    static constexpr const char* kTypeString = "PPtr<Flare>";
};
} // namespace

template<>
struct SerializeTraits<FlareElement>
{
    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    static void Transfer(FlareElement& data, TransferFunction& transfer)
    {
        uint32_t imageIndex = uint32_t(data.m_ImageIndex);
        transfer.Transfer(imageIndex, "m_ImageIndex");
        data.m_ImageIndex = int32_t(imageIndex);
        transfer.Transfer(data.m_Position, "m_Position");
        transfer.Transfer(data.m_Size, "m_Size");
        TransferWithNodeFlag(transfer, data.m_Color, "m_Color", kFlareTransferColorNodeFlag);
        transfer.Transfer(data.m_UseLightColor, "m_UseLightColor");
        transfer.Transfer(data.m_Rotate, "m_Rotate");
        transfer.Transfer(data.m_Zoom, "m_Zoom");
        transfer.Transfer(data.m_Fade, "m_Fade");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<FlareElement> = 32;

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredReference<FlareTransferTextureNames> texture;
    texture.m_InstanceID = m_FlareTexture;
    transfer.Transfer(texture, "m_FlareTexture");
    m_FlareTexture = texture.m_InstanceID;
    transfer.Transfer(m_TextureLayout, "m_TextureLayout");
    transfer.Transfer(m_Elements, "m_Elements");
    transfer.Align();
    transfer.Transfer(m_UseFog, "m_UseFog");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Flare)

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredReference<FlareTransferFlareNames> flare;
    flare.m_InstanceID = m_Flare;
    transfer.Transfer(flare, "m_Flare");
    m_Flare = flare.m_InstanceID;
    TransferWithNodeFlag(transfer, m_Color, "m_Color", kFlareTransferColorNodeFlag);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    BitField ignoreLayers;
    ignoreLayers.m_Bits = m_IgnoreLayers;
    transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    m_IgnoreLayers = ignoreLayers.m_Bits;
    transfer.Transfer(m_Directional, "m_Directional");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(LensFlare)
