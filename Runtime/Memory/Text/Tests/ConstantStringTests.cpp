#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"
#include "Runtime/Memory/Text/CommonStrings.h"
#include "Runtime/Memory/Text/ConstantString.h"

namespace
{
// Counted blocks under a recording label: every allocation, its size and every free are seen.
class ConstantStringLabel : public RecordingLabelTest
{
};

// The address of the block's copy of a name, found by walking the block.
const char* CommonStringAddressOf(const char* name)
{
    for (const char* text = GetTypeTreeCommonStringsBegin(); text < GetTypeTreeCommonStringsEnd();
         text += std::strlen(text) + 1)
    {
        if (std::strcmp(text, name) == 0)
            return text;
    }
    return nullptr;
}
} // namespace

TEST(ConstantStringLookup, EveryTextOfTheBlockFindsItsStaticEntryAndOtherTextsFindNothing)
{
    const CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(table, nullptr) << "the table is built by the start-up initialisations";
    int texts = 0;
    for (const char* text = GetTypeTreeCommonStringsBegin(); text < GetTypeTreeCommonStringsEnd();
         text += std::strlen(text) + 1)
    {
        const std::string copy(text);
        SCOPED_TRACE(copy);
        EXPECT_EQ(ConstantString::Lookup(table, copy.c_str()), text);
        ++texts;
    }
    EXPECT_EQ(texts, kTypeTreeCommonStringCount);

    const char* const kOthers[] = {"MyObject", "transform", "Transfor", "Transform ", "PPtr<Mesh>", " "};
    for (const char* other : kOthers)
    {
        SCOPED_TRACE(other);
        EXPECT_EQ(ConstantString::Lookup(table, other), nullptr);
    }
}

TEST(ConstantStringLookup, NullAndStaticPointersComeBackUnchangedEvenWithoutATable)
{
    const char* insideAName = TypeTreeCommonStrings + 7; // "imationClip"
    const struct
    {
        const CommonStringTable* table;
        const char* text;
        const char* expected;
    } kRows[] = {
        {GetCommonStringTable(), nullptr, nullptr},
        {GetCommonStringTable(), insideAName, insideAName},
        {nullptr, nullptr, nullptr},
        {nullptr, insideAName, insideAName},
        {nullptr, "Transform", nullptr}, // no table: nothing can be found
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
        EXPECT_EQ(ConstantString::Lookup(row.table, row.text), row.expected);
    }
}

TEST_F(ConstantStringLabel, BuiltInNamesPointIntoTheBlockWithoutAllocating)
{
    const char* const kNames[] = {"Transform", "", "m_Name", "BoundsInt", "AABB"};
    for (const char* name : kNames)
    {
        SCOPED_TRACE(name);
        const std::string elsewhere(name);
        ConstantString text;
        text.AssignText(elsewhere.c_str(), m_Label);
        EXPECT_EQ(text.GetText(), CommonStringAddressOf(name));
        EXPECT_TRUE(text.IsStatic());
        EXPECT_EQ(GetConstantStringRefCount(text), 0);
    }
    EXPECT_EQ(m_Allocator.Requests(), 0);
}

TEST_F(ConstantStringLabel, AnOrdinaryTextIsCopiedOnceAndItsLastReleaseFreesItUnderItsLabel)
{
    ConstantString first;
    first.AssignText("MyObject", m_Label);
    ASSERT_EQ(m_Allocator.m_Allocations, 1);
    // The count, the label, eight characters and the NUL.
    EXPECT_EQ(m_Allocator.m_LastSize, 17u);
    EXPECT_EQ(m_Allocator.m_LastAlignment, 16u);
    EXPECT_STREQ(first.c_str(), "MyObject");
    EXPECT_FALSE(first.IsStatic());
    EXPECT_EQ(GetConstantStringRefCount(first), 1);
    EXPECT_EQ(GetConstantStringBlockLabel(first), int32_t(m_Label));

    {
        ConstantString second(first);
        ConstantString third;
        third = second;
        EXPECT_EQ(GetConstantStringRefCount(first), 3);
        EXPECT_EQ(second.GetText(), first.GetText());
        EXPECT_EQ(third.GetText(), first.GetText());
        EXPECT_EQ(m_Allocator.m_Allocations, 1);
        second.Release();
        EXPECT_EQ(second.GetText(), nullptr);
        EXPECT_EQ(GetConstantStringRefCount(first), 2);
    }
    EXPECT_EQ(m_Allocator.m_Frees, 0);
    first.Release();
    EXPECT_EQ(m_Allocator.m_Frees, 1);
    EXPECT_EQ(first.GetText(), nullptr);
}

TEST_F(ConstantStringLabel, AssigningOverAHandleReleasesItsOldText)
{
    ConstantString text("First text", m_Label);
    text.AssignText("Second text", m_Label);
    EXPECT_STREQ(text.c_str(), "Second text");
    EXPECT_EQ(m_Allocator.m_Allocations, 2);
    EXPECT_EQ(m_Allocator.m_Frees, 1);

    ConstantString builtIn("GameObject", m_Label);
    text = builtIn;
    EXPECT_EQ(m_Allocator.m_Frees, 2);
    EXPECT_TRUE(text.IsStatic());
    EXPECT_TRUE(text == builtIn);
}

TEST_F(ConstantStringLabel, AssigningTheHandlesOwnTextKeepsItReadable)
{
    ConstantString text("Only share", m_Label);
    const char* old = text.GetText();
    // The old block is freed (and scribbled over) only after its text was copied.
    text.AssignText(text.GetText(), m_Label);
    EXPECT_STREQ(text.c_str(), "Only share");
    EXPECT_NE(text.GetText(), old);
    EXPECT_EQ(GetConstantStringRefCount(text), 1);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 1);
}

TEST_F(ConstantStringLabel, AssigningAHandleToItselfOrToTheSamePointerChangesNothing)
{
    ConstantString text("Shared", m_Label);
    ConstantString copy(text);
    ConstantString& alias = text;
    text = alias;
    text.Assign(copy);
    EXPECT_EQ(GetConstantStringRefCount(text), 2);
    EXPECT_EQ(m_Allocator.m_Frees, 0);
}

TEST_F(ConstantStringLabel, BothAssignFormsShareTheOtherTextAndReleaseTheirOwn)
{
    const struct
    {
        const char* name;
        void (ConstantString::*assign)(const ConstantString&);
    } kForms[] = {
        {"Assign", &ConstantString::Assign},
        {"AssignFrom", &ConstantString::AssignFrom},
    };
    for (const auto& form : kForms)
    {
        SCOPED_TRACE(form.name);
        const int freesBefore = m_Allocator.m_Frees;
        {
            ConstantString shared("Shared text", m_Label);
            ConstantString text("Own text", m_Label);
            (text.*form.assign)(shared);
            EXPECT_EQ(text.GetText(), shared.GetText());
            EXPECT_EQ(GetConstantStringRefCount(shared), 2);
            EXPECT_EQ(m_Allocator.m_Frees, freesBefore + 1);

            // The same pointer again, or the handle itself: no count moves, nothing is freed.
            (text.*form.assign)(shared);
            (text.*form.assign)(text);
            EXPECT_EQ(GetConstantStringRefCount(shared), 2);
            EXPECT_EQ(m_Allocator.m_Frees, freesBefore + 1);

            // A built-in name is shared without a count; the block keeps only its other handle.
            const ConstantString builtIn("GameObject", m_Label);
            (text.*form.assign)(builtIn);
            EXPECT_TRUE(text.IsStatic());
            EXPECT_EQ(GetConstantStringRefCount(shared), 1);

            const ConstantString null;
            (text.*form.assign)(null);
            EXPECT_EQ(text.GetText(), nullptr);
        }
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
    }
}

TEST_F(ConstantStringLabel, ClearLeavesTheStaticEmptyTextAndFreesOnlyACountedOne)
{
    ConstantString nullHandle;
    nullHandle.Clear();
    EXPECT_EQ(nullHandle.GetText(), GetTypeTreeCommonEmptyString());
    EXPECT_NE(nullHandle.GetText(), nullptr);
    EXPECT_EQ(m_Allocator.m_Frees, 0);

    ConstantString counted("Counted", m_Label);
    counted.Clear();
    EXPECT_EQ(counted.GetText(), GetTypeTreeCommonEmptyString());
    EXPECT_EQ(m_Allocator.m_Frees, 1);

    // Releasing the static empty text must not touch memory before it.
    counted.Release();
    EXPECT_EQ(counted.GetText(), nullptr);
    EXPECT_EQ(m_Allocator.m_Frees, 1);
}

TEST_F(ConstantStringLabel, ReleasingABuiltInNameChangesNoCountAndFreesNothing)
{
    ConstantString counted("Not built in", m_Label);
    ConstantString builtIn("Transform", m_Label);
    ConstantString copy(builtIn);
    builtIn.Release();
    copy.Release();
    EXPECT_EQ(builtIn.GetText(), nullptr);
    EXPECT_EQ(GetConstantStringRefCount(counted), 1);
    EXPECT_EQ(m_Allocator.m_Frees, 0);
    EXPECT_EQ(m_Allocator.m_Allocations, 1);
}

TEST_F(ConstantStringLabel, ARefusedBlockOrANullTextLeavesANullHandle)
{
    ConstantString text("Before", m_Label);
    m_Allocator.m_FailRequests = true;
    text.AssignText("After the failure", m_Label);
    EXPECT_EQ(text.GetText(), nullptr);
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_EQ(m_Allocator.m_Frees, 1);

    // Built-in names still work: they need no block.
    text.AssignText("Texture2D", m_Label);
    EXPECT_TRUE(text.IsStatic());
    m_Allocator.m_FailRequests = false;

    ConstantString other("Other", m_Label);
    other.AssignText(nullptr, m_Label);
    EXPECT_EQ(other.GetText(), nullptr);
}

TEST(ConstantString, TheLabellessFormCopiesUnderLabelString)
{
    ConstantString text;
    text.AssignText("A name nobody built in");
    EXPECT_EQ(GetConstantStringBlockLabel(text), int32_t(kMemString));
    EXPECT_EQ(GetConstantStringBlockLabel(ConstantString("Transform")), -1);
}

TEST(ConstantString, HandlesCompareByTheirBytes)
{
    const ConstantString counted("Shared name");
    const ConstantString otherBlock("Shared name");
    const ConstantString different("Other name");
    const ConstantString builtIn("int");
    // A pointer into the middle of "unsigned int" is static too, yet a different address.
    ConstantString suffix;
    suffix.AssignText(CommonStringAddressOf("unsigned int") + 9);
    const ConstantString nullHandle;
    ConstantString empty;
    empty.Clear();

    EXPECT_NE(counted.GetText(), otherBlock.GetText());
    EXPECT_TRUE(counted == otherBlock);
    EXPECT_FALSE(counted == different);
    EXPECT_TRUE(suffix.IsStatic());
    EXPECT_TRUE(suffix == builtIn);
    EXPECT_TRUE(nullHandle == empty);
    EXPECT_TRUE(nullHandle.IsEmpty());
    EXPECT_TRUE(counted == "Shared name");
    EXPECT_FALSE(counted == "Shared");
    EXPECT_TRUE(nullHandle == static_cast<const char*>(nullptr));
}

TEST(ConstantStringConcurrency, CopiesReleasedOnManyThreadsLeaveTheCountWhereItStarted)
{
#if defined(QUELT_TSAN)
    constexpr int kRoundsPerThread = 2000;
#else
    constexpr int kRoundsPerThread = 20000;
#endif
    constexpr int kThreadCount = 4;
    ConstantString shared("Shared across threads");
    struct Start
    {
        const ConstantString* shared;
        std::atomic<int> wrongTexts;
    };
    Start start = {&shared, 0};
    std::unique_ptr<Thread[]> threads(new Thread[kThreadCount]);
    for (int i = 0; i < kThreadCount; ++i)
    {
        ASSERT_TRUE(threads[i].Run(
            [](void* data) -> void* {
                Start& start = *static_cast<Start*>(data);
                const ConstantString& source = *start.shared;
                for (int round = 0; round < kRoundsPerThread; ++round)
                {
                    ConstantString first(source);
                    ConstantString second;
                    second = first;
                    if (std::strcmp(second.c_str(), "Shared across threads") != 0)
                        start.wrongTexts.fetch_add(1);
                }
                return nullptr;
            },
            &start));
    }
    for (int i = 0; i < kThreadCount; ++i)
        threads[i].WaitForExit(false);
    EXPECT_EQ(start.wrongTexts.load(), 0);
    EXPECT_EQ(GetConstantStringRefCount(shared), 1);
    EXPECT_STREQ(shared.c_str(), "Shared across threads");
}
