// The binary read transfers (native and byte-swapped) over a memory cache reader: reading arbitrary
// bytes as an object with every field shape stays inside the object's range (the range ends where
// the fuzz bytes end, so the address sanitizer sees any read past it), sizes no container beyond
// what the bytes could hold, refuses a bad count by setting the sticky flag and reading nothing,
// and an object read without error writes and reads back to the same object.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Core/Files/StreamedResource.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StreamedResourceTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/TypelessDataTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/Tests/TestReference.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
struct FuzzRecord
{
    uint16_t m_Kind = 0;
    core::string m_Label;
    dynamic_array<TestReference> m_Links;

    static const char* GetTypeString() { return "FuzzRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Kind, "m_Kind");
        transfer.Align();
        transfer.Transfer(m_Label, "m_Label");
        transfer.Transfer(m_Links, "m_Links");
    }
};

// Every field shape the binary kinds know.
struct FuzzObject
{
    bool m_Enabled = false;
    int8_t m_Small = 0;
    uint16_t m_Short = 0;
    int32_t m_Count = 0;
    int64_t m_Key = 0;
    float m_Weight = 0;
    double m_Precise = 0;
    core::string m_Name;
    dynamic_array<int32_t> m_Numbers;
    dynamic_array<uint8_t> m_Bytes;
    dynamic_array<bool> m_Switches;
    dynamic_array<Vector3f> m_Points;
    std::vector<core::string> m_Tags;
    dynamic_array<dynamic_array<uint16_t>> m_Rows;
    std::vector<FuzzRecord> m_Records;
    std::map<core::string, int32_t> m_Table;
    std::map<int32_t, dynamic_array<float>> m_Curves;
    Vector3f m_Position;
    Hash128 m_Hash;
    StreamedResource m_Resource;
    dynamic_array<uint8_t> m_Blob;
    StreamingInfo m_StreamData;
    TestReference m_Owner;

    static const char* GetTypeString() { return "FuzzObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_Small, "m_Small");
        transfer.Align();
        transfer.Transfer(m_Short, "m_Short");
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Key, "m_Key");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Precise, "m_Precise");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Numbers, "m_Numbers");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Transfer(m_Switches, "m_Switches");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_Rows, "m_Rows");
        transfer.Transfer(m_Records, "m_Records");
        transfer.Transfer(m_Table, "m_Table");
        transfer.Transfer(m_Curves, "m_Curves");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Resource, "m_Resource");
        TransferTypelessByteArray(transfer, m_Blob, "m_Blob");
        transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
        transfer.Transfer(m_Owner, "m_Owner");
    }
};

// A container the read sized may hold no more elements than the object's bytes could store, at
// the least stored size its element type declares (a structure that declares none counts 1 byte).
template<class Container>
void CheckSized(const Container& container, size_t minimumBytes, size_t rangeSize)
{
    QUELT_FUZZ_CHECK(container.size() * minimumBytes <= rangeSize, "a container was sized beyond the bytes read");
}

void CheckSizes(const FuzzObject& object, size_t rangeSize)
{
    CheckSized(object.m_Name, 1, rangeSize);
    CheckSized(object.m_Numbers, 4, rangeSize);
    CheckSized(object.m_Bytes, 1, rangeSize);
    CheckSized(object.m_Switches, 1, rangeSize);
    CheckSized(object.m_Points, 12, rangeSize);
    CheckSized(object.m_Tags, 4, rangeSize);
    for (const core::string& tag : object.m_Tags)
        CheckSized(tag, 1, rangeSize);
    CheckSized(object.m_Rows, 4, rangeSize);
    for (const dynamic_array<uint16_t>& row : object.m_Rows)
        CheckSized(row, 2, rangeSize);
    CheckSized(object.m_Records, 1, rangeSize);
    for (const FuzzRecord& record : object.m_Records)
    {
        CheckSized(record.m_Label, 1, rangeSize);
        CheckSized(record.m_Links, 1, rangeSize);
    }
    CheckSized(object.m_Table, 8, rangeSize);
    CheckSized(object.m_Curves, 8, rangeSize);
    for (const auto& entry : object.m_Curves)
        CheckSized(entry.second, 4, rangeSize);
    CheckSized(object.m_Resource.m_Source, 1, rangeSize);
    CheckSized(object.m_Blob, 1, rangeSize);
    CheckSized(object.m_StreamData.path, 1, rangeSize);
}

// A lone stored count at the range start: a count the bytes after it cannot hold is refused, the
// flag is set and the array is left empty; any other count gives exactly its elements.
template<class ReadTransfer>
void CheckLoneArray(MemoryCacheReader& source, uint64_t start, uint64_t size, const uint8_t* bytes)
{
    if (size < 4)
        return;
    int32_t count;
    std::memcpy(&count, bytes, 4);
    if constexpr (ReadTransfer::kSwapsBytes)
        count = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(count)));
    dynamic_array<uint32_t> numbers;
    numbers.push_back(7);
    ReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(0, kMemDefault);
    reader.Init(source, start, size);
    transfer.Transfer(numbers, "numbers");
    const bool fits = count >= 0 && static_cast<uint64_t>(count) * 4 <= size - 4;
    if (!fits)
    {
        QUELT_FUZZ_CHECK(reader.IsOutOfRange(), "a count the bytes cannot hold was not flagged");
        QUELT_FUZZ_CHECK(numbers.empty(), "a refused count left elements in the array");
        QUELT_FUZZ_CHECK(reader.End() == start + 4, "a refused count read past the count");
        return;
    }
    QUELT_FUZZ_CHECK(!reader.IsOutOfRange(), "a count that fits was refused");
    QUELT_FUZZ_CHECK(numbers.size() == static_cast<size_t>(count), "the array does not hold the stored count");
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t stored;
        std::memcpy(&stored, bytes + 4 + 4 * static_cast<size_t>(i), 4);
        if constexpr (ReadTransfer::kSwapsBytes)
            stored = __builtin_bswap32(stored);
        QUELT_FUZZ_CHECK(numbers[static_cast<size_t>(i)] == stored, "an element differs from its stored bytes");
    }
    reader.End();
}

template<class ReadTransfer, class WriteTransfer>
void CheckRead(dynamic_array<uint8_t>& bytes, uint64_t start)
{
    MemoryCacheReader source(bytes);
    const uint64_t size = bytes.size() - start;
    CheckLoneArray<ReadTransfer>(source, start, size, bytes.data() + start);

    FuzzObject object;
    bool outOfRange;
    uint64_t end;
    {
        ReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, start, size);
        transfer.TransferRoot(object, "FuzzObject");
        outOfRange = reader.IsOutOfRange();
        end = reader.End();
        QUELT_FUZZ_CHECK(reader.IsOutOfRange() == outOfRange, "End raised the flag a second time");
    }
    QUELT_FUZZ_CHECK(source.GetLockCount() == 0, "a block stayed pinned after End");
    CheckSizes(object, static_cast<size_t>(size));
    if (outOfRange)
        return;
    QUELT_FUZZ_CHECK(end >= start && end <= start + size, "a read without error ended outside its range");

    // The object read writes and reads back to itself: the second write stores the same bytes.
    const std::vector<uint8_t> written = WriteStoredBytes<WriteTransfer>(object);
    FuzzObject again;
    const StoredReadResult back = ReadStoredBytes<ReadTransfer>(written, again);
    QUELT_FUZZ_CHECK(!back.outOfRange, "a written object did not read back");
    QUELT_FUZZ_CHECK(back.endPosition == written.size(), "a written object read back to another length");
    QUELT_FUZZ_CHECK(WriteStoredBytes<WriteTransfer>(again) == written, "an object read back differs from the one written");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte: bit 0 picks the byte order, bits 1-3 a prefix of the source before the
    // object's range (reads before the range start are corruption too).
    const uint8_t mode = data[0];
    const size_t prefix = (mode >> 1) & 7;
    if (size - 1 < prefix)
        return 0;
    // The source is the fuzz bytes themselves, borrowed: its end is the allocation's end.
    dynamic_array<uint8_t> bytes;
    bytes.assign_external(const_cast<uint8_t*>(data + 1), size - 1);
    if ((mode & 1) == 0)
        CheckRead<BinaryStreamReadTransfer, BinaryStreamWriteTransfer>(bytes, prefix);
    else
        CheckRead<SwappedBinaryStreamReadTransfer, SwappedBinaryStreamWriteTransfer>(bytes, prefix);
    return 0;
}
