#pragma once
// A field whose own type-tree node carries an extra meta flag that its children must not inherit
// (the type-tree build hands every flag given to BeginField down to the nodes opened below it).
// Every other kind transfers the field as usual.
//
//     TransferWithNodeFlag(transfer, m_Pivot, "m_Pivot", 0x200000);
#include <cstdint>

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

/// Transfers `value` as the field `name` under `metaFlags` (inherited by its children as usual);
/// in a type tree its node alone also gets `nodeFlag`.
template<class TransferFunction, class T>
void TransferWithNodeFlag(TransferFunction& transfer, T& value, const char* name, uint32_t nodeFlag,
    uint32_t metaFlags = kNoTransferMetaFlags)
{
    if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
    {
        transfer.BeginField(name, SerializeTraits<T>::GetTypeString(), &value, metaFlags);
        SerializeTraits<T>::Transfer(value, transfer);
        // Set once the children are described, so that none of them inherits it.
        transfer.GetTree()->GetNode(transfer.GetCurrentNode()).m_MetaFlag |= nodeFlag;
        transfer.EndField();
    }
    else
    {
        transfer.Transfer(value, name, metaFlags);
    }
}
