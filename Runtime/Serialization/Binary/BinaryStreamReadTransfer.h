#pragma once
// The binary read kinds: they fill an object from its compact binary form (no names, no types)
// through an embedded BlockCacheReader, one inline copy per field. The swapping twin reverses
// every count, length and basic value wider than one byte; raw bytes (string characters, raw
// blocks) are copied unchanged.
//
//     BinaryStreamReadTransfer transfer;
//     BlockCacheReader& reader = transfer.Init(options, label);
//     reader.Init(source, objectStart, objectSize);
//     transfer.TransferRoot(object, "MyClass");
//     if (reader.End() != objectStart + objectSize) ...   // the caller reports a size mismatch
//
// Stored counts (containers, strings, raw blocks, streamed-data paths) are checked before anything
// is resized: a negative count, or one whose elements the bytes left of the object cannot hold, is
// reported as corruption, sets the reader's sticky flag and reads nothing. One thread.
#include <cstddef>
#include <cstdint>
#include <cstring>      // the plain structures' words
#include <type_traits>  // the bool and basic-element paths
#include <utility>      // the pairs a map is read into

#include "Runtime/Serialization/Binary/UnnamedFieldTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/SwapEndianBytes.h"
#include "Runtime/Serialization/TransferKind.h"

struct StreamingInfo;

/// The shared body of BinaryStreamReadTransfer and SwappedBinaryStreamReadTransfer.
template<class Derived, bool kSwapBytes>
class BasicBinaryStreamReadTransfer : public UnnamedFieldTransfer<Derived>
{
    // Names of the dependent base that the bodies below use.
    using UnnamedFieldTransfer<Derived>::Self;
    using TransferBase::m_MemoryLabel;
    using TransferBase::m_Options;
    using TransferBase::m_UserData;

public:
    using TransferBase::HasOption;

    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kSwapsBytes = kSwapBytes;

    /// Sets the options and the label data is read under; answers the reader to bind.
    BlockCacheReader& Init(uint32_t options, MemLabelIdentifier label)
    {
        m_Options = options;
        m_UserData = nullptr;
        m_MemoryLabel = label;
        return m_Cache;
    }
    /// The embedded reader.
    BlockCacheReader& GetCache() { return m_Cache; }

    /// Runs an object's field list (see ReadFieldList).
    template<class T>
    void TransferRoot(T& object, const char* /*registeredName*/)
    {
        ReadFieldList(Self(), object);
    }

    /// A basic value: its bytes.
    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any stored byte other than 0 is true; a bool never holds another value.
            uint8_t byte;
            m_Cache.Read(byte);
            data = byte != 0;
        }
        else
        {
            m_Cache.Read(data);
            if constexpr (kSwapBytes)
                SwapEndianBytes(data);
        }
    }
    /// A field. A structure stored as exactly its bytes in memory (kTransferPlainWordSize) is
    /// copied in one move when it lies in the pinned block; otherwise, and for every other type,
    /// its fields are read one by one, so a read that leaves the block behaves as field reads do.
    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        if constexpr (kTransferPlainWordSize<T> != 0)
        {
            if (m_Cache.TryReadInBlock(data))
            {
                if constexpr (kSwapBytes && kTransferPlainWordSize<T> > 1)
                    SwapPlainWords(data);
                return;
            }
        }
        SerializeTraits<T>::Transfer(data, Self());
    }
    /// A container or string: SInt32 count, the elements, padding to 4.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        int32_t count = 0;
        TransferBasicData(count);
        if constexpr (std::is_same_v<Container, core::string>)
        {
            // A string whose characters lie in the pinned block is copied from there inline, with
            // no further checks (a short one stays in the string's inline buffer).
            if (const uint8_t* characters = m_Cache.TryTakeInBlock(count))
            {
                data.resize(static_cast<size_t>(count));
                BlockCacheReader::CopyInBlock(reinterpret_cast<uint8_t*>(data.data()), characters, data.size());
                m_Cache.Align4();
                return;
            }
        }
        ReadCountedElements(data, count);
    }
    /// A map: SInt32 count, the (key, value) pairs, padding to 4.
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t /*metaFlags*/ = 0)
    {
        using Element = std::pair<typename Map::key_type, typename Map::mapped_type>;
        int32_t count = 0;
        TransferBasicData(count);
        data.clear();
        if (!m_Cache.CheckStoredCount(count, kTransferMinimumBytes<Element>))
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            Element element;
            SerializeTraits<Element>::Transfer(element, Self());
            data.emplace_hint(data.end(), std::move(element));
        }
        m_Cache.Align4();
    }
    /// A reference: under kTransferFileReferences the file reference, converted to an instance ID;
    /// otherwise the instance ID and 8 bytes that are skipped.
    void TransferObjectReference(int32_t& instanceID);
    /// Skips to the next multiple of 4.
    void Align() { m_Cache.Align4(); }
    /// The first step of a raw block: its SInt32 byte count (0 when the count is corrupt).
    void TransferTypelessData(uint32_t& byteCount, const char* name, uint32_t metaFlags = 0);
    /// The second step: the bytes into `data` (skipped when it is null), then the padding.
    void TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t metaFlags = 0);
    /// A streamed-data record.
    void TransferStreamingInfo(const char* name, StreamingInfo& info, uint32_t metaFlags = 0);
    /// Raw bytes at the current position.
    void ReadDirect(void* destination, size_t size) { m_Cache.ReadBytes(destination, size); }

private:
    // An object's fields, read in a function of their own that is told the transfer and the object
    // never overlap. The project compiles without type-based alias analysis, so otherwise each
    // field's store into the object could change the reader's position as far as the compiler
    // knows, and every field would wait for the position to come back from memory; here it stays
    // in a register from field to field (until an out-of-line call).
    template<class T>
    [[gnu::noinline]] static void ReadFieldList(Derived& __restrict self, T& __restrict object)
    {
        SerializeTraits<T>::Transfer(object, self);
    }

    // The elements after a container's stored count: the count is checked before anything is
    // resized; the elements are read, then the padding.
    template<class Container>
    void ReadCountedElements(Container& data, int32_t count)
    {
        using Element = typename Container::value_type;
        if (!m_Cache.CheckStoredCount(count, kTransferMinimumBytes<Element>))
        {
            SerializeTraits<Container>::ResizeSTLStyleArray(data, 0);
            return;
        }
        SerializeTraits<Container>::ResizeSTLStyleArray(data, static_cast<size_t>(count));
        if constexpr (kIsBasicTransferType<Element> && !std::is_same_v<Element, bool>)
        {
            // The size the container reached, never the stored count, bounds the copy.
            const size_t size = data.size();
            Element* elements = data.data();
            m_Cache.ReadBytes(elements, size * sizeof(Element));
            if constexpr (kSwapBytes && sizeof(Element) > 1)
            {
                for (size_t i = 0; i < size; ++i)
                    SwapEndianBytes(elements[i]);
            }
        }
        else if constexpr (kTransferPlainWordSize<Element> != 0)
        {
            // Plain structures as one run of bytes, like basic values (the count check above has
            // already placed the whole run inside the object).
            const size_t size = data.size();
            Element* elements = data.data();
            m_Cache.ReadBytes(elements, size * sizeof(Element));
            if constexpr (kSwapBytes && kTransferPlainWordSize<Element> > 1)
            {
                for (size_t i = 0; i < size; ++i)
                    SwapPlainWords(elements[i]);
            }
        }
        else
        {
            for (Element& element : data)
                SerializeTraits<Element>::Transfer(element, Self());
        }
        m_Cache.Align4();
    }

    template<size_t kSize>
    using PlainWord = std::conditional_t<kSize == 2, uint16_t, std::conditional_t<kSize == 4, uint32_t, uint64_t>>;
    // Reverses each word of a plain structure in place.
    template<class T>
    static void SwapPlainWords(T& data)
    {
        using Word = PlainWord<kTransferPlainWordSize<T>>;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&data);
        for (size_t offset = 0; offset < sizeof(T); offset += sizeof(Word))
        {
            Word word;
            std::memcpy(&word, bytes + offset, sizeof(Word));
            SwapEndianBytes(word);
            std::memcpy(bytes + offset, &word, sizeof(Word));
        }
    }

    BlockCacheReader m_Cache;
};

/// The binary read in the machine's byte order.
class BinaryStreamReadTransfer final : public BasicBinaryStreamReadTransfer<BinaryStreamReadTransfer, false>
{
public:
    static constexpr TransferKind kKind = TransferKind::BinaryRead;
};

/// The binary read of data stored in the other byte order.
class SwappedBinaryStreamReadTransfer final : public BasicBinaryStreamReadTransfer<SwappedBinaryStreamReadTransfer, true>
{
public:
    static constexpr TransferKind kKind = TransferKind::SwappedBinaryRead;
};

extern template class BasicBinaryStreamReadTransfer<BinaryStreamReadTransfer, false>;
extern template class BasicBinaryStreamReadTransfer<SwappedBinaryStreamReadTransfer, true>;
