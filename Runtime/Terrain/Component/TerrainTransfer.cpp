// The stored form of the terrain component (version 3): one field list for every transfer kind.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Terrain/Component/Terrain.h"

namespace
{
// Data stamped 2 is read by the type-checked path, where Transfer supplies the material type; data
// stamped 3 skips that step.
constexpr int32_t kTerrainStoredVersion = 3;
/// Data of this version or older chose no material type: the template decides.
constexpr int32_t kLastVersionWithoutMaterialType = 2;
/// The flags of the lightmapping fields, and the extra one their vector nodes carry alone.
constexpr uint32_t kLightmapFieldMetaFlags = 0x800001;
// The vector's own node carries 0x800001 | 0x200000 = 0xA00001, while its components x to w keep
// 0x800001.
constexpr uint32_t kLightmapVectorNodeFlag = 0x200000;

// The string becomes the type name of the reference's node in the stored tree, so changing it
// changes the stored form.
struct TerrainDataReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<TerrainData>";
};
struct TerrainMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Material>";
};

/// The legacy specular colour: one "rgba" word whose bytes are r, g, b, a in stream order in
/// either byte order.
struct TerrainSpecularField
{
    ColorRGBA32& color;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A byte-swapping transfer reverses the word, so it is reversed once more here and the two
        // cancel. In a swapped read the bytes 10, 20, 30, 40 arrive as 0x0A141E28 and the second
        // swap gives 0x281E140A, the word a little-endian read gets directly.
        const bool swapped = MeshTransferSwapsBytes(transfer);
        uint32_t packed = color.ToPacked();
        // This swap serves writes. If a read leaves packed untouched, the swap after the call
        // undoes this one and the colour keeps its value.
        if (swapped)
            packed = __builtin_bswap32(packed);
        transfer.Transfer(packed, "rgba");
        if constexpr (TransferFunction::kIsReading)
            color = ColorRGBA32::FromPacked(swapped ? __builtin_bswap32(packed) : packed);
    }
};
} // namespace

// The order of the calls is the order of the bytes, so moving or inserting a field changes the
// stored form. Both references go through local copies, so the member still holds the old ID when
// its setter is given the new one.
template<class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTerrainStoredVersion);
    constexpr bool kRemaps = TransferFunction::kKind == TransferKind::ReferenceRemap;

    StoredReference<TerrainDataReferenceNames> terrainData{m_TerrainData};
    transfer.Transfer(terrainData, "m_TerrainData");
    if constexpr (TransferFunction::kIsReading)
    {
        // A new asset moves the user lists and drops every renderer.
        if (WasFieldRead(transfer))
            SetTerrainData(terrainData.m_InstanceID);
    }
    else if constexpr (kRemaps)
    {
        // A remap stores the bare ID without SetTerrainData, so it moves no user lists and drops
        // no renderers; a pass that does not write back leaves the member alone.
        if (transfer.IsWriteBack())
            m_TerrainData = terrainData.m_InstanceID;
    }
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    // Three one-byte flags come before this, so one byte of padding brings the next 32-bit field
    // to a four-byte boundary.
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    TerrainSpecularField specular{m_LegacySpecular};
    transfer.Transfer(specular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");

    StoredReference<TerrainMaterialReferenceNames> materialTemplate{m_MaterialTemplate};
    transfer.Transfer(materialTemplate, "m_MaterialTemplate");
    if constexpr (TransferFunction::kIsReading)
    {
        // WasFieldRead takes no field name, so it has to come right after the transfer it asks
        // about.
        if (WasFieldRead(transfer))
            SetMaterialTemplate(materialTemplate.m_InstanceID);
    }
    else if constexpr (kRemaps)
    {
        if (transfer.IsWriteBack())
            m_MaterialTemplate = materialTemplate.m_InstanceID;
    }
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // This has to follow the template's read, because that ID decides: version 2 data with
        // template ID 0 becomes kMaterialDiffuse, with any other ID kMaterialCustom. It replaces
        // whatever the m_MaterialType transfer left.
        if (transfer.IsVersionAtMost(kLastVersionWithoutMaterialType))
            m_MaterialType = m_MaterialTemplate != 0 ? kMaterialCustom : kMaterialDiffuse;
    }

    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapFieldMetaFlags);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kLightmapFieldMetaFlags);
    TransferWithNodeFlag(
        transfer, m_LightmapTilingOffset, "m_LightmapTilingOffset", kLightmapVectorNodeFlag, kLightmapFieldMetaFlags);
    TransferWithNodeFlag(transfer, m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic",
        kLightmapVectorNodeFlag, kLightmapFieldMetaFlags);
    transfer.Transfer(m_ExplicitProbeSetHash, "m_ExplicitProbeSetHash", kLightmapFieldMetaFlags);
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    TransferWithNodeFlag(
        transfer, m_DynamicUVST, "m_DynamicUVST", kLightmapVectorNodeFlag, kLightmapFieldMetaFlags);
    TransferWithNodeFlag(
        transfer, m_ChunkDynamicUVST, "m_ChunkDynamicUVST", kLightmapVectorNodeFlag, kLightmapFieldMetaFlags);
}

// Transfer is a template defined in this source file, so its instantiations have to be made here,
// below the definition.
QUELT_IMPLEMENT_OBJECT_TRANSFERS(Terrain)
