// The type-checked read: an object's bytes read under a stored tree that the fuzzer writes too.
// Any tree the blob reader accepts, over any bytes, reads to the end with balanced stacks and
// containers no larger than the object's bytes could hold; and an object written under its own
// tree reads back to the same values, in either byte order, also into a reordered layout. The
// seeds include a record whose points are stored under another element type, and one with a
// skipped array of items that each hold an empty array of a wide structure.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/TypelessDataTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"

namespace
{
// Runs in one of two modes, picked by a byte of the fuzz input. One reads leftover input bytes
// through a stored tree and checks balance and container sizes; the other fills a record, writes
// it, reads it back and compares. In both, a single Transfer template per record type drives tree
// building, writing and reading, so the field names and their order are stated once. Both modes
// end in the same read helper, called first for the full record and then for a smaller layout that
// asks for fields out of stored order. Type converters must be registered before either mode
// starts.
struct FuzzInner
{
    int16_t m_Small = 0;
    double m_Wide = 0;

    static const char* GetTypeString() { return "FuzzInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Small, "m_Small");
        transfer.Transfer(m_Wide, "m_Wide");
    }
    bool operator==(const FuzzInner& other) const
    {
        // Compares the bits of the double, not its value: 0.0 and -0.0 count as different, and a
        // NaN equals itself when its bits match. Also serves the vector comparison of m_Inners
        // after a round trip.
        return m_Small == other.m_Small && std::memcmp(&m_Wide, &other.m_Wide, sizeof(double)) == 0;
    }
};

struct FuzzRecord
{
    int32_t m_Count = 0;
    bool m_Flag = false;
    std::vector<core::string> m_Names;
    dynamic_array<uint32_t> m_Values;
    FuzzInner m_Inner;
    std::map<int32_t, core::string> m_Table;
    dynamic_array<uint8_t> m_Blob;
    std::vector<FuzzInner> m_Inners;
    // Points are read field by field whatever their stored element type.
    dynamic_array<Vector3f> m_Points;
    uint64_t m_Last = 0;

    static const char* GetTypeString() { return "FuzzRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls fixes the field order of the built tree and of the written
        // bytes. The names must match those in FuzzRecordReordered, which asks for some of the
        // same fields.
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Flag, "m_Flag");
        // The call belongs to the shared layout, so building, writing and reading all meet it
        // right after the one-byte flag, before the names.
        transfer.Align();
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Inner, "m_Inner");
        transfer.Transfer(m_Table, "m_Table");
        // Goes through the typeless helper, so the bytes are stored as one raw block and not as an
        // ordinary array field like m_Values.
        TransferTypelessByteArray(transfer, m_Blob, "m_Blob");
        transfer.Transfer(m_Inners, "m_Inners");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Last, "m_Last");
    }
};

// The same class with its fields asked for in another order.
struct FuzzRecordReordered
{
    uint64_t m_Last = 0;
    FuzzInner m_Inner;
    std::vector<core::string> m_Names;
    int32_t m_Count = 0;

    // Returns the other record's type name on purpose, so the root asked for matches the root of a
    // tree built from FuzzRecord.
    static const char* GetTypeString() { return "FuzzRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Asks first for the field FuzzRecord stores last, and for m_Count, stored first, at the
        // end. Reading in sequence would give wrong values; each field has to be found through the
        // tree.
        transfer.Transfer(m_Last, "m_Last");
        transfer.Transfer(m_Inner, "m_Inner");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// Lives across calls of the entry point, since the fuzzer runs many inputs in one process.
bool g_ConvertersRegistered = false;

// T needs a static GetTypeString and a Transfer template. Each call builds its own source and
// transfer, so the same bytes and tree can be read repeatedly from the start.
template<class T>
void ReadFuzzedObject(const TypeTree& tree, dynamic_array<uint8_t>& bytes, T& object, uint32_t options)
{
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    // Init hands back the block reader the transfer will use; that reader must be given its source
    // before TransferRoot pulls any data.
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), options, kMemTempAlloc);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, T::GetTypeString());
    QUELT_FUZZ_CHECK(transfer.GetCurrentStoredNode().IsNull(), "a read ends with a field still open");
    reader.End();
}

// Arbitrary bytes under an arbitrary accepted tree (or the class's own when the blob is refused).
void ReadUnderStoredTree(FuzzedDataProvider& input, uint32_t options)
{
    // The length is drawn first and then that many bytes, or fewer if the input runs short.
    // Whatever remains later becomes the object's data.
    const std::vector<uint8_t> blob = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 4096));
    TypeTree tree(kMemTempAlloc);
    const uint8_t* position = blob.data();
    // The byte-order option covers the tree blob as well as the object. A refused blob leaves the
    // tree fresh, so the fallback below can build into the same tree.
    if (!ReadTypeTreeBlob(tree, position, blob.data() + blob.size(), (options & kTransferSwapByteOrder) != 0))
    {
        FuzzRecord shape;
        TypeTreeBuildTransfer build;
        build.Init(&tree, 0, &shape, sizeof(shape));
        build.TransferRoot(shape, FuzzRecord::GetTypeString());
    }
    const std::vector<uint8_t> rest = input.ConsumeRemainingBytes<uint8_t>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(rest.size());
    // An empty vector may have a null data pointer, which must not be passed to memcpy.
    if (!rest.empty())
        std::memcpy(bytes.data(), rest.data(), rest.size());

    FuzzRecord record;
    ReadFuzzedObject(tree, bytes, record, options);
    // Every element takes at least one stored byte, so no container outgrows the object.
    QUELT_FUZZ_CHECK(record.m_Names.size() <= bytes.size() && record.m_Values.size() <= bytes.size() &&
                         record.m_Blob.size() <= bytes.size() && record.m_Table.size() <= bytes.size() &&
                         record.m_Inners.size() <= bytes.size() && record.m_Points.size() <= bytes.size(),
        "a container outgrew the bytes it was read from");
    // Nothing is compared here, as arbitrary bytes have no expected values; the checks inside the
    // helper are the test.
    FuzzRecordReordered reordered;
    ReadFuzzedObject(tree, bytes, reordered, options);
}

// A record made from the input, written under its own tree, must read back unchanged.
void ReadBackWrittenRecord(FuzzedDataProvider& input, bool swapped)
{
    FuzzRecord record;
    record.m_Count = input.ConsumeIntegral<int32_t>();
    record.m_Flag = input.ConsumeBool();
    // The count is drawn once, in the initializer. Going through c_str() cuts each text at its
    // first zero byte, so "ab\0cd" is stored as "ab" before anything is written.
    for (size_t i = input.ConsumeIntegralInRange<size_t>(0, 8); i > 0; --i)
        record.m_Names.push_back(core::string(input.ConsumeRandomLengthString(40).c_str()));
    for (size_t i = input.ConsumeIntegralInRange<size_t>(0, 16); i > 0; --i)
        record.m_Values.push_back(input.ConsumeIntegral<uint32_t>());
    record.m_Inner.m_Small = input.ConsumeIntegral<int16_t>();
    record.m_Inner.m_Wide = input.ConsumeFloatingPoint<double>();
    // A repeated key overwrites the earlier entry, so four rounds may leave fewer than four
    // entries.
    for (size_t i = input.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i)
        record.m_Table[input.ConsumeIntegral<int32_t>()] = input.ConsumeRandomLengthString(20).c_str();
    for (size_t i = input.ConsumeIntegralInRange<size_t>(0, 64); i > 0; --i)
        record.m_Blob.push_back(input.ConsumeIntegral<uint8_t>());
    for (size_t i = input.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i)
        record.m_Inners.push_back(FuzzInner{input.ConsumeIntegral<int16_t>(), input.ConsumeFloatingPoint<double>()});
    for (size_t i = input.ConsumeIntegralInRange<size_t>(0, 4); i > 0; --i)
        record.m_Points.push_back(Vector3f(input.ConsumeFloatingPoint<float>(), input.ConsumeFloatingPoint<float>(),
            input.ConsumeFloatingPoint<float>()));
    record.m_Last = input.ConsumeIntegral<uint64_t>();

    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &record, sizeof(record));
    build.TransferRoot(record, FuzzRecord::GetTypeString());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter target(bytes);
    // Byte order is chosen by the writer's type, hence two branches with the same steps. Finish
    // comes before bytes is read below.
    if (swapped)
    {
        SwappedBinaryStreamWriteTransfer write;
        write.Init(0, -2, 0).Init(target);
        write.TransferRoot(record, FuzzRecord::GetTypeString());
        write.GetCache().Finish();
    }
    else
    {
        BinaryStreamWriteTransfer write;
        write.Init(0, -2, 0).Init(target);
        write.TransferRoot(record, FuzzRecord::GetTypeString());
        write.GetCache().Finish();
    }

    // Must agree with the writer used above: an m_Count of 1 read in the wrong order would come
    // back as 16777216.
    const uint32_t options = swapped ? uint32_t(kTransferSwapByteOrder) : 0u;
    FuzzRecord back;
    ReadFuzzedObject(tree, bytes, back, options);
    QUELT_FUZZ_CHECK(back.m_Count == record.m_Count && back.m_Flag == record.m_Flag && back.m_Last == record.m_Last,
        "a written record reads back other values");
    QUELT_FUZZ_CHECK(back.m_Names == record.m_Names && back.m_Table == record.m_Table &&
                         back.m_Inner == record.m_Inner && back.m_Inners == record.m_Inners,
        "a written record reads back other texts or structures");
    // Sizes are compared first so memcmp stays within both arrays, and the empty case skips it.
    // Three values compare 3 * 4 = 12 bytes.
    QUELT_FUZZ_CHECK(back.m_Values.size() == record.m_Values.size() &&
                         (record.m_Values.empty() ||
                             std::memcmp(back.m_Values.data(), record.m_Values.data(), record.m_Values.size() * 4) == 0),
        "a written record reads back other numbers");
    // Each point is three 4-byte floats, so two points compare 24 bytes, bit for bit.
    QUELT_FUZZ_CHECK(back.m_Points.size() == record.m_Points.size() &&
                         (record.m_Points.empty() ||
                             std::memcmp(back.m_Points.data(), record.m_Points.data(), record.m_Points.size() * 12) == 0),
        "a written record reads back other points");
    QUELT_FUZZ_CHECK(back.m_Blob.size() == record.m_Blob.size() &&
                         (record.m_Blob.empty() || std::memcmp(back.m_Blob.data(), record.m_Blob.data(), record.m_Blob.size()) == 0),
        "a written record reads back another raw block");

    FuzzRecordReordered reordered;
    ReadFuzzedObject(tree, bytes, reordered, options);
    // Only the four fields this layout has are compared; the others stored between them had to be
    // stepped over correctly for these to match.
    QUELT_FUZZ_CHECK(reordered.m_Last == record.m_Last && reordered.m_Count == record.m_Count &&
                         reordered.m_Names == record.m_Names && reordered.m_Inner == record.m_Inner,
        "a written record reads back other values out of order");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Registration has to precede the first read and runs once per process.
    if (!g_ConvertersRegistered)
    {
        RegisterBuiltinTypeConverters();
        g_ConvertersRegistered = true;
    }
    FuzzedDataProvider input(data, size);
    // Bit 0 selects swapped byte order and bit 1 the round trip; higher bits are ignored. A mode
    // of 3 is a swapped round trip. Empty input yields 0, an arbitrary-tree read in native order.
    const uint8_t mode = input.ConsumeIntegral<uint8_t>();
    const uint32_t options = (mode & 1) != 0 ? uint32_t(kTransferSwapByteOrder) : 0u;
    if ((mode & 2) != 0)
        ReadBackWrittenRecord(input, (mode & 1) != 0);
    else
        ReadUnderStoredTree(input, options);
    return 0;
}
