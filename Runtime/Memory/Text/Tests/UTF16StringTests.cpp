/*
 * Checks how UTF16String converts, copies, borrows and frees its units, and how it exchanges text
 * with a scripting runtime. The runtime is played by three fake callbacks, registered through
 * SetScriptingStringServices; that registration is global, so tests that set it also reset it to
 * null. Allocation tests use the recording fixture, whose allocator counts live blocks and reports
 * their sizes under m_Label. Strings made under kMemUTF16String stay out of that count.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"
#include "Runtime/Memory/Text/UTF16String.h"

namespace
{
using UTF16StringAllocation = RecordingLabelTest;

// A stand-in for the managed runtime: a managed string is a record of UTF-16 units.
struct FakeManagedString
{
    // Borrowed pointers lead straight into this vector, so the record must outlive a UTF16String
    // that borrows it and must not be resized meanwhile.
    std::vector<uint16_t> units;
};

// Records what the creation callback last received; tests also preset it to detect that no call
// took place.
std::string g_LastCreatedText;
FakeManagedString g_CreatedString;

ScriptingStringPtr FakeStringFromUTF8(const char* text)
{
    g_LastCreatedText = text;
    // The result is the same object for whatever text comes in, so tests check identity here and
    // content through g_LastCreatedText.
    return reinterpret_cast<ScriptingStringPtr>(&g_CreatedString);
}

const uint16_t* FakeGetStringChars(ScriptingStringPtr string)
{
    return reinterpret_cast<FakeManagedString*>(string)->units.data();
}

int32_t FakeGetStringLength(ScriptingStringPtr string)
{
    // Null counts as length zero, whereas FakeGetStringChars would dereference it.
    return string == nullptr ? 0 : static_cast<int32_t>(reinterpret_cast<FakeManagedString*>(string)->units.size());
}

class UTF16StringScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static storage keeps the registered table alive after SetUp returns, while the test body
        // uses it.
        static ScriptingStringServices services;
        services.m_StringFromUTF8 = FakeStringFromUTF8;
        services.m_GetStringChars = FakeGetStringChars;
        services.m_GetStringLength = FakeGetStringLength;
        SetScriptingStringServices(&services);
        g_LastCreatedText.clear();
    }
    void TearDown() override { SetScriptingStringServices(nullptr); }
};

std::vector<uint16_t> UnitsOf(const UTF16String& text)
{
    return std::vector<uint16_t>(text.GetText(), text.GetText() + text.GetLength());
}

TEST(UTF16String, ConstructionFromUTF8ConvertsAndOwnsTheUnits)
{
    const struct
    {
        const char* name;
        const char* text;
        std::vector<uint16_t> units;
        // Ownership follows the buffer, not the length: ill-formed input has zero units but still
        // owns the buffer taken for the conversion, while null and empty text take none.
        bool owns;
    } cases[] = {
        {"null text", nullptr, {}, false},
        {"empty text", "", {}, false},
        {"ASCII", "ab", {'a', 'b'}, true},
        {"two-byte character", "h\xC3\xA9", {'h', 0xE9}, true},
        {"emoji becomes a replacement unit", "\xF0\x9F\x98\x80!", {0xFFFD, '!'}, true},
        {"ill-formed text keeps its buffer but no units", "\xC0\x80", {}, true},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        const UTF16String text(row.text, kMemUTF16String);
        EXPECT_EQ(text.GetLength(), static_cast<int32_t>(row.units.size()));
        EXPECT_EQ(text.OwnsText(), row.owns);
        EXPECT_EQ(text.GetText() != nullptr, row.owns);
        // Rows without units have nothing to read, and for some of them the text pointer is null.
        if (!row.units.empty())
        {
            EXPECT_EQ(UnitsOf(text), row.units);
        }
        EXPECT_EQ(text.GetMemoryLabel(), kMemUTF16String);
    }
}

TEST_F(UTF16StringAllocation, BuffersTakeTwoBytesPerUTF8ByteAndCopiesExactlyTwoPerUnit)
{
    {
        UTF16String text("h\xC3\xA9llo", m_Label);  // 6 bytes, 5 units
        ASSERT_EQ(m_Allocator.LiveBlocks(), 1);
        // The buffer is sized from the UTF-8 length, 6 * 2 = 12, which is enough because no
        // character needs more UTF-16 units than it has UTF-8 bytes. The copy below knows its unit
        // count and takes 5 * 2 = 10.
        EXPECT_EQ(m_Allocator.GetPtrSize(text.GetText()), 12u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(text.GetText()) % 16, 0u);

        const UTF16String copy(text, m_Label);
        ASSERT_EQ(m_Allocator.LiveBlocks(), 2);
        EXPECT_EQ(m_Allocator.GetPtrSize(copy.GetText()), 10u);
        EXPECT_NE(copy.GetText(), text.GetText());
        EXPECT_EQ(UnitsOf(copy), UnitsOf(text));
    }
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}

TEST_F(UTF16StringAllocation, AssignmentCopiesUnderTheTargetsOwnLabelAndSelfAssignmentChangesNothing)
{
    // Source and target use different labels, so the recording allocator sees the target's blocks
    // alone.
    UTF16String source("abc", kMemUTF16String);
    UTF16String target("old text", m_Label);
    ASSERT_EQ(m_Allocator.LiveBlocks(), 1);
    target = source;
    EXPECT_EQ(target.GetMemoryLabel(), m_Label);
    // Still one block: the buffer of "old text" is gone and a new one of 3 * 2 = 6 bytes has taken
    // its place.
    ASSERT_EQ(m_Allocator.LiveBlocks(), 1);
    EXPECT_EQ(m_Allocator.GetPtrSize(target.GetText()), 6u);
    EXPECT_EQ(UnitsOf(target), UnitsOf(source));

    // An unchanged pointer shows that self-assignment neither frees nor reallocates; freeing first
    // would destroy the units to be copied.
    const uint16_t* before = target.GetText();
    target.Assign(target);
    EXPECT_EQ(target.GetText(), before);
    EXPECT_EQ(target.GetLength(), 3);

    const UTF16String empty(kMemUTF16String);
    target = empty;
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
    EXPECT_EQ(target.GetText(), nullptr);
    EXPECT_FALSE(target.OwnsText());

    target.AssignUTF8("xy");
    EXPECT_EQ(m_Allocator.LiveBlocks(), 1);
    EXPECT_EQ(target.GetLength(), 2);
}

TEST_F(UTF16StringAllocation, BorrowingAManagedStringFreesTheOwnedBufferAndNothingAtDestruction)
{
    // Two callbacks suffice, since this test reads a managed string and creates none.
    ScriptingStringServices services;
    services.m_GetStringChars = FakeGetStringChars;
    services.m_GetStringLength = FakeGetStringLength;
    SetScriptingStringServices(&services);
    FakeManagedString managed{{'h', 'i'}};
    {
        UTF16String text("owned", m_Label);
        ASSERT_EQ(m_Allocator.LiveBlocks(), 1);
        text.AssignScriptingString(reinterpret_cast<ScriptingStringPtr>(&managed));
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
        EXPECT_FALSE(text.OwnsText());
        // The same address means that the units are borrowed and not copied, which is why no block
        // is live and the destructor has nothing to free.
        EXPECT_EQ(text.GetText(), managed.units.data());
        EXPECT_EQ(text.GetLength(), 2);
    }
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
    EXPECT_EQ(managed.units, (std::vector<uint16_t>{'h', 'i'}));
    // The table is a local variable, so it is unregistered before it goes out of scope.
    SetScriptingStringServices(nullptr);
}

TEST_F(UTF16StringScripting, EmptyOrNullManagedStringsLeaveAnEmptyObjectThatOwnsNothing)
{
    FakeManagedString empty;
    for (ScriptingStringPtr managed : {reinterpret_cast<ScriptingStringPtr>(&empty), ScriptingStringPtr(nullptr)})
    {
        // Starts with an owned buffer, so the assignment has to drop the old text as well as take
        // over nothing.
        UTF16String text("abc", kMemUTF16String);
        text.AssignScriptingString(managed);
        EXPECT_EQ(text.GetText(), nullptr);
        EXPECT_EQ(text.GetLength(), 0);
        EXPECT_FALSE(text.OwnsText());
    }
}

TEST_F(UTF16StringScripting, ToScriptingStringPassesTheUTF8FormAndEmptyTextGivesNull)
{
    const UTF16String text("h\xC3\xA9 \xE2\x82\xAC", kMemUTF16String);
    EXPECT_EQ(text.ToScriptingString(), reinterpret_cast<ScriptingStringPtr>(&g_CreatedString));
    EXPECT_EQ(g_LastCreatedText, "h\xC3\xA9 \xE2\x82\xAC");

    // The preset value must survive both calls below: text without units gives null and never
    // reaches the creation callback, whether it was empty or ill-formed.
    g_LastCreatedText = "untouched";
    const UTF16String empty(kMemUTF16String);
    EXPECT_EQ(empty.ToScriptingString(), nullptr);
    const UTF16String illFormed("\xC0\x80", kMemUTF16String);
    EXPECT_EQ(illFormed.ToScriptingString(), nullptr);
    EXPECT_EQ(g_LastCreatedText, "untouched");
}

TEST(UTF16String, WithoutAScriptingRuntimeManagedStringsAreRefusedWithAReport)
{
    SetScriptingStringServices(nullptr);
    FakeManagedString managed{{'h', 'i'}};
    UTF16String text("abc", kMemUTF16String);
    BeginConsoleCapture();
    text.AssignScriptingString(reinterpret_cast<ScriptingStringPtr>(&managed));
    const UTF16String other("abc", kMemUTF16String);
    EXPECT_EQ(other.ToScriptingString(), nullptr);
    const std::string output = EndConsoleCapture();
    // The refused assignment still empties the target: its former "abc" is not kept.
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_NE(output.find("UTF16String::AssignScriptingString: no scripting runtime is registered"), std::string::npos);
    EXPECT_NE(output.find("UTF16String::ToScriptingString: no scripting runtime is registered"), std::string::npos);
}
}
