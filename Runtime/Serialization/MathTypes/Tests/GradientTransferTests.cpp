// The stored form of Gradient: its type tree, its binary bytes in both byte orders, round trips
// through every reading kind, the version 1 form with packed keys, and stored key counts that
// would reach past the slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/GradientTransfer.h"
#include "Runtime/Serialization/MathTypes/Tests/MathTypeTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
using GradientHolder = MathFieldHolder<Gradient>;

// These spellings belong to the stored form. The expected type tree and the version 1 writer both
// use them, so a packed key and a four-float key are stored under the same name.
const char* const kKeyNames[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};

// Colour keys red at 0, blue at 0.5, green at 1; alpha 1 at 0, 0 at 0.25, 1 at 1; fixed mode.
GradientHolder MakeThreeKeyGradient()
{
    GradientHolder holder;
    // Each colour is pure in a different channel, so mixed-up channels or slots show in a
    // comparison.
    const GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 0.5f}, {ColorRGBAf(0, 1, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[3] = {{1, 0.0f}, {0, 0.25f}, {1, 1.0f}};
    holder.m_Field.SetKeys(colors, 3, alphas, 3);
    holder.m_Field.m_Mode = kGradientModeFixed;
    return holder;
}

// The stored bytes of a gradient, field by field.
std::vector<uint8_t> GradientBytes(const Gradient& g, bool swapped, uint8_t colorCount, uint8_t alphaCount)
{
    // The counts come in as arguments instead of from g, so a test can write counts that do not
    // fit eight slots, such as 9 or 255.
    StoredBytes bytes(swapped);
    // All eight slots are written whatever the counts say, which fixes the size: 8 * 16 bytes of
    // colours, 2 * 8 * 2 of times, 4 of mode and 2 of counts make 166, and the padding brings that
    // to 168.
    for (const ColorRGBAf& key : g.m_Keys)
        bytes.Value(key.r).Value(key.g).Value(key.b).Value(key.a);
    for (uint16_t time : g.m_ColorTimes)
        bytes.Value(time);
    for (uint16_t time : g.m_AlphaTimes)
        bytes.Value(time);
    bytes.I32(g.m_Mode).U8(colorCount).U8(alphaCount).Pad();
    return bytes.Bytes();
}

void ExpectSameGradient(const Gradient& actual, const Gradient& expected)
{
    // Slots beyond the key counts are compared as well, because the stored form carries them: with
    // three keys, slots 3 to 7 must also survive the round trip.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual.m_Keys[i], expected.m_Keys[i]);
        EXPECT_EQ(actual.m_ColorTimes[i], expected.m_ColorTimes[i]);
        EXPECT_EQ(actual.m_AlphaTimes[i], expected.m_AlphaTimes[i]);
    }
    EXPECT_EQ(actual.m_NumColorKeys, expected.m_NumColorKeys);
    EXPECT_EQ(actual.m_NumAlphaKeys, expected.m_NumAlphaKeys);
    EXPECT_EQ(actual.m_Mode, expected.m_Mode);
}

// The version 1 layout: each key one packed colour (r in the lowest byte) under "rgba".
struct PackedColorKey
{
    uint32_t rgba = 0;

    // The same type name as the current four-float key, so the two forms differ in their child
    // fields and not in the name of the node.
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

// Stands in for a gradient stored in the old layout: storing it gives a version 1 tree and bytes,
// which the tests then read into a current Gradient. The names and the order of the Transfer calls
// are the layout, so neither may change.
struct GradientVersion1
{
    PackedColorKey keys[8];
    uint16_t colorTimes[8] = {};
    uint16_t alphaTimes[8] = {};
    uint8_t colorCount = 0;
    uint8_t alphaCount = 0;

    // The tree built from this struct has to pass for that of a Gradient, hence the current
    // class's name.
    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        // Marks the stored type as version 1, where the type tree test expects 2 for the current
        // layout.
        transfer.SetVersion(1);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], kKeyNames[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(colorTimes[i], kColorTimes[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(alphaTimes[i], kAlphaTimes[i]);
        // No "m_Mode" in this layout.
        transfer.Transfer(colorCount, "m_NumColorKeys");
        transfer.Transfer(alphaCount, "m_NumAlphaKeys");
        transfer.Align();
    }
};
} // namespace

TEST(GradientTransfer, TypeTreeListsKeysTimesModeAndCounts)
{
    GradientHolder holder;
    const std::vector<MathTypeTreeRow> rows = BuildMathTypeTreeRows(holder);
    std::vector<MathTypeTreeRow> expected;
    // The tree's sizes count the fields, not the padding after them.
    expected.push_back({0, "TestMathFieldHolder", "Base", 166, kTransferMetaAnyChildAligned, 1});
    // Version 2 is the layout with four floats per key and a mode. The size is 8 * 16 + 16 * 2 + 4
    // + 1 + 1 = 166, and the holder above has the same size because it stores just this field.
    expected.push_back({1, "Gradient", "m_Field", 166, kTransferMetaAnyChildAligned, 2});
    for (const char* key : kKeyNames)
    {
        // The key node carries 0x200000; its channels do not inherit it.
        expected.push_back({2, "ColorRGBA", key, 16, 0x200000, 1});
        for (const char* channel : {"r", "g", "b", "a"})
            expected.push_back({3, "float", channel, 4, 0, 1});
    }
    // The eight colour times come before the eight alpha times, not interleaved with them. A
    // single appended digit is enough for the indexes 0 to 7.
    for (const char* prefix : {"ctime", "atime"})
        for (int i = 0; i < 8; ++i)
            expected.push_back({2, "UInt16", std::string(prefix) + char('0' + i), 2, 0, 1});
    expected.push_back({2, "int", "m_Mode", 4, 0, 1});
    expected.push_back({2, "UInt8", "m_NumColorKeys", 1, 0, 1});
    // The last field alone carries the align flag; the gradient and its holder show it as
    // kTransferMetaAnyChildAligned.
    expected.push_back({2, "UInt8", "m_NumAlphaKeys", 1, kTransferMetaAlignBytes, 1});
    // This must stop the test on a mismatch, since the loop below indexes both vectors up to
    // rows.size() and would run past a shorter expected table.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].level, expected[i].level);
        EXPECT_EQ(rows[i].type, expected[i].type);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].byteSize, expected[i].byteSize);
        EXPECT_EQ(rows[i].metaFlag, expected[i].metaFlag);
        EXPECT_EQ(rows[i].version, expected[i].version);
    }
}

TEST(GradientTransfer, BinaryFormIsKeysTimesModeCountsAndPaddingInEitherByteOrder)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        GradientHolder holder = MakeThreeKeyGradient();
        // The byte order is part of the transfer's type here, so each order needs its own
        // instantiation.
        const std::vector<uint8_t> written = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(holder)
                                                     : WriteStoredBytes<BinaryStreamWriteTransfer>(holder);
        EXPECT_EQ(written.size(), 168u);
        // Comparing with separately assembled bytes catches a layout error that writer and reader
        // share, which the round trip below would let pass.
        EXPECT_EQ(written, GradientBytes(holder.m_Field, swapped, 3, 3));

        GradientHolder back;
        const StoredReadResult read = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(written, back)
                                              : ReadStoredBytes<BinaryStreamReadTransfer>(written, back);
        EXPECT_FALSE(read.outOfRange);
        // Ending at 168 and not at 166 shows that the reader steps over the padding too.
        EXPECT_EQ(read.endPosition, written.size());
        ExpectSameGradient(back.m_Field, holder.m_Field);
    }
}

TEST(GradientTransfer, TypeCheckedReadOfTheCurrentLayoutInEitherByteOrder)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        GradientHolder holder = MakeThreeKeyGradient();
        const StoredObject stored = StoreObject(holder, swapped);
        GradientHolder back;
        // This reader gets the stored tree along with the bytes, and takes the byte order as a
        // run-time option instead of through its type.
        const StoredReadResult read = ReadTypeChecked(stored.tree, stored.bytes, back, SwapOption(swapped));
        EXPECT_FALSE(read.outOfRange);
        ExpectSameGradient(back.m_Field, holder.m_Field);
    }
}

TEST(GradientTransfer, StoredKeyCountsAreClampedToTheSlotsAndSingleKeysExpanded)
{
    // The counts as stored, then the counts the gradient must hold after the read.
    struct Case
    {
        const char* name;
        uint8_t storedColors;
        uint8_t storedAlphas;
        uint8_t colors;
        uint8_t alphas;
    };
    // Reading brings a count into the range 2 to 8: 9 and 255 drop to 8, while 0 and 1 rise to 2.
    // The 5 stays, although the source was made from three alpha keys, because it fits the slots.
    // 255 is the largest count the one-byte field can store.
    const Case cases[] = {
        {"in range", 3, 5, 3, 5},
        {"past the slots", 9, 255, 8, 8},
        {"single keys", 1, 1, 2, 2},
        {"no keys", 0, 0, 2, 2},
    };
    GradientHolder source = MakeThreeKeyGradient();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (bool swapped : {false, true})
        {
            SCOPED_TRACE(swapped ? "swapped" : "native");
            const std::vector<uint8_t> bytes = GradientBytes(source.m_Field, swapped, c.storedColors, c.storedAlphas);
            GradientHolder binary;
            if (swapped)
                ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, binary);
            else
                ReadStoredBytes<BinaryStreamReadTransfer>(bytes, binary);
            EXPECT_EQ(binary.m_Field.m_NumColorKeys, c.colors);
            EXPECT_EQ(binary.m_Field.m_NumAlphaKeys, c.alphas);

            // The same bytes under the current tree, read type-checked.
            const StoredObject layout = StoreObject(source, swapped);
            GradientHolder checked;
            // Only the tree of layout is used. It describes the fields and not the count values,
            // so it fits the bytes with altered counts.
            ReadTypeChecked(layout.tree, bytes, checked, SwapOption(swapped));
            EXPECT_EQ(checked.m_Field.m_NumColorKeys, c.colors);
            EXPECT_EQ(checked.m_Field.m_NumAlphaKeys, c.alphas);
            // Clamped gradients evaluate inside their slots.
            EXPECT_EQ(checked.m_Field.Evaluate(0.0f), binary.m_Field.Evaluate(0.0f));
        }
    }
    // A single stored key becomes a constant of slot 0 over [0, 1].
    const std::vector<uint8_t> single = GradientBytes(source.m_Field, false, 1, 1);
    GradientHolder back;
    ReadStoredBytes<BinaryStreamReadTransfer>(single, back);
    // The source has blue at 0.5 as its second colour key. Finding the end time 65535 and the red
    // of slot 0 here shows that the expansion overwrites slot 1 and does not merely raise the
    // count.
    EXPECT_EQ(back.m_Field.m_ColorTimes[1], 65535);
    EXPECT_EQ(back.m_Field.m_Keys[1], ColorRGBAf(1, 0, 0, 1));
}

TEST(GradientTransfer, VersionOneKeysArePackedColoursAndMissingFieldsKeepTheirValues)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        MathFieldHolder<GradientVersion1> old;
        // Opaque red, half-transparent blue (0x80 alpha), a grey of 0x40.
        old.m_Field.keys[0].rgba = 0xFF0000FFu;
        // From the lowest byte up this is r 0x00, g 0x00, b 0xFF, a 0x80. Unequal channels make a
        // wrong unpacking order visible, which the grey below cannot do.
        old.m_Field.keys[1].rgba = 0x80FF0000u;
        old.m_Field.keys[2].rgba = 0x40404040u;
        // Times are 16-bit in both layouts, so 30000 must come back as it is, with no conversion
        // like that of the colours.
        old.m_Field.colorTimes[1] = 30000;
        old.m_Field.colorTimes[2] = 65535;
        old.m_Field.alphaTimes[1] = 65535;
        old.m_Field.colorCount = 3;
        old.m_Field.alphaCount = 2;
        const StoredObject stored = StoreObject(old, swapped);

        GradientHolder back;
        // Set before the read, since the stored tree has no node for the mode: the last check
        // below expects to find this same value.
        back.m_Field.m_Mode = kGradientModeFixed;
        const StoredReadResult read = ReadTypeChecked(stored.tree, stored.bytes, back, SwapOption(swapped));
        EXPECT_FALSE(read.outOfRange);
        EXPECT_EQ(back.m_Field.m_Keys[0], ColorRGBAf(1, 0, 0, 1));
        // Each byte is divided by 255, so 0x80 gives 128 / 255, about 0.502, and not exactly one
        // half.
        EXPECT_EQ(back.m_Field.m_Keys[1], ColorRGBAf(0, 0, 1, 128 / 255.0f));
        EXPECT_EQ(back.m_Field.m_Keys[2], ColorRGBAf(64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 64 / 255.0f));
        EXPECT_EQ(back.m_Field.m_ColorTimes[1], 30000);
        EXPECT_EQ(back.m_Field.m_NumColorKeys, 3);
        EXPECT_EQ(back.m_Field.m_NumAlphaKeys, 2);
        // Not stored in version 1: the mode keeps its value.
        EXPECT_EQ(back.m_Field.m_Mode, kGradientModeFixed);
    }
}

TEST(GradientTransfer, VersionOneCountsPastTheSlotsAreClamped)
{
    MathFieldHolder<GradientVersion1> old;
    // One object covers both corrections on the version 1 path: 200 drops to the 8 slots, and the
    // single alpha key is expanded to 2.
    old.m_Field.colorCount = 200;
    old.m_Field.alphaCount = 1;
    const StoredObject stored = StoreObject(old);
    GradientHolder back;
    ReadTypeChecked(stored.tree, stored.bytes, back);
    EXPECT_EQ(back.m_Field.m_NumColorKeys, 8);
    EXPECT_EQ(back.m_Field.m_NumAlphaKeys, 2);
}
