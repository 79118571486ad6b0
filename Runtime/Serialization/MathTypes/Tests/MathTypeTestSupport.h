#pragma once
// Test helpers of the math value types' stored forms: an object holding one field of the type, and
// the pre-order rows of a built type tree, to compare with a table of expected nodes.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

/// An owner that stores one field of type T, as engine objects hold math values.
template<class T>
struct MathFieldHolder
{
    T m_Field;

    static const char* GetTypeString() { return "TestMathFieldHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Field, "m_Field");
    }
};

/// The options of a read of data stored in the other byte order, or not.
inline uint32_t SwapOption(bool swapped)
{
    return swapped ? uint32_t(kTransferSwapByteOrder) : uint32_t(kNoTransferOptions);
}

/// One node of a built tree, as a row.
struct MathTypeTreeRow
{
    int level = 0;
    std::string type;
    std::string name;
    int32_t byteSize = 0;
    uint32_t metaFlag = 0;
    int16_t version = 1;
    uint8_t isArray = 0;
};

/// The rows of the tree built for `object`'s class, in pre-order.
template<class T>
std::vector<MathTypeTreeRow> BuildMathTypeTreeRows(T& object)
{
    TypeTree tree;
    TypeTreeBuildTransfer transfer;
    transfer.Init(&tree, 0, &object, static_cast<int32_t>(sizeof(T)));
    transfer.TransferRoot(object, T::GetTypeString());
    std::vector<MathTypeTreeRow> rows;
    for (uint64_t position = 0; position < tree.NodeCount(); ++position)
    {
        const TypeTreeIterator node(&tree, position);
        const TypeTreeNode& data = node.GetNode();
        rows.push_back({data.m_Level, node.Type(), node.Name(), data.m_ByteSize, data.m_MetaFlag, data.m_Version, data.m_IsArray});
    }
    return rows;
}
