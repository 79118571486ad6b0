// The byte-level transfers of builtin values: stored leaves, widths, aligns and byte order per
// type, the bounds on stored counts, and the type-checked read by member names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinValueLayouts.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinValueStreams.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"

namespace
{
// A reader bound over bytes it owns.
class ByteReader
{
public:
    // m_Source is built over m_Bytes while that array is still empty, so the reader is bound only
    // in the body, once the bytes are copied in and their final size is known.
    explicit ByteReader(const std::vector<uint8_t>& stored) : m_Bytes(kMemTempAlloc), m_Source(m_Bytes)
    {
        m_Bytes.resize_uninitialized(stored.size());
        // An empty vector may give a null data pointer, which memcpy must not receive even for a
        // size of zero.
        if (!stored.empty())
            std::memcpy(m_Bytes.data(), stored.data(), stored.size());
        m_Reader.Init(m_Source, 0, m_Bytes.size());
    }
    // Ends what Init began in the constructor. A destructor's body runs before the members are
    // destroyed, so the source and its bytes are still there when the reader lets go of them.
    ~ByteReader() { m_Reader.End(); }
    BlockCacheReader& Get() { return m_Reader; }
    uint64_t Position() const { return m_Reader.GetPosition(); }

private:
    // The order of these three members matters: m_Source is constructed from m_Bytes, and
    // destruction runs in reverse, so the bytes outlive both the source and the reader over them.
    dynamic_array<uint8_t> m_Bytes;
    MemoryCacheReader m_Source;
    BlockCacheReader m_Reader;
};

// Bytes climb from 0x11 in steps of 7 (0x11, 0x18, 0x1F, ...). Since 7 and 256 share no factor, no
// byte repeats within 256, so a dropped, shifted or swapped byte changes the comparison. Three
// 64-byte matrices, 192 bytes, still fit in that range.
std::vector<uint8_t> DistinctValue(size_t width)
{
    std::vector<uint8_t> value(width);
    for (size_t i = 0; i < width; ++i)
        value[i] = static_cast<uint8_t>(0x11 + i * 7);
    return value;
}
} // namespace

TEST(BuiltinValueStreams, EveryLayoutWritesItsWidthAndItsPadAndReadsBackTheSameBytes)
{
    // Rows are numbered from 1, so the row count itself is a valid row. A row may have no layout;
    // such rows are skipped rather than counted as failures.
    for (int row = 1; row <= kBuiltinTypeRowCount; ++row)
    {
        const BuiltinValueLayout* layout = GetBuiltinValueLayout(row);
        if (layout == nullptr)
            continue;
        SCOPED_TRACE(layout->managedName);
        EXPECT_EQ(layout->row, row);
        const std::vector<uint8_t> value = DistinctValue(layout->width);
        const std::vector<uint8_t> stored = WrittenBlockBytes([&](BlockCacheWriter& w) { WriteBuiltinField(w, *layout, value.data()); });
        // Either align flag rounds the stored size up to a multiple of 4: a width of 1 or 2 gives
        // 4, and a width of 4 stays 4. A layout with neither flag must be stored at exactly its
        // width, so a stray pad fails as well as a missing one.
        const size_t padded = layout->alignAfterSingle || layout->alignInside ? (layout->width + 3u) & ~3u : layout->width;
        EXPECT_EQ(stored.size(), padded);

        std::vector<uint8_t> read(layout->width, 0);
        ByteReader reader(stored);
        ReadBuiltinField(reader.Get(), *layout, read.data(), false);
        EXPECT_EQ(read, value);
        // The value alone would match even if the read stopped before the pad. The position shows
        // that the pad was consumed too, which the next field depends on.
        EXPECT_EQ(reader.Position(), stored.size());
    }
}

TEST(BuiltinValueStreams, ArraysOfEveryLayoutRoundTripWithTheirCount)
{
    for (int row = 1; row <= kBuiltinTypeRowCount; ++row)
    {
        const BuiltinValueLayout* layout = GetBuiltinValueLayout(row);
        if (layout == nullptr)
            continue;
        SCOPED_TRACE(layout->managedName);
        // Three elements leave narrow types off a 4-byte boundary. After the 4-byte count, three
        // single bytes end at 7 and are padded to 8, and three shorts end at 10 and are padded to
        // 12.
        const std::vector<uint8_t> elements = DistinctValue(layout->width * 3u);
        const std::vector<uint8_t> stored =
            WrittenBlockBytes([&](BlockCacheWriter& w) { WriteBuiltinValueArray(w, *layout, elements.data(), 3); });
        EXPECT_EQ(stored.size() % 4, 0u);
        ByteReader reader(stored);
        dynamic_array<uint8_t> read(kMemTempAlloc);
        // Starts at a value no successful read can give, so a read that leaves the count untouched
        // is caught.
        int32_t count = -1;
        ASSERT_TRUE(ReadBuiltinValueArray(reader.Get(), *layout, read, count, false));
        EXPECT_EQ(count, 3);
        EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), elements);
        EXPECT_EQ(reader.Position(), stored.size());
    }
}

TEST(BuiltinValueStreams, TheSwappedReadReversesEachLeafAtItsOwnWidth)
{
    struct Case
    {
        int row;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> expected;
    };
    // The bytes tell the leaf widths apart. Reversed as a whole, the Vector2 would read 8 7 6 5 4
    // 3 2 1; reversed as two halves, the 64-bit integer would read 4 3 2 1 8 7 6 5. The boolean's
    // 7 also shows that the byte is kept as it is and not reduced to 1.
    const Case cases[] = {
        // 8-byte leaf as a whole.
        {kRowInt64, {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}},
        // 2-byte leaf, then its pad.
        {kRowInt16, {1, 2, 0, 0}, {2, 1}},
        // A compound leaf by leaf, never as a whole.
        {kRowVector2, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
        // The bytes of a packed colour keep their stored order.
        {kRowColor32, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // The mask's bits are one 32-bit leaf.
        {kRowLayerMask, {1, 2, 3, 4}, {4, 3, 2, 1}},
        // Single bytes are never reversed.
        {kRowBoolean, {7, 0, 0, 0}, {7}},
    };
    for (const Case& c : cases)
    {
        const BuiltinValueLayout& layout = *GetBuiltinValueLayout(c.row);
        SCOPED_TRACE(layout.managedName);
        // Sized to the layout's width and not to the stored bytes, so the expected values leave
        // out the pad: the short stores four bytes but yields two.
        std::vector<uint8_t> value(layout.width, 0);
        ByteReader reader(c.stored);
        ReadBuiltinField(reader.Get(), layout, value.data(), true);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(reader.Position(), c.stored.size());
    }
}

TEST(BuiltinValueStreams, AMatrixIsStoredRowByRowFromItsColumnMajorFloats)
{
    // Each float holds its own index in managed memory, where element (row, column) sits at column
    // * 4 + row. The stream puts it at row * 4 + column, so stream float 1 is row 0, column 1,
    // taken from managed index 4, and stream float 4 is row 1, column 0, from managed index 1.
    float managed[16];
    for (int i = 0; i < 16; ++i)
        managed[i] = static_cast<float>(i);
    const BuiltinValueLayout& matrix = *GetBuiltinValueLayout(kRowMatrix4x4);
    const std::vector<uint8_t> stored = WrittenBlockBytes([&](BlockCacheWriter& w) { WriteBuiltinField(w, matrix, managed); });
    ASSERT_EQ(stored.size(), 64u);
    float serialized[16];
    std::memcpy(serialized, stored.data(), 64);
    EXPECT_EQ(serialized[0], 0.0f);
    EXPECT_EQ(serialized[1], 4.0f);
    EXPECT_EQ(serialized[2], 8.0f);
    EXPECT_EQ(serialized[3], 12.0f);
    EXPECT_EQ(serialized[4], 1.0f);

    // Stream floats 0..15 land at managed 0, 4, 8, 12 for e00 .. e03.
    float streamOrder[16];
    for (int i = 0; i < 16; ++i)
        streamOrder[i] = static_cast<float>(i);
    // The read is checked from hand-made bytes and not from the written ones, because a round trip
    // would also succeed if neither direction transposed the matrix.
    std::vector<uint8_t> bytes(64);
    std::memcpy(bytes.data(), streamOrder, 64);
    float read[16] = {};
    ByteReader reader(bytes);
    ReadBuiltinField(reader.Get(), matrix, read, false);
    EXPECT_EQ(read[0], 0.0f);
    EXPECT_EQ(read[4], 1.0f);
    EXPECT_EQ(read[8], 2.0f);
    EXPECT_EQ(read[12], 3.0f);
    EXPECT_EQ(read[1], 4.0f);
}

TEST(BuiltinValueStreams, ShortValuesAndPropertyNamesPadTheStreamBeforeTheNextField)
{
    for (int row : {kRowBoolean, kRowByte, kRowSByte, kRowInt16, kRowUInt16,
             kRowChar})
    {
        const BuiltinValueLayout& layout = *GetBuiltinValueLayout(row);
        SCOPED_TRACE(layout.managedName);
        // The one-byte rows take the 5 and must skip three bytes; the two-byte rows take 5 and 6
        // and must skip two. The filler is not zero, so a read that missed the pad would begin the
        // next integer at offset 1 or 2 and not get 77.
        const std::vector<uint8_t> stored = StoredBytes(false).Raw({5, 6, 0xEE, 0xEE}).I32(77).Bytes();
        ByteReader reader(stored);
        uint8_t value[2] = {};
        ReadBuiltinField(reader.Get(), layout, value, false);
        int32_t next = 0;
        ReadBuiltinField(reader.Get(), *GetBuiltinValueLayout(kRowInt32), &next, false);
        EXPECT_EQ(next, 77);
    }
    // Inside an array every property name is followed by its own pad (a no-op at 4 bytes), and the
    // array by one more.
    const BuiltinValueLayout& property = *GetBuiltinValueLayout(kRowPropertyName);
    // The expected stream is the count and two ids, 12 bytes, with nothing between or after them.
    const int32_t ids[2] = {9, 10};
    EXPECT_EQ(WrittenBlockBytes([&](BlockCacheWriter& w) { WriteBuiltinValueArray(w, property, ids, 2); }),
        StoredBytes(false).I32(2).I32(9).I32(10).Bytes());
}

TEST(BuiltinValueStreams, StoredCountsBeyondTheBytesLeftAreRefusedBeforeAnythingIsSized)
{
    struct Case
    {
        const char* what;
        int32_t count;
    };
    // A Vector3 takes 12 bytes, so the 24 bytes supplied hold two and a count of 3 would need 36.
    // The huge count times 12 no longer fits in 32 bits, so it also covers a bounds check whose
    // product could wrap.
    const Case cases[] = {{"negative", -1}, {"more elements than bytes", 3}, {"huge", 0x7FFFFFFF}};
    const BuiltinValueLayout& vector3 = *GetBuiltinValueLayout(kRowVector3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Room for two Vector3 after the count.
        std::vector<uint8_t> withData = StoredBytes(false).I32(c.count).Bytes();
        withData.resize(withData.size() + 24, 0);
        ByteReader reader(withData);
        dynamic_array<uint8_t> values(kMemTempAlloc);
        // Starts non-zero because a refused read must reset the count to 0 and not merely leave it
        // alone; otherwise a caller could pair a stale count with the empty array.
        int32_t count = 5;
        EXPECT_FALSE(ReadBuiltinValueArray(reader.Get(), vector3, values, count, false));
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(reader.Get().IsOutOfRange());
    }
    // A string whose length passes the end.
    const std::vector<uint8_t> text = StoredBytes(false).I32(100).Raw("abc", 3).Bytes();
    ByteReader reader(text);
    core::string read(kMemTempAlloc);
    // The length claims 100 bytes where three follow. The result must be empty, not the "abc" that
    // could have been read.
    EXPECT_FALSE(ReadBuiltinString(reader.Get(), read, false));
    EXPECT_TRUE(read.empty());
    // A sound count still reads (the count is checked in the other byte order under the swap).
    const std::vector<uint8_t> swapped = StoredBytes(true).I32(1).Value(1.0f).Value(2.0f).Value(3.0f).Bytes();
    ByteReader swappedReader(swapped);
    dynamic_array<uint8_t> values(kMemTempAlloc);
    int32_t count = 0;
    // The count of 1 is stored in the other byte order. Taken unswapped it would be 0x01000000,
    // over 16 million elements, and would be refused against the 12 bytes that follow, so the swap
    // has to come before the bounds check.
    ASSERT_TRUE(ReadBuiltinValueArray(swappedReader.Get(), vector3, values, count, true));
    float xyz[3];
    std::memcpy(xyz, values.data(), 12);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(xyz[2], 3.0f);
}

TEST(BuiltinValueStreams, StringsAreWrittenUpToTheirFirstZeroByte)
{
    // The length passed is 5, covering the zero byte and "cd", yet the stored length and text are
    // those of "ab" alone.
    EXPECT_EQ(WrittenBlockBytes([](BlockCacheWriter& w) { WriteBuiltinString(w, "ab\0cd", 5); }), StoredBytes(false).Text("ab").Bytes());
    const std::vector<uint8_t> stored = StoredBytes(false).Text("hello").I32(3).Bytes();
    ByteReader reader(stored);
    core::string read(kMemTempAlloc);
    ASSERT_TRUE(ReadBuiltinString(reader.Get(), read, false));
    EXPECT_STREQ(read.c_str(), "hello");
    // Four bytes of length and five of text end at 9, and the pad brings the position to 12, where
    // the following integer begins.
    EXPECT_EQ(reader.Position(), 12u);
}

namespace
{
// Runs `read` inside the stored root of `tree` over `stored`.
template<class Read>
void ReadInsideRoot(const TypeTree& tree, const std::vector<uint8_t>& stored, uint32_t options, Read&& read)
{
    // Fields are looked up by name inside the open root, so `read` runs between BeginField and
    // EndField. The source stays alive for the whole call because the bound reader works over it,
    // and the reader is ended only after the root is closed.
    StoredSource source(stored);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = source.Bind(transfer, tree, options);
    ASSERT_NE(transfer.BeginField("Base", "Script", nullptr, true), kTypeCheckedFieldAbsent);
    read(transfer);
    transfer.EndField();
    reader.End();
}
} // namespace

TEST(BuiltinValueStreams, StoredTextIsWidenedOnlyWhenAllOfItUpToItsFirstZeroIsAscii)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool widened;
        std::u16string expected;
    };
    const Case cases[] = {
        {"ascii", "hello", true, u"hello"},
        {"empty", "", true, u""},
        {"cut at a zero byte", std::string("he\0\xc3\xa9", 5), true, u"he"},
        {"beyond ascii at the second byte", "h\xc3\xa9llo", false, u""},
        {"beyond ascii at the first byte", "\xc3\xa9", false, u""},
        {"beyond ascii at the last byte", "abc\xff", false, u""},
    };
    // The units are filled beforehand both with zeros (a unit left unwritten must not read as the
    // text's end) and with ones that are no text at all.
    for (const uint16_t fill : {uint16_t(0), uint16_t(0xFFFF)})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (fill == 0 ? ", zero-filled" : ", one-filled"));
            // One unit more than the text has bytes leaves room for the terminating zero even when
            // every byte is widened.
            std::vector<uint16_t> units(c.text.size() + 1, fill);
            ASSERT_EQ(WidenStoredAsciiText(c.text.data(), c.text.size(), units.data()), c.widened);
            // A refused text makes no promise about the units, so they are compared only after a
            // success.
            if (c.widened)
            {
                // This constructor reads up to the first zero unit, so the comparison relies on
                // the terminator having been written and ignores whatever lies behind it, as in
                // the case cut after "he".
                EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(units.data())), c.expected);
            }
        }
    }
}

TEST(BuiltinValueStreams, TheTypeCheckedReadMatchesCompoundMembersByNameAndPrimitivesByType)
{
    // A Vector3 stored under another struct name with only x and y; an int stored unsigned; a
    // LayerMask of the first version; a packed colour of the other byte order.
    TypeTree tree;
    BuildTypeTree(tree, {
                            {0, "Script", "Base", -1},
                            {1, "OldVector", "m_Position", 8},
                            {2, "float", "y", 4},
                            {2, "float", "x", 4},
                            {1, "unsigned int", "m_Count", 4},
                            {1, "BitField", "m_Mask", 4, 0, 0, 1},
                            {2, "unsigned int", "m_Bits", 4},
                            {1, "ColorRGBA", "m_Tint", 4, 0, 0, 2},
                            {2, "unsigned int", "rgba", 4},
                            {1, "double", "m_Strict", 8},
                        });
    // Values follow the tree's order, not the managed one: y (2.0) comes before x (1.0). A read by
    // position would swap them, while the read by name puts 1.0 in position[0].
    const std::vector<uint8_t> stored =
        StoredBytes(false).Value(2.0f).Value(1.0f).Value(7u).Value(0x21u).Raw({1, 2, 3, 4}).Value(3.5).Bytes();
    // The starting values differ from everything stored, so each result shows whether its member
    // was written or left as it was.
    float position[3] = {10, 20, 30};
    int32_t count = 4;
    uint32_t mask = 0;
    uint8_t tint[4] = {};
    int32_t strict = 9;
    // Must come before the read: m_Count is stored unsigned and reaches the signed field only
    // through a registered converter.
    RegisterBuiltinTypeConverters();
    ReadInsideRoot(tree, stored, 0, [&](TypeCheckedReadTransfer& t) {
        EXPECT_TRUE(ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowVector3), "m_Position", position));
        ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowInt32), "m_Count", &count);
        EXPECT_TRUE(ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowLayerMask), "m_Mask", &mask));
        ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowColor32), "m_Tint", tint);
        // `strict` is used for both failing reads, this absent field and the double below, so its
        // final 9 shows that neither of them wrote to it.
        EXPECT_FALSE(ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowInt32), "m_Missing", &strict));
        ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowInt32), "m_Strict", &strict);
    });
    EXPECT_EQ(position[0], 1.0f);
    EXPECT_EQ(position[1], 2.0f);
    EXPECT_EQ(position[2], 30.0f);                      // absent member keeps its value
    EXPECT_EQ(count, 7);                                // the registered unsigned-to-int converter
    EXPECT_EQ(mask, 0xFFFF0021u);                       // version 1 sign bit spread to the high half
    EXPECT_EQ(std::vector<uint8_t>(tint, tint + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(strict, 9);                               // double to int has no converter: kept
}

TEST(BuiltinValueStreams, TheTypeCheckedReadKeepsPackedColourBytesAndTakesSecondVersionMasksAsStored)
{
    TypeTree tree;
    BuildTypeTree(tree, {
                            {0, "Script", "Base", -1},
                            {1, "BitField", "m_Mask", 4, 0, 0, 2},
                            {2, "unsigned int", "m_Bits", 4},
                            {1, "ColorRGBA", "m_Tint", 4, 0, 0, 2},
                            {2, "unsigned int", "rgba", 4},
                        });
    // Value is stored in the other byte order while Raw keeps the bytes as given, so the mask has
    // to be swapped on reading and the colour must not be.
    const std::vector<uint8_t> stored = StoredBytes(true).Value(0x21u).Raw({1, 2, 3, 4}).Bytes();
    uint32_t mask = 0;
    uint8_t tint[4] = {};
    // The option has to agree with the byte order the bytes were built in. The colour's stored
    // member is an unsigned int, which would normally be reversed under it; the Color32 layout is
    // what keeps its four bytes in place.
    ReadInsideRoot(tree, stored, kTransferSwapByteOrder, [&](TypeCheckedReadTransfer& t) {
        ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowLayerMask), "m_Mask", &mask);
        ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowColor32), "m_Tint", tint);
    });
    // The same bits in a first-version mask would become 0xFFFF0021; stored as version 2 they come
    // through unchanged.
    EXPECT_EQ(mask, 0x21u);
    EXPECT_EQ(std::vector<uint8_t>(tint, tint + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(BuiltinValueStreams, AFirstVersionMaskSpreadsItsSignBitOnlyWhenItsBitsWereStored)
{
    struct Case
    {
        const char* name;
        const char* bitsName; // the stored member's name ("m_Bits" is the one read)
        uint32_t stored;
        uint32_t held;
        uint32_t expected;
    };
    // Bit 0x20 is the only one that 0x21 has and 0x1F lacks, so the first two cases tie the spread
    // to that bit. It fills the upper 16 bits only: bits 6 to 15 remain clear in 0xFFFF0021. In
    // the third case, reading the stored member would give 0x1, and spreading the held mask would
    // give 0xFFFF0021; 0x21 rules out both.
    const Case cases[] = {
        {"sign bit set", "m_Bits", 0x21u, 0, 0xFFFF0021u},
        {"sign bit clear", "m_Bits", 0x1Fu, 0, 0x1Fu},
        // The held mask is not the stored one: it stays as it was, sign bit or not.
        {"bits absent", "m_Other", 0x1u, 0x21u, 0x21u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TypeTree tree;
        BuildTypeTree(tree, {
                                {0, "Script", "Base", -1},
                                {1, "BitField", "m_Mask", 4, 0, 0, 1},
                                {2, "unsigned int", c.bitsName, 4},
                            });
        const std::vector<uint8_t> stored = StoredBytes(false).Value(c.stored).Bytes();
        // The mask held before the read matters only when the stored member has another name; in
        // the other cases the stored bits replace it.
        uint32_t mask = c.held;
        ReadInsideRoot(tree, stored, 0, [&](TypeCheckedReadTransfer& t) {
            ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowLayerMask), "m_Mask", &mask);
        });
        EXPECT_EQ(mask, c.expected);
    }
}

TEST(BuiltinValueStreams, TheTypeCheckedPrimitiveArrayReadTakesTheStoredRunOrConvertsEachElement)
{
    struct Case
    {
        const char* name;
        int row;
        const char* storedType;
        int32_t storedWidth;
        std::vector<uint8_t> stored; // the elements after the count of 2
        std::vector<uint8_t> expected;
    };
    // Expected bytes are in the managed width and without padding. The boolean case stores two
    // elements and two pad bytes but expects only the two elements, and the last case stores 16
    // bytes of doubles but expects 8 bytes, two zeroed integers.
    const Case cases[] = {
        {"int as stored", kRowInt32, "int", 4, StoredBytes(false).I32(-3).I32(7).Bytes(), StoredBytes(false).I32(-3).I32(7).Bytes()},
        {"int from unsigned", kRowInt32, "unsigned int", 4, StoredBytes(false).Value(5u).Value(9u).Bytes(),
            StoredBytes(false).I32(5).I32(9).Bytes()},
        {"bool as bytes", kRowBoolean, "UInt8", 1, {1, 0, 0, 0}, {1, 0}},
        {"short as stored", kRowInt16, "SInt16", 2, StoredBytes(false).Value(int16_t(-2)).Value(int16_t(300)).Bytes(),
            StoredBytes(false).Value(int16_t(-2)).Value(int16_t(300)).Bytes()},
        {"double as stored", kRowDouble, "double", 8, StoredBytes(false).Value(0.5).Value(-4.0).Bytes(),
            StoredBytes(false).Value(0.5).Value(-4.0).Bytes()},
        // No converter from a double: the elements are there but read as zero.
        {"int from double", kRowInt32, "double", 8, StoredBytes(false).Value(0.5).Value(-4.0).Bytes(), std::vector<uint8_t>(8, 0)},
    };
    // The unsigned case depends on these converters. The double case must still find none after
    // registration, otherwise its elements would not be zero.
    RegisterBuiltinTypeConverters();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TypeTree tree;
        // Only the element's type and width change between cases. The integer after the array is
        // there to show where the array read leaves off.
        BuildTypeTree(tree, {
                                {0, "Script", "Base", -1},
                                {1, "vector", "m_Values", -1},
                                {2, "Array", "Array", -1, 0x4000, 1},
                                {3, "int", "size", 4},
                                {3, c.storedType, "data", c.storedWidth},
                                {1, "int", "m_After", 4},
                            });
        std::vector<uint8_t> stored = StoredBytes(false).I32(2).Bytes();
        stored.insert(stored.end(), c.stored.begin(), c.stored.end());
        const std::vector<uint8_t> after = StoredBytes(false).I32(77).Bytes();
        stored.insert(stored.end(), after.begin(), after.end());
        dynamic_array<uint8_t> values(kMemTempAlloc);
        int32_t count = -1;
        int32_t afterValue = 0;
        ReadInsideRoot(tree, stored, 0, [&](TypeCheckedReadTransfer& t) {
            // The read answers true even when the elements cannot be converted: the answer tells
            // that the array was found, not that its values were usable.
            EXPECT_TRUE(ReadCheckedBuiltinArray(t, *GetBuiltinValueLayout(c.row), "m_Values", values, count));
            ReadCheckedBuiltinField(t, *GetBuiltinValueLayout(kRowInt32), "m_After", &afterValue);
        });
        EXPECT_EQ(count, 2);
        EXPECT_EQ(std::vector<uint8_t>(values.begin(), values.end()), c.expected);
        // The next field must be found by the stored size of the elements, not the managed one.
        // With doubles read as integers it starts at 4 + 16 = 20, whereas stepping by the managed
        // width would land at 12, inside the second double.
        EXPECT_EQ(afterValue, 77);
    }
}

TEST(BuiltinValueStreams, TheTypeCheckedArrayReadSizesToTheStoredCountAndToleratesAMissingArray)
{
    TypeTree tree;
    // m_Empty is a vector with no Array node below it, so it takes no bytes: the count of m_Names
    // follows directly after the three integers of m_Values, at offset 16.
    BuildTypeTree(tree, {
                            {0, "Script", "Base", -1},
                            {1, "vector", "m_Values", -1},
                            {2, "Array", "Array", -1, 0, 1},
                            {3, "int", "size", 4},
                            {3, "int", "data", 4},
                            {1, "vector", "m_Empty", -1},
                            {1, "vector", "m_Names", -1},
                            {2, "Array", "Array", -1, 0, 1},
                            {3, "int", "size", 4},
                            {3, "string", "data", -1},
                            {4, "Array", "Array", -1, 0x4001, 1},
                            {5, "int", "size", 4},
                            {5, "char", "data", 1},
                        });
    const std::vector<uint8_t> stored = StoredBytes(false).I32(3).I32(4).I32(5).I32(6).I32(2).Text("ab").Text("cde").Bytes();
    dynamic_array<uint8_t> values(kMemTempAlloc);
    dynamic_array<uint8_t> empty(kMemTempAlloc);
    dynamic_array<core::string> names(kMemTempAlloc);
    int32_t count = -1;
    int32_t emptyCount = -1;
    // Holds what the read of the missing array returns, so false means that the array was not
    // found. It starts true so that the final check cannot pass unless that read ran.
    bool absent = true;
    ReadInsideRoot(tree, stored, 0, [&](TypeCheckedReadTransfer& t) {
        EXPECT_TRUE(ReadCheckedBuiltinArray(t, *GetBuiltinValueLayout(kRowInt32), "m_Values", values, count));
        // A vector without an Array node still counts as found: the answer is true and the count
        // goes from -1 to 0.
        EXPECT_TRUE(ReadCheckedBuiltinArray(t, *GetBuiltinValueLayout(kRowInt32), "m_Empty", empty, emptyCount));
        EXPECT_TRUE(ReadCheckedStringArray(t, "m_Names", names));
        // Passes the same array and count as the m_Empty read, so the 0 checked afterwards also
        // shows that a missing array leaves no other count behind.
        absent = ReadCheckedBuiltinArray(t, *GetBuiltinValueLayout(kRowInt32), "m_Nothing", empty, emptyCount);
    });
    ASSERT_EQ(count, 3);
    int32_t ints[3];
    std::memcpy(ints, values.data(), 12);
    EXPECT_EQ(ints[0], 4);
    EXPECT_EQ(ints[2], 6);
    EXPECT_EQ(emptyCount, 0);
    ASSERT_EQ(names.size(), 2u);
    // The second name comes out right only if the first one's pad was skipped: "ab" takes 4 + 2
    // bytes and is padded to 8 before the length of "cde".
    EXPECT_STREQ(names[1].c_str(), "cde");
    EXPECT_FALSE(absent);
}
