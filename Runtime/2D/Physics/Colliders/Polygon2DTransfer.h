#pragma once
// The stored form of a collider's paths, "Polygon2D": "m_Paths", a "vector" of paths, each a
// "vector" of "Vector2f". Every "Vector2f" node of the type tree carries 0x200000 (its children do
// not). A path's point count is checked by the reading kind before anything is resized.
#include <cstdint>

#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

template<>
struct SerializeTraits<Polygon2D>
{
    static constexpr uint32_t kVectorNodeFlag = 0x200000;

    static const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction>
    static void Transfer(Polygon2D& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
        {
            TypeTree& tree = *transfer.GetTree();
            const size_t first = tree.NodeCount();
            transfer.Transfer(data.GetPaths(), "m_Paths");
            // The element nodes exist once the arrays are described; flag them then.
            for (size_t i = first; i < tree.NodeCount(); ++i)
            {
                const TypeTreeIterator node(&tree, i);
                if (TypeTreeNamesEqual(node.Type(), "Vector2f"))
                    tree.GetNode(node).m_MetaFlag |= kVectorNodeFlag;
            }
        }
        else
        {
            transfer.Transfer(data.GetPaths(), "m_Paths");
        }
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<Polygon2D> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<Polygon2D> = false;
