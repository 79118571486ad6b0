// ProceduralTexture's stored form, after the base part ("m_Name"), in one order for every
// transfer kind: "m_SubstanceMaterial" (PPtr<ProceduralMaterial>), "m_SubstanceTextureUID",
// "Type", "AlphaSource", "m_AlphaSourceUID", "AlphaSourceIsGrayscale", "m_AlphaSourceIsInverted"
// (then aligned), "m_Mipmaps", "Format", "m_TextureSettings", "m_BakedData" (bytes, then
// aligned), "m_BakedParameters", "m_TextureParameters", "m_LightmapFormat", "m_ColorSpace".
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

namespace
{
struct ProceduralMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<ProceduralMaterial>";
};
using ProceduralMaterialReference = StoredReference<ProceduralMaterialReferenceNames>;
} // namespace

template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    ProceduralMaterialReference material {m_SubstanceMaterial};
    transfer.Transfer(material, "m_SubstanceMaterial");
    m_SubstanceMaterial = material.m_InstanceID;
    transfer.Transfer(m_Record.substanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Record.type, "Type");
    transfer.Transfer(m_Record.alphaSource, "AlphaSource");
    transfer.Transfer(m_Record.alphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_Record.alphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_Record.alphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Record.mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Record.format, "Format");
    // Only the four output formats exist; any other value (from a file, or set before a write or
    // a remap) stands for the first.
    if (uint32_t(m_Record.format) >= 4)
        m_Record.format = 0;
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_TextureParameters, "m_TextureParameters");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ProceduralTexture)
