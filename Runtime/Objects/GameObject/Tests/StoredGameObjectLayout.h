#pragma once
// A GameObject as files of every version store it, to write stored forms the GameObject itself no
// longer writes: the component list as (index, reference) pairs up to version 4, as references
// from version 5 on. Used by the GameObject's stored-form tests and its fuzz target.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

struct StoredGameObjectLayout
{
    using ComponentReference = StoredReference<ComponentReferenceNames>;

    struct IndexedPair
    {
        int32_t first = 0;
        ComponentReference second;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };
    struct Pair
    {
        ComponentReference component;
        static const char* GetTypeString() { return "ComponentPair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(component, "component");
        }
    };

    int32_t version = 5;
    dynamic_array<IndexedPair> indexedPairs;
    dynamic_array<Pair> pairs;
    uint32_t layer = 0;
    core::string name;
    uint16_t tag = 0;
    bool active = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (version <= 4)
            transfer.Transfer(indexedPairs, "m_Component", 0x41);
        else
            transfer.Transfer(pairs, "m_Component", 0x41);
        transfer.Transfer(layer, "m_Layer");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(tag, "m_Tag");
        transfer.Transfer(active, "m_IsActive");
    }
};
