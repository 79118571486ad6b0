#pragma once
// Lists of records that know nothing of storage (the device layer's parameter tables and compute
// kernel records), stored through elements that wrap one record and carry its field list:
//
//     struct StoredThing : StoredRecord<StoredThing, Thing>
//     {
//         static const char* GetTypeString() { return "Thing"; }
//         static constexpr size_t kTransferMinimumBytes = 8;   // the least one element stores
//         template<class TransferFunction>
//         static void TransferFields(TransferFunction& transfer, Thing& thing) { ... }
//     };
//     TransferRecordList<StoredThing>(transfer, list, "things");
//
// The binary kinds move count, elements and padding themselves; the described kinds go through a
// list of stored elements, which the machinery describes and looks up element by element. A list
// read from storage ends with exactly its stored count and no spare capacity. An element type that
// declares kReadStartsFromCurrent has the type-checked read start each element from the record it
// replaces, so that a field the file lacks keeps what the record held; otherwise elements start
// from their defaults. A type-checked read that does not find the list keeps it.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h" // ResizeExact
#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

/// A stored element: the record it wraps, moved by the field list of the element type.
template<class Stored, class Record>
struct StoredRecord
{
    Record param = Record();

    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Stored::TransferFields(transfer, param);
    }
};

template<class Stored, class Record, class TransferFunction>
void TransferRecordList(TransferFunction& transfer, dynamic_array<Record>& list, const char* name)
{
    constexpr TransferKind kKind = TransferFunction::kKind;
    if constexpr (kKind == TransferKind::BinaryRead || kKind == TransferKind::SwappedBinaryRead)
    {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        if (!transfer.GetCache().CheckStoredCount(count, Stored::kTransferMinimumBytes))
            return;
        ResizeExact(list, size_t(count));
        if (list.size() != size_t(count))
            return;
        for (Record& record : list)
            Stored::TransferFields(transfer, record);
        transfer.Align();
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        int32_t count = int32_t(list.size());
        transfer.TransferBasicData(count);
        for (Record& record : list)
            Stored::TransferFields(transfer, record);
        transfer.Align();
    }
    else
    {
        std::vector<Stored> stored;
        if constexpr (TransferFunction::kIsReading && requires { Stored::kReadStartsFromCurrent; })
        {
            stored.resize(list.size());
            for (size_t i = 0; i < list.size(); ++i)
                stored[i].param = std::move(list[i]);
        }
        transfer.Transfer(stored, name);
        if constexpr (TransferFunction::kIsReading)
        {
            if constexpr (!requires { Stored::kReadStartsFromCurrent; })
            {
                if (!StoredFieldWasRead(transfer))
                    return;
            }
            ResizeExact(list, stored.size());
            for (size_t i = 0; i < stored.size() && i < list.size(); ++i)
                list[i] = std::move(stored[i].param);
        }
    }
}
