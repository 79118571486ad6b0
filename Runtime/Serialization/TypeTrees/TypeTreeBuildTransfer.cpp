/*
 * Records an object's layout as a type tree while the object's fields are visited. Init comes
 * first; then each BeginField opens a node under the current one and its EndField returns to the
 * parent, so the calls must pair up like brackets. Flags pass down when a node opens, while sizes
 * and the any-child-aligned flag pass up when it closes. The object's values are not stored:
 * addresses serve only to work out byte offsets.
 */
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

void TypeTreeBuildTransfer::Init(TypeTree* tree, uint32_t options, const void* objectStart, int32_t objectSize)
{
    m_Options = options;
    m_UserData = nullptr;
    m_Tree = tree;
    // A null current node makes the next BeginField fill the existing root instead of adding a
    // child. The tree should therefore be fresh.
    m_Current = TypeTreeIterator();
    m_ObjectStart = static_cast<const uint8_t*>(objectStart);
    m_ObjectSize = objectSize;
    m_SecondStart = nullptr;
    m_SecondSize = 0;
    m_NextIndex = 0;
    m_PendingTypeless = false;
}

// Call this after Init, which clears the range.
void TypeTreeBuildTransfer::SetSecondRange(const void* start, int32_t size)
{
    m_SecondStart = static_cast<const uint8_t*>(start);
    m_SecondSize = size;
}

void TypeTreeBuildTransfer::BeginField(const char* name, const char* typeName, const void* data, uint32_t metaFlags)
{
    TypeTreeIterator node;
    if (!m_Current.IsNull())
    {
        // The value is copied out because adding the child may move the node array.
        const uint32_t inherited = m_Current.GetNode().m_MetaFlag;
        node = m_Tree->AddChildNode(m_Current);
        // Flags are inherited downwards, except the one that rises from below.
        m_Tree->GetNode(node).m_MetaFlag = (metaFlags | inherited) & ~kTransferMetaAnyChildAligned;
    }
    else
    {
        node = m_Tree->Root();
        m_Tree->GetNode(node).m_MetaFlag = metaFlags;
    }
    m_Tree->SetTypeName(node, typeName);
    m_Tree->SetFieldName(node, name);

    // Taken after the append, so the reference stays valid; interning the names touches only the
    // string buffer.
    TypeTreeNode& created = m_Tree->GetNode(node);
    // The size starts at 0 so that closing children can add to it; a leaf has its size set before
    // it closes.
    created.m_ByteSize = 0;
    if ((created.m_MetaFlag & kTransferMetaNoIndex) != 0 && HasOption(kTransferSkipUnindexedFields))
        created.m_Index = -1;
    else
        created.m_Index = m_NextIndex++;

    if (data != nullptr && m_ObjectStart != nullptr)
    {
        const uint8_t* address = static_cast<const uint8_t*>(data);
        const int32_t offset = static_cast<int32_t>(address - m_ObjectStart);
        // Only the low 32 bits of the addresses are subtracted, and the range test below then
        // rejects negative or too large results.
        const int32_t secondOffset = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)) -
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_SecondStart)));
        if (offset >= 0 && offset < m_ObjectSize)
            m_Tree->SetByteOffset(node, offset);
        else if (m_SecondStart != nullptr && secondOffset >= 0 && secondOffset < m_SecondSize)
            m_Tree->SetByteOffset(node, static_cast<int32_t>(static_cast<uint32_t>(secondOffset) | 0x80000000u));
    }
    m_Current = node;
}

void TypeTreeBuildTransfer::EndField()
{
    if (m_Current.IsNull())
        return;
    const TypeTreeIterator closed = m_Current;
    m_Current = closed.Parent();
    if (m_Current.IsNull())
        return;
    const TypeTreeNode& child = closed.GetNode();
    TypeTreeNode& parent = m_Tree->GetNode(m_Current);
    // A varying size is sticky: children of 4 and 8 bytes give 12, but one child of -1 makes the
    // parent -1, whatever closes later.
    if (child.m_ByteSize == -1 || parent.m_ByteSize == -1)
        parent.m_ByteSize = -1;
    else
        parent.m_ByteSize += child.m_ByteSize;
    // Each close lifts the flag one level, so it reaches the root once all fields are closed.
    if ((child.m_MetaFlag & kTransferMetaAnyChildAligned) != 0)
        parent.m_MetaFlag |= kTransferMetaAnyChildAligned;
}

// On return the size child is closed and the array is still open. The caller adds the element node
// and then calls EndArray.
void TypeTreeBuildTransfer::BeginArray(const char* name, const char* typeName, const void* countAddress,
    uint32_t metaFlags)
{
    BeginField(name, typeName, nullptr, metaFlags);
    m_Tree->GetNode(m_Current).m_IsArray = 1;
    BeginField("size", "int", countAddress, 0);
    SetCurrentByteSize(4);
    EndField();
}

void TypeTreeBuildTransfer::EndArray()
{
    // This replaces the sum of the children, which would count one element only: 4 + 1 = 5 for an
    // array of char.
    SetCurrentByteSize(-1);
    EndField();
}

void TypeTreeBuildTransfer::SetVersion(int32_t version)
{
    if (!m_Current.IsNull())
        m_Tree->GetNode(m_Current).m_Version = static_cast<int16_t>(version);
}

// The mark goes on the last child closed so far, meaning that padding follows it. Call this before
// the current node closes, so that EndField can carry the second flag upwards.
void TypeTreeBuildTransfer::Align()
{
    if (m_Current.IsNull())
        return;
    const TypeTreeIterator first = m_Current.FirstChild();
    if (first.IsNull())
        return;
    m_Tree->GetNode(first.LastSibling()).m_MetaFlag |= kTransferMetaAlignBytes;
    m_Tree->GetNode(m_Current).m_MetaFlag |= kTransferMetaAnyChildAligned;
}

// The layout is the same for any amount of data, so the byte count is not read.
void TypeTreeBuildTransfer::TransferTypelessData(uint32_t& /*byteCount*/, const char* name, uint32_t metaFlags)
{
    BeginField(name, "TypelessData", nullptr, metaFlags);
    m_Tree->GetNode(m_Current).m_IsArray = 1;
    BeginField("size", "int", nullptr, 0);
    SetCurrentByteSize(4);
    EndField();
    BeginField("data", "UInt8", nullptr, metaFlags);
    SetCurrentByteSize(1);
    EndField();
    // Stays set until TransferTypelessDataBytes is called.
    m_PendingTypeless = true;
    SetCurrentByteSize(-1);
    EndField();
    // The node is closed by now, so this acts on its parent, whose last child is the typeless node
    // itself.
    Align();
}

void TypeTreeBuildTransfer::TransferTypelessDataBytes(uint32_t /*byteCount*/, void* /*data*/, uint32_t /*metaFlags*/)
{
    m_PendingTypeless = false;
}

void TypeTreeBuildTransfer::TransferStreamingInfo(const char* name, StreamingInfo& info, uint32_t /*metaFlags*/)
{
    BeginField(name, "StreamingInfo", &info, 0);
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    // A string is described as an Array of one-byte char elements, built by hand here.
    BeginField("path", "string", &info.path, 0);
    BeginArray("Array", "Array", nullptr, kTransferMetaHidden);
    BeginField("data", "char", nullptr, 0);
    SetCurrentByteSize(1);
    EndField();
    EndArray();
    // The path node is current here, so the alignment mark lands on its Array child.
    Align();
    EndField();
    EndField();
}

void TypeTreeBuildTransfer::TransferObjectReference(int32_t& instanceID)
{
    // This local only gives Transfer a 64-bit field to describe; its value does not come from the
    // object.
    int64_t pathID = 0;
    // The ID's own address is passed, so the byte offset recorded for this node is that of the
    // reference in the object.
    BeginField("m_FileID", "int", &instanceID, kTransferMetaHidden);
    SetCurrentByteSize(4);
    EndField();
    Transfer(pathID, "m_PathID", kTransferMetaHidden);
}

void TypeTreeBuildTransfer::SetCurrentByteSize(int32_t size)
{
    // With no open field there is nothing to size, so the call has no effect.
    if (!m_Current.IsNull())
        m_Tree->GetNode(m_Current).m_ByteSize = size;
}
