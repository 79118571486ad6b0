#pragma once
// The stored form of a material's inputs, the same field list for every transfer kind:
// SubstanceInput ("name" ... "enumValues"), SubstanceValue ("scalar[0]"-"scalar[3]", "texture",
// "stringvalue") and SubstanceEnumItem ("value", "text"). Every reader leaves an input uncached
// and due to be pushed (flag 0x8 set, 0x4 cleared). For the files that transfer materials.
#include <algorithm>
#include <cstdint>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

/// "alteredTexturesUID": a "set" of "unsigned int", written in ascending order, read by inserting
/// each value (so the array stays sorted and without duplicates).
struct SubstanceUidSet
{
    dynamic_array<uint32_t>* values = nullptr;
};

template<>
struct SerializeTraits<SubstanceUidSet>
{
    static const char* GetTypeString() { return "set"; }
    template<class TransferFunction>
    static void Transfer(SubstanceUidSet& data, TransferFunction& transfer)
    {
        if constexpr (!TransferFunction::kIsReading)
            std::sort(data.values->begin(), data.values->end());
        transfer.TransferSTLStyleArray(*data.values);
        if constexpr (TransferFunction::kIsReading)
        {
            std::sort(data.values->begin(), data.values->end());
            data.values->resize_uninitialized(size_t(std::unique(data.values->begin(), data.values->end()) - data.values->begin()));
        }
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<SubstanceUidSet> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<SubstanceUidSet> = false;

template<>
struct SerializeTraits<SubstanceEnumItem>
{
    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template<class TransferFunction>
    static void Transfer(SubstanceEnumItem& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.text, "text");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<SubstanceEnumItem> = 8;
template<>
inline constexpr bool kTransferMayHoldReferences<SubstanceEnumItem> = false;

template<>
struct SerializeTraits<SubstanceValue>
{
    static const char* GetTypeString() { return "SubstanceValue"; }
    template<class TransferFunction>
    static void Transfer(SubstanceValue& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.scalar[0], "scalar[0]");
        transfer.Transfer(data.scalar[1], "scalar[1]");
        transfer.Transfer(data.scalar[2], "scalar[2]");
        transfer.Transfer(data.scalar[3], "scalar[3]");
        Texture2DReference texture;
        texture.m_InstanceID = data.texture;
        transfer.Transfer(texture, "texture");
        if (WasFieldRead(transfer))
            data.texture = texture.m_InstanceID;
        transfer.Transfer(data.stringvalue, "stringvalue");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<SubstanceValue> = 32;
template<>
inline constexpr bool kTransferMayHoldReferences<SubstanceValue> = true;

template<>
struct SerializeTraits<SubstanceInput>
{
    static const char* GetTypeString() { return "SubstanceInput"; }
    template<class TransferFunction>
    static void Transfer(SubstanceInput& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.name, "name");
        transfer.Transfer(data.label, "label");
        transfer.Transfer(data.group, "group");
        transfer.Transfer(data.visibleIf, "visibleIf");
        transfer.Transfer(data.type, "type");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.internalType, "internalType");
        // Stored unsigned: -1 (no index) is 4294967295.
        uint32_t index = uint32_t(data.internalIndex);
        transfer.Transfer(index, "internalIndex");
        data.internalIndex = int32_t(index);
        transfer.Transfer(data.internalIdentifier, "internalIdentifier");
        transfer.Transfer(data.componentLabels, "componentLabels");
        transfer.Align();
        transfer.Transfer(data.minimum, "minimum");
        transfer.Transfer(data.maximum, "maximum");
        transfer.Transfer(data.step, "step");
        transfer.Transfer(data.flags, "flags");
        SubstanceUidSet altered{&data.alteredTexturesUID};
        transfer.Transfer(altered, "alteredTexturesUID");
        transfer.Transfer(data.enumValues, "enumValues");
        transfer.Align();
        // A loaded input is never a cache hint and is always pushed at its first computation.
        if constexpr (TransferFunction::kIsReading)
            data.flags = (data.flags | kSubstanceInputPush) & ~uint32_t(kSubstanceInputCached);
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<SubstanceInput> = 92;
template<>
inline constexpr bool kTransferMayHoldReferences<SubstanceInput> = true;
