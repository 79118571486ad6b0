#include "Runtime/Animation/Controllers/ControllerConstantTransfer.h"

#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
// One entry of the leaf table older states stored: the clip ids of a run of leaves and the clip
// index the run starts at. Read into temporary memory and dropped after the remap.
struct LeafInfoConstant
{
    dynamic_array<uint32_t> m_IDArray{kMemTempAlloc};
    uint32_t m_IndexOffset = 0;

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_IDArray, "m_IDArray");
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }
};
} // namespace

template<>
struct IsByteRelocatable<LeafInfoConstant> : std::true_type
{
};

void RemapStateLeafClipIDs(StateConstant& state, const StoredLeafInfo* leaves, uint32_t leafCount)
{
    if (state.m_BlendTreeConstantArray.m_Data.IsNull())
        return;
    for (uint32_t t = 0; t < state.m_BlendTreeConstantArray.m_Count; ++t)
    {
        BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (tree == nullptr || tree->m_NodeArray.IsNull())
            continue;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            // Every match is looked at so that the last one wins; the remapped value is never
            // looked up again.
            const uint32_t stored = node->m_ClipID;
            for (uint32_t l = 0; l < leafCount; ++l)
                for (uint32_t p = 0; p < leaves[l].idCount; ++p)
                    if (leaves[l].ids[p] == stored)
                        node->m_ClipID = leaves[l].indexOffset + p;
        }
    }
}

void ReadStateLeafInfo(StateConstant& state, TypeCheckedReadTransfer& transfer)
{
    dynamic_array<LeafInfoConstant> table(kMemTempAlloc);
    transfer.Transfer(table, "m_LeafInfoArray");
    if (table.empty())
        return;
    dynamic_array<StoredLeafInfo> leaves(kMemTempAlloc);
    leaves.resize_uninitialized(table.size());
    for (size_t i = 0; i < table.size(); ++i)
        leaves[i] = StoredLeafInfo{table[i].m_IDArray.data(), static_cast<uint32_t>(table[i].m_IDArray.size()),
            table[i].m_IndexOffset};
    RemapStateLeafClipIDs(state, leaves.data(), static_cast<uint32_t>(leaves.size()));
}
