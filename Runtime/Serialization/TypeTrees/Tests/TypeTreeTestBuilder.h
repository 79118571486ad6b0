#pragma once
// Test helper: a type tree written as a table of pre-order rows, each row's level giving its
// place, so a test shows the layout it means at a glance.
//
//     BuildTypeTree(tree, {{0, "MyClass", "Base", 8}, {1, "int", "m_A", 4}, {1, "float", "m_B", 4}});
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Runtime/Serialization/TypeTrees/TypeTree.h"

struct TypeTreeTestRow
{
    int level;
    const char* type;
    const char* name;
    int32_t byteSize;
    uint32_t metaFlag = 0;
    uint8_t isArray = 0;
    int16_t version = 1;
};

/// Fills a fresh tree with the rows: the first is the root; each later row goes under the latest
/// row one level up. Indices are the rows' positions.
inline void BuildTypeTree(TypeTree& tree, std::initializer_list<TypeTreeTestRow> rows)
{
    std::vector<size_t> lastAtLevel;
    size_t position = 0;
    for (const TypeTreeTestRow& row : rows)
    {
        if (position != 0)
            tree.AppendNode(lastAtLevel[row.level - 1]);
        lastAtLevel.resize(row.level + 1);
        lastAtLevel[row.level] = position;
        const TypeTreeIterator node(&tree, position);
        tree.SetTypeName(node, row.type);
        tree.SetFieldName(node, row.name);
        TypeTreeNode& data = tree.GetNode(node);
        data.m_ByteSize = row.byteSize;
        data.m_MetaFlag = row.metaFlag;
        data.m_IsArray = row.isArray;
        data.m_Version = row.version;
        data.m_Index = static_cast<int32_t>(position);
        ++position;
    }
}
