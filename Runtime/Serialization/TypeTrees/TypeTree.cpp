/*
 * Builds and edits the tree's three arrays: nodes, private names and byte offsets. Nodes are only
 * ever appended, and a node's place in the hierarchy comes from its level and its position, so
 * children must be added depth-first. Names pass through InternString, which prefers the shared
 * common block, then an equal entry in the buffer, and only then appends through AddString.
 * Appending may move an array, so references and text pointers into it must not be kept across
 * such calls.
 */
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/CommonStrings.h"
#include "Runtime/Memory/Text/ConstantString.h"
#include "Runtime/Core/Logging/PrintConsole.h"

TypeTree::TypeTree(MemLabelIdentifier label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    // The root exists from the start, so position 0 can serve as a parent at once.
    m_Nodes.push_back(TypeTreeNode());
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Nodes.push_back(TypeTreeNode());
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

void TypeTree::AppendNode(size_t parentPosition)
{
    TypeTreeNode node;
    // The level is read before the push, which may move the array. It is kept in one byte, so
    // nesting must not go beyond level 255.
    node.m_Level = static_cast<uint8_t>(m_Nodes[parentPosition].m_Level + 1);
    m_Nodes.push_back(node);
}

TypeTreeIterator TypeTree::AddChildNode(TypeTreeIterator parent)
{
    AppendNode(parent.GetPosition());
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

void TypeTree::SetTypeName(TypeTreeIterator node, const char* text)
{
    GetNode(node).m_TypeStrOffset = InternString(text);
}

void TypeTree::SetFieldName(TypeTreeIterator node, const char* text)
{
    GetNode(node).m_NameStrOffset = InternString(text);
}

namespace
{
// The common entry equal to the text (or holding its address), or null.
const char* FindTypeTreeCommonString(const char* text)
{
    // A pointer already inside the block is its own answer, which saves the search.
    if (IsTypeTreeCommonString(text))
        return text;
    if (const CommonStringTable* table = GetCommonStringTable())
        return ConstantString::Lookup(table, text);
    // Before start-up there is no table: the block is walked instead.
    for (const char* entry = GetTypeTreeCommonStringsBegin(); entry < GetTypeTreeCommonStringsEnd();
         entry += std::strlen(entry) + 1)
    {
        if (std::strcmp(entry, text) == 0)
            return entry;
    }
    return nullptr;
}
} // namespace

uint32_t TypeTree::InternString(const char* text)
{
    // Null is stored as empty text, so the string functions below always get a valid pointer.
    if (text == nullptr)
        text = "";
    const char* common = FindTypeTreeCommonString(text);
    // The offset only has meaning for a pointer inside the block, so the result is checked before
    // the subtraction. "Base" at 55 gives 0x80000037.
    if (common != nullptr && IsTypeTreeCommonString(common))
        return static_cast<uint32_t>(common - GetTypeTreeCommonStringsBegin()) | kTypeTreeCommonStringBit;

    // Entries are compared by their own length, so a stored buffer whose last entry lacks its
    // NUL is never read past its end.
    const size_t textLength = std::strlen(text);
    const char* buffer = m_StringBuffer.data();
    const size_t size = m_StringBuffer.size();
    for (size_t offset = 0; offset < size;)
    {
        const size_t length = ::strnlen(buffer + offset, size - offset);
        // The length test stops "My" from matching "MyClass". Requiring offset + length < size
        // means a match has its NUL inside the buffer.
        if (length == textLength && offset + length < size && std::memcmp(buffer + offset, text, length) == 0)
            return static_cast<uint32_t>(offset);
        offset += length + 1;
    }
    return AddString(text);
}

// No search for duplicates happens here. The text must not point into this tree's own buffer, as
// the reserve may move that buffer before the copy.
uint32_t TypeTree::AddString(const char* text)
{
    const size_t length = std::strlen(text);
    const size_t offset = m_StringBuffer.size();
    const size_t needed = offset + length + 1;
    if (needed > m_StringBuffer.capacity())
        m_StringBuffer.reserve(std::max(m_StringBuffer.capacity() * 2, needed));
    m_StringBuffer.resize_uninitialized(needed);
    std::memcpy(m_StringBuffer.data() + offset, text, length + 1);
    return static_cast<uint32_t>(offset);
}

void TypeTree::SetByteOffset(TypeTreeIterator node, int32_t offset)
{
    const size_t position = node.GetPosition();
    if (position >= m_ByteOffsets.size())
    {
        if (position + 1 > m_ByteOffsets.capacity())
            m_ByteOffsets.reserve(std::max(m_ByteOffsets.capacity() * 2, position + 1));
        // New entries start as -1, meaning no offset; setting position 5 in an empty list creates
        // six entries, and the last is then overwritten.
        m_ByteOffsets.resize_initialized(position + 1, -1);
    }
    m_ByteOffsets[position] = offset;
}

// Nothing is checked here: ReadTypeTreeBlob validates the nodes and names first. The inputs must
// not lie in this tree's own arrays, which are cleared before the copy.
void TypeTree::AssignStored(const TypeTreeNode* nodes, size_t nodeCount, const char* strings, size_t stringSize)
{
    m_Nodes.clear();
    m_Nodes.reserve(nodeCount);
    m_Nodes.resize_uninitialized(nodeCount);
    if (nodeCount != 0)
        std::memcpy(static_cast<void*>(m_Nodes.data()), nodes, nodeCount * sizeof(TypeTreeNode));
    m_StringBuffer.clear();
    m_StringBuffer.reserve(stringSize);
    m_StringBuffer.resize_uninitialized(stringSize);
    if (stringSize != 0)
        std::memcpy(m_StringBuffer.data(), strings, stringSize);
}

void TypeTree::DebugPrint() const
{
    core::string text(kMemString);
    TypeTreeIterator::DumpText(Root(), text, 0);
    PrintConsole("%s\n", text.c_str());
}
