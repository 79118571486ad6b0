// The stored form of a GUI style: the type tree's field order and types (not the memory order), a
// binary round trip that keeps every stored setting and drops the clip offset, the references the
// remap visits and rewrites, and stored data cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/IMGUI/Styles/GUIStyleTransfer.h"
#include "Runtime/Serialization/MathTypes/Tests/MathTypeTestSupport.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

namespace
{
using StyleHolder = MathFieldHolder<GUIStyle>;

// Fills a style with recognisable values, so that a field lost or stored in another's place shows
// up after a read. Flags that start at 1 in a new style, such as m_RichText and m_StretchWidth,
// are set to 0, since a skipped field would otherwise look right. The backgrounds, the font and
// the clip offset are left alone; tests that need them set their own.
GUIStyle MakeStoredStyle()
{
    GUIStyle style;
    style.m_Name = "button";
    // Red rises and blue falls with the index, so no two states match: state 3 gets red 0.3 and
    // blue 0.7.
    for (int32_t state = 0; state < kGUIStyleStateCount; ++state)
        style.m_States[state].textColor = ColorRGBAf(0.1f * float(state), 0.5f, 1.0f - 0.1f * float(state), 1.0f);
    style.m_Border = RectOffset {1, 2, 3, 4};
    style.m_Margin = RectOffset {5, 6, 7, 8};
    style.m_Padding = RectOffset {9, 10, 11, 12};
    style.m_Overflow = RectOffset {-1, -2, -3, -4};
    style.m_FontSize = 14;
    style.m_FontStyle = 2;
    style.m_Alignment = 4;
    style.m_WordWrap = 1;
    style.m_RichText = 0;
    style.m_Clipping = 1;
    style.m_ImagePosition = kGUIImageAbove;
    style.m_ContentOffset = Vector2f(3.5f, -2.0f);
    style.m_FixedWidth = 40.0f;
    style.m_FixedHeight = 20.0f;
    style.m_StretchWidth = 0;
    style.m_StretchHeight = 1;
    return style;
}

TEST(GUIStyleTransfer, TheTypeTreeListsTheStoredOrderWithReferencesAndAlignment)
{
    StyleHolder holder;
    const std::vector<MathTypeTreeRow> rows = BuildMathTypeTreeRows(holder);
    // The style's own fields, one level under "m_Field".
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::vector<uint32_t> flags;
    for (const MathTypeTreeRow& row : rows)
    {
        // Level 0 is the holder and level 1 its m_Field. Deeper rows, such as a state's
        // background, are left out so that the list holds the style's direct fields.
        if (row.level != 2)
            continue;
        names.push_back(row.name);
        types.push_back(row.type);
        flags.push_back(row.metaFlag);
    }
    // This order is the stored format: a field moved, added or dropped in the transfer changes how
    // existing data is read. The clipping mode is stored as m_TextClipping, and the clip offset
    // has no entry.
    const std::vector<std::string> expected = {"m_Name", "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover",
        "m_OnActive", "m_OnFocused", "m_Border", "m_Margin", "m_Padding", "m_Overflow", "m_Font", "m_FontSize", "m_FontStyle",
        "m_Alignment", "m_WordWrap", "m_RichText", "m_TextClipping", "m_ImagePosition", "m_ContentOffset", "m_FixedWidth",
        "m_FixedHeight", "m_StretchWidth", "m_StretchHeight"};
    // Fatal on a mismatch, because the type checks below pick fields by their position in this
    // list: 9 is m_Border, 13 m_Font, 17 m_WordWrap.
    ASSERT_EQ(names, expected);
    ASSERT_EQ(rows[1].type, "GUIStyle");
    EXPECT_EQ(types[1], "GUIStyleState");
    EXPECT_EQ(types[9], "RectOffset");
    EXPECT_EQ(types[13], "PPtr<Font>");
    EXPECT_EQ(types[17], "bool");
    EXPECT_EQ(types[21], "Vector2f");
    // The flags after which the stream is aligned carry the flag (the name aligns inside its string).
    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        // The flags are stored in pairs, and only the second of each pair asks for alignment. On
        // the first it would put padding between the two.
        const bool aligned = names[i] == "m_RichText" || names[i] == "m_StretchHeight";
        if (names[i] == "m_Name")
            continue;
        EXPECT_EQ((flags[i] & kTransferMetaAlignBytes) != 0, aligned);
    }
    // A state is its background reference and its text colour.
    bool sawBackground = false;
    // Children directly follow their parent in the flattened tree, so the row after m_Normal is
    // its first field. The loop bound keeps that look-ahead inside the list.
    for (size_t i = 0; i + 2 < rows.size(); ++i)
    {
        if (rows[i].name != "m_Normal")
            continue;
        EXPECT_EQ(rows[i + 1].name, "m_Background");
        EXPECT_EQ(rows[i + 1].type, "PPtr<Texture2D>");
        sawBackground = true;
        break;
    }
    // Without this the test would pass when no m_Normal row exists, as the checks in the loop
    // would never run.
    EXPECT_TRUE(sawBackground);
}

TEST(GUIStyleTransfer, ABinaryRoundTripKeepsEverySettingAndDropsTheClipOffset)
{
    // Each byte order is written and read by its own matching pair of transfers.
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native order");
        StyleHolder written;
        written.m_Field = MakeStoredStyle();
        // Set to a non-zero value so that the zeros expected at the end show it was not stored.
        written.m_Field.m_ClipOffset = Vector2f(7.0f, 8.0f);
        const std::vector<uint8_t> bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(written)
                                                   : WriteStoredBytes<BinaryStreamWriteTransfer>(written);
        // Whole words: the two aligned flag pairs pad the stream.
        EXPECT_EQ(bytes.size() % 4, 0u);

        StyleHolder read;
        const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, read)
                                                : ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        ASSERT_FALSE(result.outOfRange);
        // The reader must end exactly at the last byte; stopping earlier would mean that it and
        // the writer disagree on the fields or the padding.
        EXPECT_EQ(result.endPosition, bytes.size());
        const GUIStyle& a = read.m_Field;
        const GUIStyle& e = written.m_Field;
        EXPECT_EQ(a.m_Name, e.m_Name);
        for (int32_t state = 0; state < kGUIStyleStateCount; ++state)
        {
            // Only red and blue differ between states, so these two channels are enough to tell a
            // swapped state.
            EXPECT_EQ(a.m_States[state].textColor.r, e.m_States[state].textColor.r) << state;
            EXPECT_EQ(a.m_States[state].textColor.b, e.m_States[state].textColor.b) << state;
        }
        // Offsets are left, right, top, bottom. A different side is checked in each of the four,
        // against the literal from MakeStoredStyle.
        EXPECT_EQ(a.m_Border.bottom, 4);
        EXPECT_EQ(a.m_Margin.left, 5);
        EXPECT_EQ(a.m_Padding.top, 11);
        EXPECT_EQ(a.m_Overflow.right, -2);
        EXPECT_EQ(a.m_FontSize, 14);
        EXPECT_EQ(a.m_FontStyle, 2);
        EXPECT_EQ(a.m_Alignment, 4);
        EXPECT_EQ(a.m_WordWrap, 1);
        EXPECT_EQ(a.m_RichText, 0);
        EXPECT_EQ(a.m_Clipping, 1);
        EXPECT_EQ(a.m_ImagePosition, kGUIImageAbove);
        EXPECT_EQ(a.m_ContentOffset.x, 3.5f);
        EXPECT_EQ(a.m_ContentOffset.y, -2.0f);
        EXPECT_EQ(a.m_FixedWidth, 40.0f);
        EXPECT_EQ(a.m_FixedHeight, 20.0f);
        EXPECT_EQ(a.m_StretchWidth, 0);
        EXPECT_EQ(a.m_StretchHeight, 1);
        EXPECT_EQ(a.m_ClipOffset.x, 0.0f);
        EXPECT_EQ(a.m_ClipOffset.y, 0.0f);
    }
}

// Records each ID in the order it is visited and answers with the ID plus 1000, so a rewritten
// reference is easy to tell from an untouched one.
class AddThousand final : public RemapFunctor
{
public:
    std::vector<int32_t> seen;
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
};

TEST(GUIStyleTransfer, TheRemapVisitsTheEightBackgroundsThenTheFont)
{
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit only");
        StyleHolder holder;
        // Backgrounds get 1 to 8 in state order and the font 42, so the recorded sequence shows
        // the order of the visit as well as its completeness.
        for (int32_t state = 0; state < kGUIStyleStateCount; ++state)
            holder.m_Field.m_States[state].background = state + 1;
        holder.m_Field.m_Font = 42;
        AddThousand functor;
        PPtrRemapTransfer transfer;
        // The functor is called in both modes; writeBack decides whether its answer is stored in
        // the field. The last background, 8, becomes 1008 or stays 8.
        transfer.Init(kNoTransferOptions, writeBack);
        transfer.SetRemapFunctor(&functor);
        transfer.TransferRoot(holder, StyleHolder::GetTypeString());
        EXPECT_EQ(functor.seen, (std::vector<int32_t> {1, 2, 3, 4, 5, 6, 7, 8, 42}));
        EXPECT_EQ(holder.m_Field.m_States[kGUIStyleOnFocused].background, writeBack ? 1008 : 8);
        EXPECT_EQ(holder.m_Field.m_Font, writeBack ? 1042 : 42);
    }
}

TEST(GUIStyleTransfer, StoredDataCutShortIsReportedAndDoesNotCrash)
{
    StyleHolder written;
    written.m_Field = MakeStoredStyle();
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    // (The last bytes are the final alignment's padding, which a reader does not insist on.)
    for (const size_t kept : {size_t(0), size_t(3), size_t(11), bytes.size() / 2, bytes.size() - 4})
    {
        SCOPED_TRACE(kept);
        // A new target for each length, so nothing read in an earlier pass carries over. Only the
        // out-of-range report is checked; what the style holds after a short read is left open.
        StyleHolder read;
        const StoredReadResult result =
            ReadStoredBytes<BinaryStreamReadTransfer>(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(kept)), read);
        // Holds for the longest cut too: aligning to 4 adds at most 3 bytes, so dropping 4 always
        // removes at least one byte of a stored field.
        EXPECT_TRUE(result.outOfRange);
    }
}
} // namespace
