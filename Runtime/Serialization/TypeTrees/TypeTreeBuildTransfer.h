#pragma once
// The transfer kind that describes instead of moving data: run over a class's field list, every
// field it opens becomes a TypeTreeNode (name, type name, meta flags, version, byte size), nested
// as the calls nest, and each field's address inside the object is kept as its byte offset.
//
//     TypeTree tree;                                   // fresh: one default root
//     TypeTreeBuildTransfer transfer;
//     transfer.Init(&tree, kNoTransferOptions, &object, sizeof(object));
//     transfer.TransferRoot(object, "MyClass");        // "Base" of type "MyClass" and its fields
//
// One thread; the tree is the caller's and must be fresh when the description starts.
#include <cstddef>
#include <cstdint>
#include <utility>  // the element pairs a map is described with

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

class TypeTree;
struct StreamingInfo;

class TypeTreeBuildTransfer final : public TransferBase
{
public:
    static constexpr TransferKind kKind = TransferKind::TypeTreeBuild;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;

    /// Starts a description into `tree`; fields inside [objectStart, objectStart + objectSize) get
    /// byte offsets. Only the option kTransferSkipUnindexedFields is read.
    void Init(TypeTree* tree, uint32_t options, const void* objectStart, int32_t objectSize);
    /// A second block of the object's data (a script instance); offsets into it carry bit 31.
    void SetSecondRange(const void* start, int32_t size);

    /// Opens a field under the current one (the first opened is the root).
    void BeginField(const char* name, const char* typeName, const void* data, uint32_t metaFlags);
    /// Closes the current field, adding its size to its parent's.
    void EndField();
    /// Opens an array node with its "size" child; one element follows as "data".
    void BeginArray(const char* name, const char* typeName, const void* countAddress, uint32_t metaFlags);
    /// Closes the array node (variable size).
    void EndArray();
    /// The version of the structure being described.
    void SetVersion(int32_t version);
    /// Marks the current field's last child as followed by padding to 4 bytes.
    void Align();
    /// A raw byte block's node ("TypelessData" with "size" and "data").
    void TransferTypelessData(uint32_t& byteCount, const char* name, uint32_t metaFlags = 0);
    /// The raw block's bytes: no node.
    void TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t metaFlags = 0);
    /// A streamed-data record's node ("StreamingInfo" with "offset", "size" and "path").
    void TransferStreamingInfo(const char* name, StreamingInfo& info, uint32_t metaFlags = 0);

    /// The object's root: "Base" of the class's registered name, holding its fields.
    template<class T>
    void TransferRoot(T& object, const char* registeredName)
    {
        BeginField("Base", registeredName, &object, 0);
        SerializeTraits<T>::Transfer(object, *this);
        EndField();
    }
    /// A field: its node, then whatever its type describes inside it.
    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        BeginField(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndField();
    }
    /// A basic value: its size.
    template<class T>
    void TransferBasicData(T& /*data*/)
    {
        SetCurrentByteSize(static_cast<int32_t>(sizeof(T)));
    }
    /// A container or string: "Array" with "size" and one element as "data", then padding.
    template<class Container>
    void TransferSTLStyleArray(Container& /*data*/, uint32_t metaFlags = 0)
    {
        typename Container::value_type element{};
        BeginArray("Array", "Array", nullptr, metaFlags);
        Transfer(element, "data");
        EndArray();
        Align();
    }
    /// A map: a container of "pair" elements.
    template<class Map>
    void TransferSTLStyleMap(Map& /*data*/, uint32_t metaFlags = 0)
    {
        std::pair<typename Map::key_type, typename Map::mapped_type> element{};
        BeginArray("Array", "Array", nullptr, metaFlags);
        Transfer(element, "data");
        EndArray();
        Align();
    }
    /// A reference's halves: "m_FileID" ("int") and "m_PathID" ("SInt64").
    void TransferObjectReference(int32_t& instanceID);

    /// The tree being built.
    TypeTree* GetTree() const { return m_Tree; }
    /// The node being described, null before the root and after it is closed.
    TypeTreeIterator GetCurrentNode() const { return m_Current; }

private:
    void SetCurrentByteSize(int32_t size);

    TypeTree* m_Tree = nullptr;
    TypeTreeIterator m_Current;
    const uint8_t* m_ObjectStart = nullptr;
    int32_t m_ObjectSize = 0;
    const uint8_t* m_SecondStart = nullptr;
    int32_t m_SecondSize = 0;
    int32_t m_NextIndex = 0;
    bool m_PendingTypeless = false;
};
