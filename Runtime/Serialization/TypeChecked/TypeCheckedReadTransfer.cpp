#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

// How a field is found. The class normally asks for its fields in stored order, so each lookup
// finds its field at the parent's search cursor; a child that is not asked for is skipped by its
// stored size, and only a field out of order or under an old name restarts from the first child.
// Array elements are placed by multiplication when they have a fixed size, and through a cache of
// the last element reached otherwise, so that reading an array element by element stays linear.

namespace
{
constexpr size_t kTypeCheckedStackCapacity = 64;
constexpr int32_t kNoCachedElement = 0x7fffffff;

bool HasFixedStoredSize(const TypeTreeNode& node)
{
    return node.m_ByteSize != -1 && (node.m_MetaFlag & (kTransferMetaAlignBytes | kTransferMetaAnyChildAligned)) == 0;
}

// The fewest bytes one stored value of the node can take: a count of elements is corrupt when the
// object's bytes left could not hold that many. 0 for a value that stores nothing (a class without
// fields), whose count the reader bounds by its cap instead.
uint64_t MinimumStoredBytes(TypeTreeIterator node, StoredTreeShape& shape)
{
    const TypeTreeNode& data = node.GetNode();
    if (data.m_ByteSize != -1)
        return static_cast<uint32_t>(data.m_ByteSize);
    if (data.m_IsArray != 0)
        return 4;
    uint64_t total = 0;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull() && total < 4096; child = shape.Next(child))
        total += shape.MinimumBytes(child);
    return total;
}

int32_t ReadStoredCount(BlockCacheReader& reader, uint64_t position, bool swap)
{
    int32_t count = 0;
    reader.SetPosition(position);
    if (reader.IsOutOfRange())
        return 0;
    reader.Read(count);
    if (swap)
        SwapEndianBytes(count);
    return count;
}
} // namespace

void StoredTreeShape::Clear()
{
    m_Tree = nullptr;
    m_Next.clear();
    m_MinimumBytes.clear();
}

void StoredTreeShape::Bind(const TypeTree* tree)
{
    if (m_Tree == tree && m_Next.size() == tree->NodeCount())
        return;
    m_Tree = tree;
    const dynamic_array<TypeTreeNode>& nodes = tree->Nodes();
    const size_t count = nodes.size();
    m_Next.clear();
    m_MinimumBytes.clear();
    m_Next.resize_initialized(count, 0u);
    m_MinimumBytes.resize_initialized(count, 0u);
    // One pass: the open node of each level is closed by the next node at its level or above.
    uint32_t open[256];
    int top = -1;
    for (size_t position = 0; position < count; ++position)
    {
        const int level = nodes[position].m_Level;
        while (top >= 0 && nodes[open[top]].m_Level >= level)
        {
            if (nodes[open[top]].m_Level == level)
                m_Next[open[top]] = static_cast<uint32_t>(position);
            --top;
        }
        if (top < 255)
            open[++top] = static_cast<uint32_t>(position);
    }
}

TypeTreeIterator StoredTreeShape::Next(TypeTreeIterator node)
{
    Bind(node.GetTree());
    const uint32_t next = m_Next[node.GetPosition()];
    return next == 0 ? TypeTreeIterator() : TypeTreeIterator(m_Tree, next);
}

uint64_t StoredTreeShape::MinimumBytes(TypeTreeIterator node)
{
    const TypeTreeNode& data = node.GetNode();
    if (data.m_ByteSize != -1 || data.m_IsArray != 0)
        return MinimumStoredBytes(node, *this);
    Bind(node.GetTree());
    const uint64_t position = node.GetPosition();
    // Kept plus one: 0 marks a node not worked out yet.
    if (m_MinimumBytes[position] == 0)
    {
        const uint64_t bytes = MinimumStoredBytes(node, *this);
        m_MinimumBytes[position] = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX - 1)) + 1;
    }
    return m_MinimumBytes[position] - 1;
}

void SkipStoredField(TypeTreeIterator node, BlockCacheReader& reader, uint64_t& position, uint64_t end, bool swap,
    StoredTreeShape& shape)
{
    if (reader.IsOutOfRange() || position > end)
        return;
    const TypeTreeNode& data = node.GetNode();
    if (data.m_ByteSize != -1 && (data.m_MetaFlag & kTransferMetaAnyChildAligned) == 0)
    {
        position += static_cast<uint32_t>(data.m_ByteSize);
    }
    else if (data.m_IsArray != 0)
    {
        const int32_t count = ReadStoredCount(reader, position, swap);
        position += 4;
        const TypeTreeIterator first = node.FirstChild();
        const TypeTreeIterator element = first.IsNull() ? TypeTreeIterator() : shape.Next(first);
        if (reader.IsOutOfRange() || element.IsNull())
            return;
        // An empty array fits whatever its element; a negative count is corrupt whatever it is.
        if (count != 0 && !reader.CheckStoredCount(count, count > 0 ? shape.MinimumBytes(element) : 1))
            return;
        if (HasFixedStoredSize(element.GetNode()))
        {
            position += static_cast<uint64_t>(count) * static_cast<uint32_t>(element.GetNode().m_ByteSize);
        }
        else
        {
            // Elements that store nothing move the position only by their first one's padding.
            const int32_t walked = shape.MinimumBytes(element) == 0 ? std::min(count, 1) : count;
            for (int32_t i = 0; i < walked && !reader.IsOutOfRange() && position <= end; ++i)
                SkipStoredField(element, reader, position, end, swap, shape);
        }
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull() && !reader.IsOutOfRange() && position <= end;
             child = shape.Next(child))
            SkipStoredField(child, reader, position, end, swap, shape);
    }
    if ((data.m_MetaFlag & kTransferMetaAlignBytes) != 0)
        position = (position + 3) & ~uint64_t(3);
}

TypeCheckedReadTransfer::TypeCheckedReadTransfer()
    : m_Shape(kMemTempAlloc), m_NodeStack(kMemTempAlloc), m_ArrayStack(kMemTempAlloc)
{
    m_NodeStack.reserve(kTypeCheckedStackCapacity);
    m_ArrayStack.reserve(kTypeCheckedStackCapacity);
}

TypeCheckedReadTransfer::~TypeCheckedReadTransfer()
{
    Destroy();
}

BlockCacheReader& TypeCheckedReadTransfer::Init(TypeTreeIterator storedBase, uint64_t objectStart, uint64_t objectSize,
    uint32_t options, MemLabelIdentifier label)
{
    m_Options = options;
    m_UserData = nullptr;
    m_MemoryLabel = label;
    m_OldBaseType = storedBase;
    m_Shape.Clear();
    m_ObjectStart = objectStart;
    m_ObjectSize = objectSize;
    m_NodeStack.clear();
    m_ArrayStack.clear();
    m_DidReadLastField = false;
    m_HasRefusedCount = false;
    m_Renames = nullptr;
    return m_Cache;
}

void TypeCheckedReadTransfer::InitNested(TypeCheckedReadTransfer& outer)
{
    const uint64_t start = outer.GetCurrentPosition();
    const uint64_t outerEnd = outer.m_ObjectStart + outer.m_ObjectSize;
    Init(outer.GetCurrentStoredNode(), start, outerEnd > start ? outerEnd - start : 0, outer.m_Options,
        outer.m_MemoryLabel);
    m_Renames = outer.m_Renames;
    if (outer.m_Cache.GetSource() != nullptr)
        m_Cache.Init(*outer.m_Cache.GetSource(), m_ObjectStart, m_ObjectSize);
}

void TypeCheckedReadTransfer::Destroy()
{
    m_Shape.Clear();
    m_NodeStack.clear();
    m_NodeStack.shrink_to_fit();
    m_ArrayStack.clear();
    m_ArrayStack.shrink_to_fit();
}

int TypeCheckedReadTransfer::FindStoredChild(NodeEntry& parent, const char* name, bool useRenames, uint64_t& position,
    TypeTreeIterator& match)
{
    const bool swap = HasOption(kTransferSwapByteOrder);
    const uint64_t end = m_ObjectStart + m_ObjectSize;
    const FieldRenameSet* own = nullptr;
    const FieldRenameSet* global = nullptr;
    TypeTreeIterator child = parent.searchCursor;
    position = parent.searchPosition;
    if (useRenames)
    {
        own = FindFieldRenames(m_Renames, parent.expectedType, name);
        global = FindFieldRenames(GetFieldRenameRegistry(), parent.expectedType, name);
        child = parent.node.FirstChild();
        position = parent.position;
    }
    for (; !child.IsNull(); child = m_Shape.Next(child))
    {
        const char* storedName = child.Name();
        if (TypeTreeNamesEqual(storedName, name) ||
            (useRenames && (FieldRenameSetContains(own, storedName) || FieldRenameSetContains(global, storedName))))
        {
            match = child;
            return 1;
        }
        ::SkipStoredField(child, m_Cache, position, end, swap, m_Shape);
        // Stored data that reaches past the object's end (a string's padding, a fixed-size field)
        // is corrupt: the fields after it are missing from the bytes, not absent from the layout.
        if (position > end)
            m_Cache.CheckRangeIfValid(position, 0);
        if (m_Cache.IsOutOfRange() || position > end)
            return 0;
    }
    return 0;
}

int TypeCheckedReadTransfer::BeginField(const char* name, const char* expectedType, TypeConverter* converter,
    bool acceptAnyType)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastField = false;

    if (m_NodeStack.empty())
    {
        if (m_OldBaseType.IsNull())
            return kTypeCheckedFieldAbsent;
        if (!TypeTreeNamesEqual(name, m_OldBaseType.Name()))
            ReportError("name != m_OldBaseType.Name()");
        m_NodeStack.push_back(NodeEntry{m_OldBaseType, expectedType, m_ObjectStart, 1, m_ObjectStart,
            m_OldBaseType.FirstChild()});
        return kTypeCheckedFieldFound;
    }

    NodeEntry& parent = m_NodeStack.back();
    uint64_t position = 0;
    TypeTreeIterator match;
    if (!FindStoredChild(parent, name, false, position, match) && !FindStoredChild(parent, name, true, position, match))
        return kTypeCheckedFieldAbsent;
    parent.searchCursor = match;
    parent.searchPosition = position;

    // An array's element: the one at the walk's current index.
    if (parent.node.GetNode().m_IsArray != 0 && !(match == parent.node.FirstChild()) && !m_ArrayStack.empty())
    {
        ArrayEntry& walk = m_ArrayStack.back();
        const TypeTreeNode& element = match.GetNode();
        const int32_t index = walk.index;
        if (HasFixedStoredSize(element))
        {
            position += static_cast<uint64_t>(index) * static_cast<uint32_t>(element.m_ByteSize);
        }
        else
        {
            const bool swap = HasOption(kTransferSwapByteOrder);
            const uint64_t end = m_ObjectStart + m_ObjectSize;
            int32_t reached = 0;
            if (index >= walk.cachedIndex && walk.cachedIndex != kNoCachedElement)
            {
                reached = walk.cachedIndex;
                position = static_cast<uint64_t>(walk.cachedPosition);
            }
            for (; reached < index && !m_Cache.IsOutOfRange() && position <= end; ++reached)
                ::SkipStoredField(match, m_Cache, position, end, swap, m_Shape);
            walk.cachedIndex = index;
            walk.cachedPosition = static_cast<int64_t>(position);
        }
        walk.index = index + 1;
    }

    const TypeTreeNode& stored = match.GetNode();
    const char* storedType = match.Type();
    m_NodeStack.push_back(NodeEntry{match, expectedType, position, 1, position, match.FirstChild()});

    if (!acceptAnyType && !TypeTreeNamesEqual(storedType, expectedType))
    {
        if (converter != nullptr && storedType != nullptr && expectedType != nullptr)
            *converter = FindTypeConverter(storedType, expectedType);
        return kTypeCheckedFieldConvert;
    }
    if (stored.m_ByteSize == -1 || (stored.m_MetaFlag & (kTransferMetaAlignBytes | kTransferMetaAnyChildAligned)) != 0)
        return kTypeCheckedFieldFound;
    return kTypeCheckedFieldFixedSize;
}

void TypeCheckedReadTransfer::EndField()
{
    if (!m_NodeStack.empty())
        m_NodeStack.pop_back();
    m_DidReadLastField = true;
}

bool TypeCheckedReadTransfer::BeginArray(const char* name, const char* expectedType, int32_t& count, bool* countValid)
{
    if (BeginField(name, expectedType, nullptr, true) == kTypeCheckedFieldAbsent)
        return false;
    const bool valid = ReadArraySize(count);
    if (countValid != nullptr)
        *countValid = valid;
    return true;
}

bool TypeCheckedReadTransfer::ReadArraySize(int32_t& count)
{
    bool valid = true;
    TypeConverter converter = nullptr;
    const int result = BeginField("size", "int", &converter, false);
    if (result != kTypeCheckedFieldAbsent)
    {
        int32_t stored = count;
        if (result < 0)
        {
            if (converter != nullptr)
                converter(&stored, *this);
        }
        else
        {
            ReadFieldValue(&stored, sizeof(stored));
        }
        const uint64_t afterCount = GetCurrentPosition() + 4;
        EndField();
        // The count is checked against what the object's bytes after it could hold before any
        // container is resized to it.
        const TypeTreeIterator array = GetCurrentStoredNode();
        const TypeTreeIterator first = array.IsNull() ? TypeTreeIterator() : array.FirstChild();
        const TypeTreeIterator element = first.IsNull() ? TypeTreeIterator() : m_Shape.Next(first);
        m_Cache.SetPosition(afterCount);
        if (m_Cache.IsOutOfRange())
            valid = false;
        else if (element.IsNull() || stored == 0)
            valid = stored == 0;  // no stored element to hold any
        else
        {
            valid = m_Cache.CheckStoredCount(stored, stored > 0 ? m_Shape.MinimumBytes(element) : 1);
            if (!valid)
            {
                m_HasRefusedCount = true;
                m_RefusedCount = stored;
                m_RefusedCountDepth = m_ArrayStack.size();
            }
        }
        if (valid)
            count = stored;
    }
    m_ArrayStack.push_back(ArrayEntry{0, -1, kNoCachedElement});
    return valid;
}

void TypeCheckedReadTransfer::EndArray()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    EndField();
}

void TypeCheckedReadTransfer::SetVersion(int32_t version)
{
    if (!m_NodeStack.empty())
        m_NodeStack.back().expectedVersion = version;
}

bool TypeCheckedReadTransfer::IsCurrentVersion() const
{
    return !m_NodeStack.empty() && m_NodeStack.back().node.GetNode().m_Version == m_NodeStack.back().expectedVersion;
}

bool TypeCheckedReadTransfer::IsVersion(int32_t version) const
{
    return !m_NodeStack.empty() && m_NodeStack.back().node.GetNode().m_Version == version;
}

bool TypeCheckedReadTransfer::IsVersionAtMost(int32_t version) const
{
    return !m_NodeStack.empty() && m_NodeStack.back().node.GetNode().m_Version <= version;
}

void TypeCheckedReadTransfer::SetCurrentTypeName(const char* typeName)
{
    if (!m_NodeStack.empty())
        m_NodeStack.back().expectedType = typeName;
}

void TypeCheckedReadTransfer::ReadDirect(void* destination, size_t size)
{
    if (size != 0 && destination != nullptr)
        m_Cache.ReadBytes(destination, size);
}

void TypeCheckedReadTransfer::ReadFieldValue(void* destination, size_t size)
{
    m_Cache.SetPosition(GetCurrentPosition());
    if (m_Cache.IsOutOfRange())
    {
        std::memset(destination, 0, size);
        return;
    }
    m_Cache.ReadBytes(destination, size);
    if (HasOption(kTransferSwapByteOrder) && size > 1)
        std::reverse(static_cast<uint8_t*>(destination), static_cast<uint8_t*>(destination) + size);
}

void TypeCheckedReadTransfer::SkipStoredField(TypeTreeIterator node, uint64_t& position)
{
    ::SkipStoredField(node, m_Cache, position, m_ObjectStart + m_ObjectSize, HasOption(kTransferSwapByteOrder),
        m_Shape);
}

TypeTreeIterator TypeCheckedReadTransfer::GetCurrentStoredNode() const
{
    return m_NodeStack.empty() ? TypeTreeIterator() : m_NodeStack.back().node;
}

uint64_t TypeCheckedReadTransfer::GetCurrentPosition() const
{
    return m_NodeStack.empty() ? m_ObjectStart : m_NodeStack.back().position;
}

void TypeCheckedReadTransfer::SetArrayIndex(int32_t index)
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.back().index = index;
}

void TypeCheckedReadTransfer::PositionFixedElement(uint64_t position)
{
    NodeEntry& element = m_NodeStack.back();
    element.position = position;
    element.searchPosition = position;
    element.searchCursor = element.node.FirstChild();
    if (!m_ArrayStack.empty())
        ++m_ArrayStack.back().index;
}

void TypeCheckedReadTransfer::ReadElementRun(void* destination, uint64_t position, size_t count, size_t elementSize)
{
    const size_t bytes = count * elementSize;
    m_Cache.SetPosition(position);
    if (m_Cache.IsOutOfRange())
    {
        std::memset(destination, 0, bytes);
        return;
    }
    m_Cache.ReadBytes(destination, bytes);
    if (HasOption(kTransferSwapByteOrder) && elementSize > 1)
    {
        uint8_t* bytesAt = static_cast<uint8_t*>(destination);
        for (size_t i = 0; i < count; ++i)
            std::reverse(bytesAt + i * elementSize, bytesAt + (i + 1) * elementSize);
    }
}

void TypeCheckedReadTransfer::TransferObjectReference(int32_t& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    TransferField(fileID, "m_FileID", "int", false);
    const bool haveFileID = m_DidReadLastField;
    TransferField(pathID, "m_PathID", "SInt64", false);
    if (!haveFileID)
        return;
    if (HasOption(kTransferFileReferences))
        instanceID = GetObjectReferenceServices().FileReferenceToInstanceID(fileID, pathID, m_Options);
    else
        instanceID = fileID;
}

void TypeCheckedReadTransfer::TransferTypelessData(uint32_t& byteCount, const char* name, uint32_t /*metaFlags*/)
{
    if (BeginField(name, "TypelessData", nullptr, false) == kTypeCheckedFieldAbsent)
    {
        byteCount = 0;
        return;
    }
    // A count that is not stored, or is corrupt, is no count at all.
    int32_t count = 0;
    const bool valid = ReadArraySize(count);
    byteCount = valid && count > 0 ? static_cast<uint32_t>(count) : 0;
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    EndField();
    // The reader stays on the first data byte for TransferTypelessDataBytes.
}

void TypeCheckedReadTransfer::TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t /*metaFlags*/)
{
    ReadDirect(data, byteCount);
}

void TypeCheckedReadTransfer::TransferStreamingInfo(const char* name, StreamingInfo& info, uint32_t /*metaFlags*/)
{
    TypeConverter converter = nullptr;
    const int result = BeginField(name, "StreamingInfo", &converter, true);
    if (result == kTypeCheckedFieldAbsent)
        return;
    if (result < 0)
    {
        if (converter != nullptr)
            converter(&info, *this);
    }
    else
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
    }
    EndField();
}
