#pragma once
// The binary write kinds: they store an object's compact binary form (no names, no types) through
// an embedded BlockCacheWriter, one inline copy per field. The swapping twin reverses every count,
// length and basic value wider than one byte; raw bytes are copied unchanged. No component of the
// player starts a swapped write; it exists to make data of the other byte order (tests, tools).
//
//     BinaryStreamWriteTransfer transfer;
//     transfer.Init(options, -2, 0).Init(target);
//     transfer.TransferRoot(object, "MyClass");
//     transfer.GetCache().Finish();
//
// Padding bytes are 0. One thread.
#include <cstddef>
#include <cstdint>
#include <type_traits>  // the basic-element path

#include "Runtime/Serialization/Binary/UnnamedFieldTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/SwapEndianBytes.h"
#include "Runtime/Serialization/TransferKind.h"

struct StreamingInfo;

/// The shared body of BinaryStreamWriteTransfer and SwappedBinaryStreamWriteTransfer.
template<class Derived, bool kSwapBytes>
class BasicBinaryStreamWriteTransfer : public UnnamedFieldTransfer<Derived>
{
    // Names of the dependent base that the bodies below use.
    using UnnamedFieldTransfer<Derived>::Self;
    using TransferBase::m_MemoryLabel;
    using TransferBase::m_Options;
    using TransferBase::m_UserData;

public:
    using TransferBase::HasOption;

    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kSwapsBytes = kSwapBytes;

    /// Sets the options and the two values every caller passes (-2 and 0; nothing here reads
    /// them); answers the writer to bind.
    BlockCacheWriter& Init(uint32_t options, int64_t reservedValue, int32_t reservedFlags)
    {
        m_Options = options;
        m_UserData = nullptr;
        m_ReservedValue = reservedValue;
        m_ReservedFlags = reservedFlags;
        return m_Cache;
    }
    /// As Init, continuing an already bound writer (copied in).
    void InitFromWriter(const BlockCacheWriter& writer, uint32_t options, int64_t reservedValue, int32_t reservedFlags)
    {
        Init(options, reservedValue, reservedFlags);
        m_Cache = writer;
    }
    /// The embedded writer.
    BlockCacheWriter& GetCache() { return m_Cache; }

    /// A basic value: its bytes.
    template<class T>
    void TransferBasicData(const T& data)
    {
        if constexpr (kSwapBytes && sizeof(T) > 1)
        {
            T swapped = data;
            SwapEndianBytes(swapped);
            m_Cache.Write(swapped);
        }
        else
        {
            m_Cache.Write(data);
        }
    }
    /// A container or string: SInt32 count, the elements, padding to 4.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        using Element = typename Container::value_type;
        const int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        if constexpr (kIsBasicTransferType<Element> && (!kSwapBytes || sizeof(Element) == 1))
        {
            // Through a const view: a string that borrows its text must not be made to copy it.
            const Container& elements = data;
            m_Cache.WriteBytes(elements.data(), static_cast<size_t>(count) * sizeof(Element));
        }
        else
        {
            for (Element& element : data)
                SerializeTraits<Element>::Transfer(element, Self());
        }
        m_Cache.Align4();
    }
    /// A map: SInt32 count, the (key, value) pairs, padding to 4.
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t /*metaFlags*/ = 0)
    {
        const int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        for (auto& element : data)
        {
            // The stored key is const in the map; writing only reads it.
            auto& key = const_cast<typename Map::key_type&>(element.first);
            SerializeTraits<typename Map::key_type>::Transfer(key, Self());
            SerializeTraits<typename Map::mapped_type>::Transfer(element.second, Self());
        }
        m_Cache.Align4();
    }
    /// A reference: under kTransferFileReferences its file reference; otherwise the instance ID
    /// and 8 zero bytes.
    void TransferObjectReference(int32_t& instanceID);
    /// Pads with zero bytes to the next multiple of 4.
    void Align() { m_Cache.Align4(); }
    /// The first step of a raw block: its SInt32 byte count.
    void TransferTypelessData(uint32_t& byteCount, const char* name, uint32_t metaFlags = 0);
    /// The second step: the bytes, then the padding (also for 0 bytes).
    void TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t metaFlags = 0);
    /// A streamed-data record.
    void TransferStreamingInfo(const char* name, StreamingInfo& info, uint32_t metaFlags = 0);

private:
    BlockCacheWriter m_Cache;
    int64_t m_ReservedValue = -2;
    int32_t m_ReservedFlags = 0;
};

/// The binary write in the machine's byte order.
class BinaryStreamWriteTransfer final : public BasicBinaryStreamWriteTransfer<BinaryStreamWriteTransfer, false>
{
public:
    static constexpr TransferKind kKind = TransferKind::BinaryWrite;
};

/// The binary write in the other byte order.
class SwappedBinaryStreamWriteTransfer final : public BasicBinaryStreamWriteTransfer<SwappedBinaryStreamWriteTransfer, true>
{
public:
    static constexpr TransferKind kKind = TransferKind::None;
};

extern template class BasicBinaryStreamWriteTransfer<BinaryStreamWriteTransfer, false>;
extern template class BasicBinaryStreamWriteTransfer<SwappedBinaryStreamWriteTransfer, true>;
