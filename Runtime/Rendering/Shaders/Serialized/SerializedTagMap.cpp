/*
 * Stores a tag map as text by turning tag and value ids into their names through the shader tag
 * registry, and turns the texts back into ids on a read. A temporary map in text order stands
 * between the two forms.
 */
#include "Runtime/Rendering/Shaders/Serialized/SerializedTagMap.h"

#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedTextOrder.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"

namespace
{
using TagTextMap = std::map<core::string, core::string, SerializedTextOrder>;
}

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    // Tags are registry ids, not object references, so a remap has nothing to visit.
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        (void)transfer;
    }
    else
    {
        TagTextMap texts;
        if constexpr (TransferFunction::kIsWriting)
        {
            // In id order; a tag text met again (two ids that read the same) keeps its first value.
            for (const auto& [tag, value] : tags)
                texts.emplace(GetShaderTagName(tag), GetShaderTagName(value));
        }
        TransferMapWithoutPadding(transfer, texts, "tags");
        if constexpr (TransferFunction::kIsReading)
        {
            if (!StoredFieldWasRead(transfer))
                return;
            // Texts that differ only in case share an id, so the later one wins: "queue" sorts
            // after "Queue".
            for (const auto& [tag, value] : texts)
                tags[GetShaderTagID(tag.c_str())] = GetShaderTagID(value.c_str());
        }
    }
}

QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedTagMap)
