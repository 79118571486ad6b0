#pragma once
// The stored form of the GI scene mapping: five lists, each a "vector" padded to 4, of records of
// version 1. Included by the lightmap settings' transfer, which compiles it once per kind.
#include <type_traits>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"

struct EnlightenRendererReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Object>";
};

/// The node flag every stored "Vector4f" field carries.
inline constexpr uint32_t kEnlightenVectorNodeFlag = 0x200000;

template<>
struct SerializeTraits<EnlightenRendererInformation>
{
    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    static void Transfer(EnlightenRendererInformation& data, TransferFunction& transfer)
    {
        StoredReference<EnlightenRendererReferenceNames> renderer;
        renderer.m_InstanceID = data.renderer;
        transfer.Transfer(renderer, "renderer");
        if constexpr (TransferFunction::kIsReading || std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            data.renderer = renderer.m_InstanceID;
        TransferWithNodeFlag(transfer, data.dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem", kEnlightenVectorNodeFlag);
        transfer.Transfer(data.systemId, "systemId");
        transfer.Transfer(data.instanceHash, "instanceHash");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<EnlightenRendererInformation> = 48;

template<>
struct SerializeTraits<EnlightenSystemInformation>
{
    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    static void Transfer(EnlightenSystemInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.rendererIndex, "rendererIndex");
        transfer.Transfer(data.rendererSize, "rendererSize");
        transfer.Transfer(data.atlasIndex, "atlasIndex");
        transfer.Transfer(data.atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(data.atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(data.inputSystemHash, "inputSystemHash");
        transfer.Transfer(data.radiositySystemHash, "radiositySystemHash");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<EnlightenSystemInformation> = 52;
template<>
inline constexpr bool kTransferMayHoldReferences<EnlightenSystemInformation> = false;

template<>
struct SerializeTraits<EnlightenSystemAtlasInformation>
{
    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    static void Transfer(EnlightenSystemAtlasInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.atlasSize, "atlasSize");
        transfer.Transfer(data.atlasHash, "atlasHash");
        transfer.Transfer(data.firstSystemId, "firstSystemId");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<EnlightenSystemAtlasInformation> = 24;
template<>
inline constexpr bool kTransferMayHoldReferences<EnlightenSystemAtlasInformation> = false;

template<>
struct SerializeTraits<EnlightenTerrainChunksInformation>
{
    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    static void Transfer(EnlightenTerrainChunksInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.firstSystemId, "firstSystemId");
        transfer.Transfer(data.numChunksInX, "numChunksInX");
        transfer.Transfer(data.numChunksInY, "numChunksInY");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<EnlightenTerrainChunksInformation> = 12;
template<>
inline constexpr bool kTransferMayHoldReferences<EnlightenTerrainChunksInformation> = false;

template<>
struct SerializeTraits<EnlightenSceneMapping>
{
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template<class TransferFunction>
    static void Transfer(EnlightenSceneMapping& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<EnlightenSceneMapping> = 20;

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Only the renderer references; the other lists hold none.
        transfer.Transfer(m_Renderers, "m_Renderers");
        RebuildRendererLookup();
        return;
    }
    else
    {
        transfer.Transfer(m_Renderers, "m_Renderers");
        transfer.Transfer(m_Systems, "m_Systems");
        transfer.Transfer(m_Probesets, "m_Probesets");
        transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
        transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
        if constexpr (TransferFunction::kIsReading)
        {
            // The run-time ranges stay; a mapping that points outside its lists is cleared.
            if (ValidateAfterRead())
                RebuildRendererLookup();
        }
    }
}
