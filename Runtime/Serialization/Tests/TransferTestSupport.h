#pragma once
// Test helpers of the transfer tests: running a field list through a binary kind over memory, and
// spelling expected stored bytes in either byte order.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/SwapEndianBytes.h"

/// The bytes `object` is written as by the write kind `WriteKind`.
template<class WriteKind, class T>
std::vector<uint8_t> WriteStoredBytes(T& object, uint32_t options = 0)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter target(bytes);
    WriteKind transfer;
    transfer.Init(options, -2, 0).Init(target);
    transfer.TransferRoot(object, "TestObject");
    transfer.GetCache().Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

/// The bytes `write(writer)` puts into a block writer over memory.
template<class Write>
std::vector<uint8_t> WrittenBlockBytes(Write&& write)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter target(bytes);
    BlockCacheWriter writer;
    writer.Init(target);
    write(writer);
    writer.Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

/// The outcome of reading an object back.
struct StoredReadResult
{
    uint64_t endPosition = 0;
    bool outOfRange = false;
};

/// Reads `object` from all of `stored` with the read kind `ReadKind`.
template<class ReadKind, class T>
StoredReadResult ReadStoredBytes(const std::vector<uint8_t>& stored, T& object, uint32_t options = 0)
{
    dynamic_array<uint8_t> bytes;
    bytes.resize_uninitialized(stored.size());
    if (!stored.empty())
        std::memcpy(bytes.data(), stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    ReadKind transfer;
    BlockCacheReader& reader = transfer.Init(options, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, "TestObject");
    StoredReadResult result;
    result.outOfRange = reader.IsOutOfRange();
    result.endPosition = reader.End();
    return result;
}

/// Spells stored bytes field by field, in the machine's order or reversed.
class StoredBytes
{
public:
    explicit StoredBytes(bool swapped) : m_Swapped(swapped) {}

    template<class T>
    StoredBytes& Value(T value)
    {
        if (m_Swapped)
            SwapEndianBytes(value);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
        return *this;
    }
    StoredBytes& U8(uint8_t value) { return Value(value); }
    StoredBytes& I32(int32_t value) { return Value(value); }
    /// Characters or raw bytes: never reversed.
    StoredBytes& Raw(const char* text, size_t length)
    {
        m_Bytes.insert(m_Bytes.end(), text, text + length);
        return *this;
    }
    StoredBytes& Raw(std::initializer_list<uint8_t> bytes)
    {
        m_Bytes.insert(m_Bytes.end(), bytes);
        return *this;
    }
    /// A string: its length, its characters, the padding.
    StoredBytes& Text(const char* text)
    {
        const size_t length = std::strlen(text);
        I32(static_cast<int32_t>(length));
        Raw(text, length);
        return Pad();
    }
    /// Zero bytes to the next multiple of 4.
    StoredBytes& Pad()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    bool m_Swapped;
    std::vector<uint8_t> m_Bytes;
};
