#pragma once
// The read that fills an object from data written under another layout of its class: the stored
// TypeTree says where each stored field lies, the class's field list asks for its fields by name
// and type, and the transfer finds each among the stored children of the open field (in stored
// order first, then under the names the rename registries give), skips what is not asked for,
// leaves absent fields at their defaults and hands fields of another type to a registered
// converter (TypeConverterRegistry.h).
//
//     TypeCheckedReadTransfer transfer;
//     BlockCacheReader& reader = transfer.Init(storedTree.Root(), start, size, options, label);
//     reader.Init(source, start, size);
//     transfer.TransferRoot(object, "MyClass");
//     reader.End();
//
// Stored data is untrusted: a stored count that is negative or larger than the object's bytes
// left could hold is reported as corruption, sets the reader's sticky flag and reads nothing, and
// skipping a stored field stops at that flag or at the object's end. One thread; the stored tree
// is only read and must outlive the transfer.
#include <cstddef>
#include <cstdint>
#include <cstring>      // zeroing the basic elements a resize adds
#include <type_traits>  // the basic-element paths
#include <utility>      // the pairs a map is read into

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/SwapEndianBytes.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Serialization/TypeChecked/TypeConverterRegistry.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

struct FieldRenameRegistry;
struct StreamingInfo;

/// Results of TypeCheckedReadTransfer::BeginField.
enum TypeCheckedFieldResult : int
{
    /// Another stored type: the converter, when one is registered, was handed out.
    kTypeCheckedFieldConvert = -1,
    /// Not stored: nothing was opened, the value keeps its default.
    kTypeCheckedFieldAbsent = 0,
    /// Stored with the expected type: read it field by field.
    kTypeCheckedFieldFound = 1,
    /// Stored with the expected type, fixed size and no padding inside: its bytes may be read at once.
    kTypeCheckedFieldFixedSize = 2,
};

/// What skipping stored data asks of a stored tree again and again, worked out once per node: the
/// next sibling (a walk past the node's whole subtree otherwise) and the fewest bytes one stored
/// value can take (a walk of its fields otherwise, asked for by every stored count). Without it a
/// skipped array of items that each hold a wide structure costs that width per item.
class StoredTreeShape
{
public:
    explicit StoredTreeShape(MemLabelIdentifier label) : m_Next(label), m_MinimumBytes(label) {}
    /// Forgets what it knew (a transfer starts on another object or tree).
    void Clear();
    /// The node's next sibling, or null.
    TypeTreeIterator Next(TypeTreeIterator node);
    /// The fewest stored bytes of one value of `node`; 0 for one that stores nothing.
    uint64_t MinimumBytes(TypeTreeIterator node);

private:
    void Bind(const TypeTree* tree);

    const TypeTree* m_Tree = nullptr;
    dynamic_array<uint32_t> m_Next;          // by node position; 0 = no next sibling
    dynamic_array<uint32_t> m_MinimumBytes;  // by node position, plus one; 0 = not yet worked out
};

/// Moves `position` past the stored data of `node` read through `reader` (counts byte-swapped
/// when `swap`); stops at the reader's sticky flag or at `end`, and reports a corrupt count.
void SkipStoredField(TypeTreeIterator node, BlockCacheReader& reader, uint64_t& position, uint64_t end, bool swap,
    StoredTreeShape& shape);

class TypeCheckedReadTransfer final : public TransferBase
{
public:
    static constexpr TransferKind kKind = TransferKind::TypeCheckedRead;
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    /// Empty stacks of capacity 64, no base, no rename registry.
    TypeCheckedReadTransfer();
    ~TypeCheckedReadTransfer();
    TypeCheckedReadTransfer(const TypeCheckedReadTransfer&) = delete;
    TypeCheckedReadTransfer& operator=(const TypeCheckedReadTransfer&) = delete;

    /// Sets the stored node of the whole object and its byte range; answers the reader, which the
    /// caller binds over the same range.
    BlockCacheReader& Init(TypeTreeIterator storedBase, uint64_t objectStart, uint64_t objectSize, uint32_t options,
        MemLabelIdentifier label);
    /// Starts on `outer`'s open field: its stored node as the base, from its position to the end of
    /// `outer`'s object, with the same options, label, rename registry and source.
    void InitNested(TypeCheckedReadTransfer& outer);
    /// Frees both stacks.
    void Destroy();

    /// A second rename registry consulted before the process-wide one (null for none).
    void SetRenameRegistry(const FieldRenameRegistry* registry) { m_Renames = registry; }

    /// Looks the field up among the open field's stored children (TypeCheckedFieldResult). Unless
    /// absent, the field is opened and must be closed with EndField.
    int BeginField(const char* name, const char* expectedType, TypeConverter* converter, bool acceptAnyType);
    /// Closes the open field and sets the last-field-read flag.
    void EndField();
    /// Opens an array node of any type and reads its count (kept as given when no count is
    /// stored). False when absent. `countValid` (optional) is false when the stored count was
    /// corrupt; the array is open either way and must be closed with EndArray.
    bool BeginArray(const char* name, const char* expectedType, int32_t& count, bool* countValid = nullptr);
    /// Reads the open array's "size" child into `count` and opens the array's element walk; false
    /// when the stored count is corrupt (reported; the walk is open anyway).
    bool ReadArraySize(int32_t& count);
    /// Closes the element walk and the array node.
    void EndArray();
    /// The number of arrays open around the next one read.
    size_t GetArrayDepth() const { return m_ArrayStack.size(); }
    /// True when the last count refused for holding more elements than the bytes left belonged to
    /// an array at `depth`; gives that count and forgets it.
    bool TakeRefusedArrayCount(size_t depth, int32_t& count)
    {
        if (!m_HasRefusedCount || m_RefusedCountDepth != depth)
            return false;
        m_HasRefusedCount = false;
        count = m_RefusedCount;
        return true;
    }

    /// The version the class expects of the open structure.
    void SetVersion(int32_t version);
    /// The open stored node's version equals the expected one.
    bool IsCurrentVersion() const;
    /// The open stored node's version equals `version`.
    bool IsVersion(int32_t version) const;
    /// The open stored node's version is at most `version`.
    bool IsVersionAtMost(int32_t version) const;
    /// Replaces the open field's expected type name (renames below it are looked up under it).
    void SetCurrentTypeName(const char* typeName);
    /// True when the last field asked for was stored and has been closed.
    bool DidReadLastField() const { return m_DidReadLastField; }

    /// Reads `size` bytes at the reader's current position (raw blocks).
    void ReadDirect(void* destination, size_t size);
    /// Reads the open field's stored value of `size` bytes at its position, byte-reversed as a
    /// whole under kTransferSwapByteOrder; zeros once the reader is flagged. The converters use it.
    void ReadFieldValue(void* destination, size_t size);
    /// Skips a stored node with this transfer's reader, byte order and object end.
    void SkipStoredField(TypeTreeIterator node, uint64_t& position);

    /// The open field's stored node (null when none is open).
    TypeTreeIterator GetCurrentStoredNode() const;
    /// The open field's absolute data position.
    uint64_t GetCurrentPosition() const;
    /// The embedded reader.
    BlockCacheReader& GetCache() { return m_Cache; }

    // The transfer protocol (TransferBase.h).

    /// The object's root, opened as "Base" of the class's registered name.
    template<class T>
    void TransferRoot(T& object, const char* registeredName)
    {
        // The top level is found whatever its stored type.
        TransferField(object, "Base", registeredName, true);
    }
    /// A field: looked up, then read, converted or left at its default.
    template<class T>
    void Transfer(T& data, const char* name, uint32_t /*metaFlags*/ = 0)
    {
        TransferField(data, name, SerializeTraits<T>::GetTypeString(), false);
    }
    /// A basic value: its bytes at the open field's position.
    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte = 0;
            ReadFieldValue(&byte, 1);
            data = byte != 0;
        }
        else
        {
            ReadFieldValue(&data, sizeof(T));
        }
    }
    /// A container or string: its count and elements.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        using Element = typename Container::value_type;
        int32_t count = static_cast<int32_t>(data.size());
        bool countValid = true;
        if (!BeginArray("Array", "Array", count, &countValid))
            return;
        if (countValid)
        {
            SerializeTraits<Container>::ResizeSTLStyleArray(data, static_cast<size_t>(count));
            if constexpr (kIsBasicTransferType<Element>)
            {
                // Elements the stored data cannot fill (a type without converter) read as zero.
                if (!data.empty())
                    std::memset(static_cast<void*>(&data[0]), 0, data.size() * sizeof(Element));
            }
            ReadArrayElements<Element>(data.size(), [&](size_t index) -> Element& { return data[index]; },
                [](size_t) {});
        }
        EndArray();
    }
    /// A map: the stored (key, value) pairs replace its contents.
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t /*metaFlags*/ = 0)
    {
        using Element = std::pair<typename Map::key_type, typename Map::mapped_type>;
        int32_t count = static_cast<int32_t>(data.size());
        bool countValid = true;
        if (!BeginArray("Array", "Array", count, &countValid))
            return;
        if (countValid)
        {
            data.clear();
            Element element{};
            ReadArrayElements<Element>(static_cast<size_t>(count),
                [&](size_t) -> Element& {
                    element = Element{};
                    return element;
                },
                [&](size_t) { data.emplace_hint(data.end(), std::move(element)); });
        }
        EndArray();
    }
    /// A reference: "m_FileID" and "m_PathID"; under kTransferFileReferences converted to an
    /// instance ID, otherwise the stored instance ID. Unchanged when no "m_FileID" is stored.
    void TransferObjectReference(int32_t& instanceID);
    /// Nothing: stored positions already include the padding.
    void Align() {}
    /// A raw block's count ("TypelessData"); the reader is then on its first byte. 0 when absent.
    void TransferTypelessData(uint32_t& byteCount, const char* name, uint32_t metaFlags = 0);
    /// A raw block's bytes (skipped when `data` is null).
    void TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t metaFlags = 0);
    /// A streamed-data record: "offset", "size" and "path", each looked up.
    void TransferStreamingInfo(const char* name, StreamingInfo& info, uint32_t metaFlags = 0);

private:
    struct NodeEntry
    {
        TypeTreeIterator node;
        const char* expectedType;
        uint64_t position;
        int32_t expectedVersion;
        uint64_t searchPosition;
        TypeTreeIterator searchCursor;
    };
    struct ArrayEntry
    {
        int32_t index;
        int64_t cachedPosition;
        int32_t cachedIndex;
    };

    template<class T>
    void TransferField(T& data, const char* name, const char* typeName, bool acceptAnyType)
    {
        TypeConverter converter = nullptr;
        const int result = BeginField(name, typeName, &converter, acceptAnyType);
        if (result == kTypeCheckedFieldAbsent)
            return;
        if (result < 0)
        {
            if (converter != nullptr)
                converter(&data, *this);
        }
        else
        {
            SerializeTraits<T>::Transfer(data, *this);
        }
        EndField();
    }

    // Reads `count` elements of the open array: `at(i)` gives element i, `done(i)` follows its read.
    template<class Element, class At, class Done>
    void ReadArrayElements(size_t count, At&& at, Done&& done)
    {
        if (count == 0)
            return;
        const char* elementType = SerializeTraits<Element>::GetTypeString();
        constexpr bool kAnyType = kTransferElementAcceptsAnyStoredType<Element>;
        const int first = BeginField("data", elementType, nullptr, kAnyType);
        if (first == kTypeCheckedFieldAbsent)
            return;
        SetArrayIndex(0);
        if (first == kTypeCheckedFieldFixedSize)
        {
            const uint64_t start = GetCurrentPosition();
            const uint64_t elementSize = static_cast<uint32_t>(GetCurrentStoredNode().GetNode().m_ByteSize);
            if constexpr (kIsBasicTransferType<Element> && !std::is_same_v<Element, bool>)
            {
                // Contiguous elements of the class's own width are read in one run.
                if (elementSize == sizeof(Element) && count != 0)
                {
                    ReadElementRun(&at(0), start, count, sizeof(Element));
                    for (size_t i = 0; i < count; ++i)
                        done(i);
                    EndField();
                    return;
                }
            }
            for (size_t i = 0; i < count && !m_Cache.IsOutOfRange(); ++i)
            {
                PositionFixedElement(start + elementSize * i);
                SerializeTraits<Element>::Transfer(at(i), *this);
                done(i);
            }
            EndField();
            return;
        }
        EndField();
        for (size_t i = 0; i < count && !m_Cache.IsOutOfRange(); ++i)
        {
            Element& element = at(i);
            TransferField(element, "data", elementType, kAnyType);
            done(i);
        }
    }

    void SetArrayIndex(int32_t index);
    void PositionFixedElement(uint64_t position);
    void ReadElementRun(void* destination, uint64_t position, size_t count, size_t elementSize);
    int FindStoredChild(NodeEntry& parent, const char* name, bool useRenames, uint64_t& position,
        TypeTreeIterator& match);

    BlockCacheReader m_Cache;
    uint64_t m_ObjectStart = 0;
    uint64_t m_ObjectSize = 0;
    TypeTreeIterator m_OldBaseType;
    StoredTreeShape m_Shape;
    dynamic_array<NodeEntry> m_NodeStack;
    dynamic_array<ArrayEntry> m_ArrayStack;
    bool m_DidReadLastField = false;
    const FieldRenameRegistry* m_Renames = nullptr;
    bool m_HasRefusedCount = false;
    int32_t m_RefusedCount = 0;
    size_t m_RefusedCountDepth = 0;
};
