#pragma once
// Test helper: a type tree written as a table of pre-order rows, each row's level giving its
// place, so a test shows the layout it means at a glance.
//
//     BuildTypeTree(tree, {{0, "MyClass", "Base", 8}, {1, "int", "m_A", 4}, {1, "float", "m_B", 4}});
#include <cstdint>
#include <cstring>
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

/// Writes records of the inline form, as files of older versions hold them.
struct InlineTreeWriter
{
    std::vector<uint8_t> bytes;
    int32_t version = 9;
    bool swap = false;

    void Text(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); }
    void Word(uint32_t value)
    {
        if (swap)
            value = __builtin_bswap32(value);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    void Record(const char* type, const char* name, int32_t size, int32_t children, uint32_t isArray = 0,
        int32_t index = 7, uint32_t meta = 0x10, uint32_t nodeVersion = 2)
    {
        Text(type);
        Text(name);
        Word(static_cast<uint32_t>(size));
        if (version == 2)
            Word(0xDEADBEEF);
        if (version != 3)
            Word(static_cast<uint32_t>(index));
        Word(isArray);
        Word(nodeVersion);
        if (version != 3)
            Word(meta);
        Word(static_cast<uint32_t>(children));
    }
};


/// Appends the node and its subtree in the inline form of `writer`'s version.
inline void WriteInlineTypeTree(TypeTreeIterator node, InlineTreeWriter& writer)
{
    const TypeTreeNode& data = node.GetNode();
    writer.Record(node.Type(), node.Name(), data.m_ByteSize, static_cast<int32_t>(node.ChildCount()), data.m_IsArray,
        data.m_Index, data.m_MetaFlag, static_cast<uint16_t>(data.m_Version));
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        WriteInlineTypeTree(child, writer);
}
