#pragma once
// What the stored shader records share in their field lists: explicit instantiation for every
// transfer kind, one-byte stored fields of 32-bit members and property names stored as text.
// Included only by the .cpp files of stored records (the shader's and the material's).
#include <cstdint>
#include <utility>  // the element a map is described with

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

/// Instantiates Class::Transfer for every kind: the stream kinds, the type-tree build and the
/// type-checked read.
#define QUELT_INSTANTIATE_RECORD_TRANSFERS(Class) \
    QUELT_INSTANTIATE_STREAM_TRANSFERS(Class) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, TypeTreeBuildTransfer) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, TypeCheckedReadTransfer)

/// True when the read just made found its field in the stored data (always for the binary reads,
/// which read every field in order).
template<class TransferFunction>
bool StoredFieldWasRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastField(); })
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

/// A 32-bit member stored as one signed byte ("SInt8"): narrowed to its low byte on writing and
/// sign-extended on reading; a type-checked read that does not find it keeps the member.
template<class TransferFunction>
void TransferSignedByteField(TransferFunction& transfer, int32_t& field, const char* name)
{
    int8_t stored = static_cast<int8_t>(field);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
    {
        if (StoredFieldWasRead(transfer))
            field = stored;
    }
}

/// A property name held as its FastPropertyName id and stored as text: -1 is "<noninit>", every
/// other text (the empty one included) is interned. A type-checked read without the field keeps
/// the id.
template<class TransferFunction>
void TransferPropertyNameField(TransferFunction& transfer, int32_t& nameID, const char* name)
{
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        (void)transfer;
        (void)nameID;
        (void)name;
    }
    else
    {
        core::string text(kMemString);
        if constexpr (TransferFunction::kIsWriting)
            text = GetPropertyNameString(nameID);
        transfer.Transfer(text, name);
        if constexpr (TransferFunction::kIsReading)
        {
            if (StoredFieldWasRead(transfer))
                nameID = PropertyNameToId(text.c_str());
        }
    }
}

/// A map field whose stored array has no padding step of its own (its elements end aligned): the
/// type-tree build describes it without the padding flags the container kinds add; every other
/// kind transfers it as any map (the padding they skip or write is then empty).
template<class TransferFunction, class Map>
void TransferMapWithoutPadding(TransferFunction& transfer, Map& map, const char* name)
{
    if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
    {
        std::pair<typename Map::key_type, typename Map::mapped_type> element {};
        transfer.BeginField(name, "map", &map, 0);
        transfer.BeginArray("Array", "Array", nullptr, 0);
        transfer.Transfer(element, "data");
        transfer.EndArray();
        transfer.EndField();
    }
    else
    {
        transfer.Transfer(map, name);
    }
}
