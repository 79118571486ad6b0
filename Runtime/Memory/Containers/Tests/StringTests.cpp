/*
 * Tests core::string in its three storage states: up to 15 characters inline, a heap block of
 * capacity + 1 bytes, or a reference to text it does not own. The StringStorage tests build
 * strings under the recording allocator's label and compare its counters before and after an
 * operation, which shows when a block is taken, resized, kept or freed. The String tests check the
 * text behaviour, partly against the standard library. StringTestPrefix and StringTestOwned put a
 * string into the state a row asks for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

namespace
{
// 62 different characters, so a copy that starts at the wrong offset shows up in a comparison. The
// helpers do not check lengths against it, and a row must not ask them for more than that.
const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The first `length` characters of a long alphabet text.
core::string StringTestPrefix(size_t length, MemLabelIdentifier label)
{
    return core::string(kAlphabet, length, label);
}

// An owned string of the given length whose capacity is exactly `capacity`.
core::string StringTestOwned(size_t length, size_t capacity, MemLabelIdentifier label)
{
    core::string text(label);
    // Reserving comes first because it sets the capacity exactly, and Assign then keeps a block
    // that fits. The capacity has to be at least 16, since anything up to 15 would leave the text
    // inline, and it must not be below the length.
    text.reserve(capacity);
    text.Assign(kAlphabet, length);
    return text;
}
}

using StringStorage = RecordingLabelTest;

TEST_F(StringStorage, ConstructionTakesExactlyTheBlockTheTextNeeds)
{
    struct Row
    {
        size_t length;
        bool inlineText;
        size_t blockBytes;  // 0: no block
    };
    const Row rows[] = {
        {0, true, 0},
        {1, true, 0},
        {15, true, 0},   // the longest inline text
        {16, false, 17}, // the shortest heap text: capacity + 1
        {40, false, 41},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.length);
        // The counters run on through the whole test, so every row measures from its own starting
        // value.
        const int before = m_Allocator.m_Allocations;
        {
            core::string text(kAlphabet, row.length, m_Label);
            EXPECT_EQ(text.IsInline(), row.inlineText);
            EXPECT_EQ(text.size(), row.length);
            EXPECT_EQ(text.capacity(), row.inlineText ? 15u : row.length);
            EXPECT_EQ(std::memcmp(text.c_str(), kAlphabet, row.length), 0);
            EXPECT_EQ(text.c_str()[row.length], '\0');
            EXPECT_EQ(m_Allocator.m_Allocations - before, row.blockBytes != 0 ? 1 : 0);
            // The last size is looked at only for rows that allocate; for an inline row it would
            // still hold what an earlier request left there.
            if (row.blockBytes != 0)
            {
                EXPECT_EQ(m_Allocator.m_LastSize, row.blockBytes);
                EXPECT_EQ(m_Allocator.m_LastAlignment, 16u);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(text.c_str()) % 16, 0u);
            }
        }
        // The string went out of scope just above, so its block has to be back already.
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
    }
}

TEST_F(StringStorage, CopyConstructionCopiesIntoExactStorageUnderTheSourceLabel)
{
    const core::string shortText = StringTestPrefix(15, m_Label);
    const core::string longText = StringTestOwned(20, 60, m_Label);
    // Taken after both sources exist, because building longText needs a block of its own.
    const int before = m_Allocator.m_Allocations;

    const core::string shortCopy(shortText);
    EXPECT_TRUE(shortCopy.IsInline());
    EXPECT_EQ(m_Allocator.m_Allocations, before);

    const core::string longCopy(longText);
    EXPECT_EQ(m_Allocator.m_Allocations, before + 1);
    EXPECT_EQ(m_Allocator.m_LastSize, 21u);  // the length, not the source's capacity
    EXPECT_EQ(longCopy.capacity(), 20u);
    EXPECT_EQ(longCopy, longText);
    EXPECT_NE(longCopy.c_str(), longText.c_str());
    EXPECT_EQ(longCopy.GetMemoryLabel(), m_Label);
}

TEST_F(StringStorage, AssignKeepsABlockThatFitsAndReplacesOneThatDoesNot)
{
    struct Row
    {
        const char* name;
        size_t startLength;
        size_t startCapacity;  // 0: start inline
        size_t assignLength;
        bool keepsBlock;
        int allocations;
        int frees;
        size_t newBlockBytes;
        size_t capacityAfter;
    };
    // For the 50 characters, a capacity of 40 is too small, so a block of 50 + 1 bytes is taken
    // and the old one freed. The recording allocator does not count a reallocation as a free, so
    // one free together with one request means that the block was exchanged, not resized.
    const Row rows[] = {
        {"owned 40 takes abc in place", 30, 40, 3, true, 0, 0, 0, 40},
        {"owned 40 takes 40 in place", 30, 40, 40, true, 0, 0, 0, 40},
        {"owned 40 swaps for exactly 51", 30, 40, 50, false, 1, 1, 51, 50},
        {"inline takes 15 in place", 3, 0, 15, true, 0, 0, 0, 15},
        {"inline takes a block of 17 for 16", 3, 0, 16, false, 1, 0, 17, 16},
        {"owned 16 takes empty text in place", 16, 16, 0, true, 0, 0, 0, 16},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        core::string text = row.startCapacity != 0 ? StringTestOwned(row.startLength, row.startCapacity, m_Label)
                                                   : StringTestPrefix(row.startLength, m_Label);
        const char* oldText = text.c_str();
        const int allocations = m_Allocator.Requests();
        const int frees = m_Allocator.m_Frees;
        // This string has the string label and does not touch the counters. It starts ten
        // characters into the alphabet, so text left over from before cannot pass for the new one,
        // and the 52 characters that remain cover the longest row.
        const core::string source = ConstructStringFromCString(kAlphabet + 10);  // not inside `text`

        text.Assign(source.c_str(), row.assignLength);

        EXPECT_EQ(m_Allocator.Requests() - allocations, row.allocations);
        EXPECT_EQ(m_Allocator.m_Frees - frees, row.frees);
        if (row.keepsBlock)
        {
            EXPECT_EQ(text.c_str(), oldText);
        }
        if (row.newBlockBytes != 0)
        {
            EXPECT_EQ(m_Allocator.m_LastSize, row.newBlockBytes);
        }
        EXPECT_EQ(text.size(), row.assignLength);
        EXPECT_EQ(text.capacity(), row.capacityAfter);
        EXPECT_EQ(std::memcmp(text.c_str(), kAlphabet + 10, row.assignLength), 0);
        EXPECT_EQ(text.c_str()[row.assignLength], '\0');
        EXPECT_EQ(text.GetMemoryLabel(), m_Label);
    }
}

TEST_F(StringStorage, AssigningAPartOfTheOwnTextMovesItToTheFrontWithoutAllocating)
{
    struct Row
    {
        size_t length;
        size_t capacity;  // 0: inline
        size_t from;
    };
    // In the second row 28 characters move down by two inside the same buffer. Source and target
    // overlap, so the copy has to allow for that, and the terminator has to follow the moved text.
    const Row rows[] = {
        {12, 0, 2},   // inline
        {30, 40, 2},  // owned
        {30, 40, 0},  // already at the front
        {30, 40, 29}, // the last character only
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.length << " from " << row.from);
        core::string text =
            row.capacity != 0 ? StringTestOwned(row.length, row.capacity, m_Label) : StringTestPrefix(row.length, m_Label);
        const char* oldText = text.c_str();
        const int requests = m_Allocator.Requests();

        // The argument points into the string's own storage, so nothing may release or overwrite
        // it before the characters have been moved.
        text.Assign(text.c_str() + row.from, row.length - row.from);

        EXPECT_EQ(m_Allocator.Requests(), requests);
        EXPECT_EQ(text.c_str(), oldText);
        EXPECT_EQ(text, core::string(kAlphabet + row.from, row.length - row.from));
        EXPECT_EQ(text.c_str()[text.size()], '\0');
    }
}

TEST_F(StringStorage, AssigningAPartOfAReferencedTextCopiesItAndLeavesTheReferencedTextAlone)
{
    const char shared[] = "0123456789abcdefghij";
    struct Row
    {
        size_t from;
        bool inlineAfter;
    };
    const Row rows[] = {
        {2, false},  // 18 characters: a block of 19
        {10, true},  // 10 characters fit inline
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.from);
        core::string text = core::string::CreateReference(shared, 20, m_Label);
        const int allocations = m_Allocator.m_Allocations;

        // The source lies in text the string merely refers to. Moving it to the front in place, as
        // for an owned string, would write into the shared array.
        text.Assign(text.c_str() + row.from, 20 - row.from);

        EXPECT_STREQ(shared, "0123456789abcdefghij");
        EXPECT_EQ(text, core::string(shared + row.from));
        EXPECT_FALSE(text.IsReference());
        EXPECT_EQ(text.IsInline(), row.inlineAfter);
        EXPECT_EQ(m_Allocator.m_Allocations - allocations, row.inlineAfter ? 0 : 1);
        if (!row.inlineAfter)
        {
            // 20 - 2 = 18 characters and a terminator make 19 bytes, which is 21 - 2.
            EXPECT_EQ(m_Allocator.m_LastSize, 21u - row.from);
        }
    }
}

TEST_F(StringStorage, PushBackGrowsByOneAndAppendDoubles)
{
    struct Row
    {
        const char* name;
        size_t length;
        size_t capacity;  // 0: inline
        bool singleCharacterAppend;
        size_t capacityAfter;
    };
    // A full string grows by a single character for push_back, 16 to 17, but doubles for append,
    // 16 to 32, even when append adds just one character. A loop of push_back on a full string
    // therefore changes the capacity at every step.
    const Row rows[] = {
        {"push_back on inline 15", 15, 0, false, 16},
        {"append of one on inline 15", 15, 0, true, 30},
        {"push_back on full owned 16", 16, 16, false, 17},
        {"append of one on full owned 16", 16, 16, true, 32},
        {"push_back with room", 10, 0, false, 15},
        {"append with room", 20, 40, true, 40},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        core::string text =
            row.capacity != 0 ? StringTestOwned(row.length, row.capacity, m_Label) : StringTestPrefix(row.length, m_Label);
        if (row.singleCharacterAppend)
            text.append("!", 1);
        else
            text.push_back('!');
        EXPECT_EQ(text.capacity(), row.capacityAfter);
        if (row.capacityAfter > 15)
        {
            // In the row that appends with room, the 41 bytes come from building the string with
            // capacity 40; the append itself asks for nothing.
            EXPECT_EQ(m_Allocator.m_LastSize, row.capacityAfter + 1);
        }
        EXPECT_EQ(text.size(), row.length + 1);
        EXPECT_EQ(text.back(), '!');
        EXPECT_EQ(text.c_str()[row.length + 1], '\0');
        EXPECT_EQ(std::memcmp(text.c_str(), kAlphabet, row.length), 0);
    }
}

TEST(String, AppendingTheOwnTextWorksWhenTheStorageMoves)
{
    struct Row
    {
        size_t length;
        size_t capacity;  // 0: inline
        size_t from;
        size_t count;
    };
    // The first three rows outgrow their storage: 10 + 10 passes the 15 inline characters, 16 + 16
    // passes 16, and 20 + 10 passes 20. The last reaches 11 and stays where it is.
    const Row rows[] = {
        {10, 0, 0, 10},   // inline to a heap block
        {16, 16, 0, 16},  // owned block reallocated
        {20, 20, 5, 10},  // a middle part
        {8, 0, 2, 3},     // stays inline
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.length << " + [" << row.from << ", " << row.count << ")");
        core::string text =
            row.capacity != 0 ? StringTestOwned(row.length, row.capacity, kMemDefault) : StringTestPrefix(row.length, kMemDefault);
        // Built from the alphabet rather than from the string under test, so the expected text
        // does not depend on appending from own storage.
        core::string expected(kAlphabet, row.length);
        expected.append(kAlphabet + row.from, row.count);

        // The source pointer refers to the storage that is about to be replaced. The characters
        // have to be read before the old storage goes away, or found again in the new one.
        text.append(text.c_str() + row.from, row.count);

        EXPECT_EQ(text, expected);
    }
}

TEST(String, AppendingAStringToItselfYieldsTheTextTwice)
{
    core::string text = StringTestOwned(20, 20, kMemDefault);
    text += text;
    EXPECT_EQ(text, core::string(kAlphabet, 20) + core::string(kAlphabet, 20));
    // Twice the old capacity and the 20 + 20 characters needed are both 40 here.
    EXPECT_EQ(text.capacity(), 40u);
}

TEST_F(StringStorage, AppendingNothingChangesNothing)
{
    core::string text = core::string::CreateReference(kAlphabet, 20, m_Label);
    // An append normally gives a reference its own storage first. With nothing to write, the
    // string has to remain a reference and take no block.
    text.append("", 0);
    text.append(core::string(m_Label));
    EXPECT_TRUE(text.IsReference());
    EXPECT_EQ(m_Allocator.Requests(), 0);
}

TEST_F(StringStorage, ReserveSetsTheCapacityExactlyInEveryState)
{
    struct Row
    {
        const char* name;
        int state;  // 0 inline, 1 owned, 2 reference
        size_t length;
        size_t capacity;
        size_t reserve;
        size_t capacityAfter;
        int allocations;
        int reallocations;
        int frees;
        size_t lastBytes;
    };
    // Reserve can also shrink. 18 characters in a capacity of 40 are resized to 20 + 1 bytes,
    // while a reserve of 10 for five characters fits inline and gives the block back. A request
    // below the length is raised to it: reserving 3 for 30 characters leaves 30 and a block of 31.
    const Row rows[] = {
        {"owned 40 shrinks to 21 bytes", 1, 18, 40, 20, 20, 0, 1, 0, 21},
        {"owned 40 grows to 101 bytes", 1, 30, 40, 100, 100, 0, 1, 0, 101},
        {"owned length 5 moves inline", 1, 5, 40, 10, 15, 0, 0, 1, 0},
        {"inline up to 15 does nothing", 0, 5, 0, 15, 15, 0, 0, 0, 0},
        {"inline 20 takes 21 bytes", 0, 5, 0, 20, 20, 1, 0, 0, 21},
        {"reference 20 takes 21 bytes", 2, 18, 0, 20, 20, 1, 0, 0, 21},
        {"reference up to 15 moves inline", 2, 5, 0, 10, 15, 0, 0, 0, 0},
        {"below the length keeps the length", 1, 30, 40, 3, 30, 0, 1, 0, 31},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        core::string text(m_Label);
        if (row.state == 1)
            text = StringTestOwned(row.length, row.capacity, m_Label);
        else if (row.state == 2)
            text = core::string::CreateReference(kAlphabet, row.length, m_Label);
        else
            text = StringTestPrefix(row.length, m_Label);
        // Read after the string is in its starting state, since building an owned one makes
        // requests too.
        const int allocations = m_Allocator.m_Allocations;
        const int reallocations = m_Allocator.m_Reallocations;
        const int frees = m_Allocator.m_Frees;

        text.reserve(row.reserve);

        EXPECT_EQ(text.capacity(), row.capacityAfter);
        EXPECT_EQ(m_Allocator.m_Allocations - allocations, row.allocations);
        EXPECT_EQ(m_Allocator.m_Reallocations - reallocations, row.reallocations);
        EXPECT_EQ(m_Allocator.m_Frees - frees, row.frees);
        if (row.lastBytes != 0)
        {
            EXPECT_EQ(m_Allocator.m_LastSize, row.lastBytes);
        }
        EXPECT_FALSE(text.IsReference());
        EXPECT_EQ(text, core::string(kAlphabet, row.length));
        EXPECT_EQ(text.c_str()[row.length], '\0');
    }
}

TEST_F(StringStorage, ResizeGrowsToExactlyTheLengthAndKeepsStorageWhenShrinking)
{
    core::string text = StringTestPrefix(10, m_Label);
    // Resizing takes the exact length, 20 + 1 bytes, and does not double as append does.
    text.resize(20);
    EXPECT_EQ(text.size(), 20u);
    EXPECT_EQ(text.capacity(), 20u);
    EXPECT_EQ(m_Allocator.m_LastSize, 21u);
    EXPECT_EQ(text.c_str()[20], '\0');
    // Just the ten old characters are compared; nothing is claimed here about the ten that a
    // resize without a fill character adds.
    EXPECT_EQ(std::memcmp(text.c_str(), kAlphabet, 10), 0);

    const char* block = text.c_str();
    text.resize(4);
    // Shrinking moves the terminator and keeps the block, so growing again up to 20 characters
    // needs no request.
    EXPECT_EQ(text.c_str(), block);
    EXPECT_EQ(text.capacity(), 20u);
    EXPECT_EQ(text, "abcd");

    text.resize(8, '-');
    EXPECT_EQ(text, "abcd----");
}

TEST_F(StringStorage, CopiesOfAReferenceShareItsTextUntilWritten)
{
    const char shared[] = "a referenced text of 31 bytes.";
    // The length leaves out the array's terminator. The string keeps this address, so the array
    // has to outlive the reference and its copies.
    const core::string reference = core::string::CreateReference(shared, sizeof(shared) - 1, m_Label);
    ASSERT_TRUE(reference.IsReference());
    EXPECT_EQ(reference.capacity(), reference.size());

    const core::string copy(reference);
    EXPECT_TRUE(copy.IsReference());
    EXPECT_EQ(copy.c_str(), shared);

    core::string assigned = StringTestOwned(20, 20, m_Label);
    const int frees = m_Allocator.m_Frees;
    assigned.AssignString(reference);
    EXPECT_EQ(m_Allocator.m_Frees - frees, 1);  // its own block is released
    EXPECT_TRUE(assigned.IsReference());
    EXPECT_EQ(assigned.c_str(), shared);
    EXPECT_EQ(assigned.GetMemoryLabel(), m_Label);
    // The count covers the whole test: neither the copy construction nor the assignment took a
    // block.
    EXPECT_EQ(m_Allocator.m_Allocations, 1);  // only the owned string's block
}

TEST(String, WritingToAReferenceGivesItOwnStorageFirst)
{
    const char shared[] = "0123456789abcdefghijklmnopqrstuv";  // 32 characters
    const size_t length = sizeof(shared) - 1;
    struct Row
    {
        const char* name;
        std::function<void(core::string&)> write;
        const char* expected;
    };
    // Some rows do not obviously write. Shortening or clearing has to place a terminator, which
    // would otherwise land in the shared text. The writable data call hands out a pointer and
    // cannot see what is stored through it later, so the text has to be copied before it returns.
    const Row rows[] = {
        {"append", [](core::string& s) { s.append("!"); }, "0123456789abcdefghijklmnopqrstuv!"},
        {"push_back", [](core::string& s) { s.push_back('!'); }, "0123456789abcdefghijklmnopqrstuv!"},
        {"resize", [](core::string& s) { s.resize(4); }, "0123"},
        {"writable data", [](core::string& s) { s.data()[0] = 'X'; }, "X123456789abcdefghijklmnopqrstuv"},
        {"element write", [](core::string& s) { s[1] = 'X'; }, "0X23456789abcdefghijklmnopqrstuv"},
        {"reserve", [](core::string& s) { s.reserve(40); }, "0123456789abcdefghijklmnopqrstuv"},
        {"erase", [](core::string& s) { s.erase(0, 30); }, "uv"},
        {"insert", [](core::string& s) { s.insert(0, "<"); }, "<0123456789abcdefghijklmnopqrstuv"},
        {"pop_back", [](core::string& s) { s.pop_back(); }, "0123456789abcdefghijklmnopqrstu"},
        {"clear", [](core::string& s) { s.clear(); }, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        core::string first = core::string::CreateReference(shared, length, kMemDefault);
        // The edit is made on a copy of the reference, which shows that detaching one string
        // leaves the other still pointing at the shared text.
        core::string second(first);

        row.write(second);

        EXPECT_FALSE(second.IsReference());
        EXPECT_NE(second.c_str(), shared);
        EXPECT_EQ(second, row.expected);
        EXPECT_STREQ(shared, "0123456789abcdefghijklmnopqrstuv");
        EXPECT_TRUE(first.IsReference());
        EXPECT_EQ(first.c_str(), shared);
    }
}

TEST_F(StringStorage, DestroyingAReferenceFreesNothing)
{
    char shared[] = "abcdefghijklmnopqrstu";
    {
        const core::string reference = core::string::CreateReference(shared, 21, m_Label);
        const core::string copy(reference);
        EXPECT_EQ(copy, shared);
    }
    EXPECT_EQ(m_Allocator.m_Frees, 0);
    // Passing the array to the allocator would be counted here and not in m_Frees, because the
    // allocator has no record of that address. Both counters have to be zero.
    EXPECT_EQ(m_Allocator.m_ForeignFrees, 0);
}

TEST_F(StringStorage, MovingStealsAnOwnedBlockOnlyUnderTheSameLabel)
{
    core::string source = StringTestOwned(20, 20, m_Label);
    const char* block = source.c_str();

    core::string moved(std::move(source));
    // The same address shows that the block changed hands. The source must then forget it, or both
    // strings would free it.
    EXPECT_EQ(moved.c_str(), block);
    EXPECT_TRUE(source.empty());
    EXPECT_TRUE(source.IsInline());

    core::string sameLabel(m_Label);
    sameLabel = std::move(moved);
    EXPECT_EQ(sameLabel.c_str(), block);
    EXPECT_EQ(m_Allocator.m_Allocations, 1);

    core::string otherLabel(kMemTempAlloc);
    // A block has to go back to the allocator it came from. A string that keeps its own label
    // therefore cannot adopt one from another label and copies the characters instead.
    otherLabel = std::move(sameLabel);
    EXPECT_NE(otherLabel.c_str(), block);  // copied under its own label
    EXPECT_EQ(otherLabel.GetMemoryLabel(), kMemTempAlloc);
    EXPECT_EQ(otherLabel, core::string(kAlphabet, 20));
    EXPECT_EQ(sameLabel, otherLabel);  // a copy leaves the source intact
}

TEST(String, SwapExchangesTheTextsAndKeepsEachLabel)
{
    core::string first = StringTestPrefix(20, kMemDefault);
    core::string second("short", kMemTempAlloc);
    // The labels stay with the two objects and only the texts change places, including when one
    // text is inline and the other on the heap.
    first.swap(second);
    EXPECT_EQ(first, "short");
    EXPECT_EQ(second, core::string(kAlphabet, 20));
    EXPECT_EQ(first.GetMemoryLabel(), kMemDefault);
    EXPECT_EQ(second.GetMemoryLabel(), kMemTempAlloc);
}

TEST(String, SubstrAndToLowerKeepTheSourceLabel)
{
    const core::string source = core::string::CreateReference("Some MIXED Text Longer Than 15", 30, kMemDefault);
    const core::string piece = source.substr(5, 5);
    EXPECT_EQ(piece, "MIXED");
    EXPECT_EQ(piece.GetMemoryLabel(), kMemDefault);

    const core::string lowered = ToLower(source);
    EXPECT_EQ(lowered, "some mixed text longer than 15");
    EXPECT_EQ(lowered.GetMemoryLabel(), kMemDefault);
    // Lowering writes characters, so the result needs its own storage even though the source is a
    // reference.
    EXPECT_FALSE(lowered.IsReference());
    EXPECT_EQ(source, "Some MIXED Text Longer Than 15");
}

TEST_F(StringStorage, AFailedAllocationLeavesTheTextUnchanged)
{
    core::string text = StringTestPrefix(10, m_Label);
    // Set after the text exists. The ten characters are inline, and the three calls below each
    // need more than 15, so each of them makes a request that is refused.
    m_Allocator.m_FailRequests = true;
    BeginConsoleCapture();
    text.append(kAlphabet, 30);
    text.reserve(40);
    text.resize(50);
    // The refusals are reported on the console. Capturing them keeps the test output quiet and
    // lets the message be checked.
    const std::string report = EndConsoleCapture();
    m_Allocator.m_FailRequests = false;

    EXPECT_EQ(text, core::string(kAlphabet, 10));
    EXPECT_TRUE(text.IsInline());
    EXPECT_NE(report.find("Could not allocate memory"), std::string::npos);
}

TEST(String, ConstructionFromACTextUsesTheStringLabel)
{
    // 15 and 16 characters, the two sides of the inline limit.
    const core::string shortText = ConstructStringFromCString("fifteen chars!!");
    const core::string longText = ConstructStringFromCString("sixteen chars!!!");
    EXPECT_EQ(shortText.GetMemoryLabel(), kMemString);
    EXPECT_TRUE(shortText.IsInline());
    EXPECT_EQ(longText.GetMemoryLabel(), kMemString);
    EXPECT_TRUE(longText.IsOwned());
    EXPECT_EQ(longText.capacity(), 16u);
    EXPECT_EQ(core::string().GetMemoryLabel(), kMemString);
    // Even an empty string returns a terminated text and not null.
    EXPECT_EQ(core::string().c_str()[0], '\0');
}

TEST(String, EqualityComparesLengthsAndBytesButNotLabels)
{
    struct Row
    {
        core::string left;
        core::string right;
        bool equal;
    };
    const Row rows[] = {
        {core::string("abc"), core::string("abc", kMemTempAlloc), true},
        {core::string("abc"), core::string("abcd"), false},  // a prefix is not equal
        {core::string("abcd"), core::string("abc"), false},
        {core::string(""), core::string(kMemDefault), true},
        {core::string("ab\0c", 4), core::string("ab\0d", 4), false},  // bytes after a NUL count
        {core::string("ab\0c", 4), core::string("ab"), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.left.c_str() << " / " << row.right.c_str());
        EXPECT_EQ(row.left == row.right, row.equal);
        EXPECT_EQ(row.left != row.right, !row.equal);
        // A C text ends at its first NUL. Two equal strings with a NUL inside would therefore not
        // match the C text of one another, which is what the strlen condition allows for.
        EXPECT_EQ(row.left == row.right.c_str(), row.equal && std::strlen(row.right.c_str()) == row.right.size());
    }
}

TEST(String, StringEqualsCStringStopsAtTheStringsTerminator)
{
    struct Row
    {
        core::string text;
        const char* other;
        bool equal;
    };
    // In the first row the comparison ends at the NUL after "ab", so the four-character string
    // counts as equal to the two-character text.
    const Row rows[] = {
        {core::string("ab\0d", 4), "ab", true},  // the text after the NUL is not compared
        {core::string("abc"), "abc", true},
        {core::string("abc"), "abcd", false},
        {core::string("abcd"), "abc", false},
        {core::string(""), "", true},
        {core::string(""), "a", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.other);
        EXPECT_EQ(StringEqualsCString(row.text, row.other), row.equal);
    }
    EXPECT_FALSE(core::string("ab\0d", 4) == "ab");  // the operator compares the length
}

TEST(String, OrderingComparesUnsignedBytesAndPutsAPrefixFirst)
{
    struct Row
    {
        const char* left;
        const char* right;
    };
    // 'z' is 122 and \xE9 is 233 as an unsigned byte. As a signed char it would be -23 and sort
    // before the letters.
    const Row lessRows[] = {
        {"abc", "abd"},
        {"abc", "abcd"},
        {"", "a"},
        {"z", "\xE9"},  // bytes from 128 up order after ASCII
        {"Z", "a"},
    };
    for (const Row& row : lessRows)
    {
        SCOPED_TRACE(testing::Message() << row.left << " < " << row.right);
        const core::string left(row.left);
        const core::string right(row.right);
        EXPECT_TRUE(left < right);
        EXPECT_FALSE(right < left);
        EXPECT_TRUE(left < row.right);
        // The operators are tried with a C text on either side as well, since a mixed comparison
        // may take another path than two strings.
        EXPECT_TRUE(row.left < right);
        EXPECT_LT(left.compare(right), 0);
        EXPECT_GT(right.compare(row.left), 0);
    }
    EXPECT_FALSE(core::string("abc") < core::string("abc"));
    EXPECT_EQ(core::string("abc").compare("abc"), 0);
}

TEST(String, FindSearchesFromThePositionAndNeedsTheWholeNeedleToFit)
{
    struct Row
    {
        const char* haystack;
        const char* needle;
        size_t pos;
        size_t expected;
    };
    const size_t npos = core::string::npos;
    // From position 4 of "xabab" a single character is left, too few for "ab". In "aaab" the match
    // at 0 breaks on its third character, and the search has to go on at 1 to find the hit. An
    // empty needle is found at the end, position 5, but not beyond it.
    const Row rows[] = {
        {"xabab", "ab", 0, 1},
        {"xabab", "ab", 2, 3},
        {"xabab", "ab", 4, npos},  // the needle no longer fits
        {"xabab", "ab", 9, npos},
        {"xabab", "abx", 0, npos},
        {"xabab", "xababx", 0, npos},
        {"xabab", "xabab", 0, 0},
        {"aaab", "aab", 0, 1},  // a partial match before the hit
        {"xabab", "", 2, 2},    // an empty needle is found where the search starts
        {"xabab", "", 5, 5},
        {"xabab", "", 6, npos},
        {"", "a", 0, npos},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.haystack << " / " << row.needle << " @" << row.pos);
        const core::string haystack(row.haystack);
        EXPECT_EQ(haystack.find(row.needle, row.pos), row.expected);
        EXPECT_EQ(haystack.find(core::string(row.needle), row.pos), row.expected);
    }
    EXPECT_EQ(npos, ~size_t(0));
}

TEST(String, CharacterAndReverseSearches)
{
    const core::string path("dir/sub/file.ext");
    struct Row
    {
        const char* name;
        size_t result;
        size_t expected;
    };
    const size_t npos = core::string::npos;
    // For the reverse searches the position is the last index where a match may start, and it is
    // inclusive: the slash at 7 is found from 7, but from 6 the answer is 3. "sub" starts at 4, so
    // searching back from 3 finds nothing. The results are computed while this table is built,
    // before the loop compares them.
    const Row rows[] = {
        {"find char", path.find('/'), 3},
        {"find char from", path.find('/', 4), 7},
        {"find char missing", path.find('#'), npos},
        {"rfind char", path.rfind('/'), 7},
        {"rfind char before", path.rfind('/', 6), 3},
        {"rfind char at pos", path.rfind('/', 7), 7},
        {"rfind text", path.rfind("sub"), 4},
        {"rfind text before", path.rfind("sub", 3), npos},
        {"rfind text too long", core::string("ab").rfind("abc"), npos},
        {"find_first_of", path.find_first_of("./"), 3},
        {"find_last_of", path.find_last_of("./"), 12},
        {"find_first_not_of", path.find_first_not_of("dir"), 3},
        {"find_last_not_of", path.find_last_not_of("ext"), 12},
        {"rfind in empty", core::string().rfind('a'), npos},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result, row.expected);
    }
}

namespace
{
// Where a search case is, printed only when it fails.
struct StringSearchPlace
{
    size_t length;
    int trial;
    size_t pos;
};

// Declared in the namespace of the struct, because the streaming happens inside googletest's
// templates, where the operator is found through the type of its argument.
std::ostream& operator<<(std::ostream& stream, const StringSearchPlace& place)
{
    return stream << "length " << place.length << " trial " << place.trial << " pos " << place.pos;
}
} // namespace

TEST(String, EverySearchFormAgreesWithTheStandardStringViewOnMixedBytes)
{
    // Texts over a small alphabet (so that partial matches are common) that includes a NUL and
    // bytes from 128 up, searched from every position for needles cut from the text and beside it.
    const char alphabet[] = {'a', 'b', '\0', '\xFF', '\x80'};
    // A fixed start makes the texts and needles the same in every run, so a reported place can be
    // reached again.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the upper half is used.
        return state >> 16;
    };
    // Lengths on either side of the sixteen-byte blocks of the short search and of the switch to
    // the long one, and needles up to longer than a block.
    for (size_t length : {size_t(0), size_t(1), size_t(7), size_t(15), size_t(16), size_t(17), size_t(31), size_t(33),
             size_t(100), size_t(255), size_t(300)})
    {
        std::string bytes(length, 'a');
        for (char& byte : bytes)
            byte = alphabet[next() % sizeof(alphabet)];
        // The size is passed explicitly, because the bytes may contain NULs that would cut a C
        // text short.
        const core::string text(bytes.data(), bytes.size(), kMemString);
        const std::string_view view(bytes);
        for (int trial = 0; trial < 20; ++trial)
        {
            // The first ten trials use needles of 0 to 4 characters, which hit often; the others
            // go up to 20, longer than a sixteen-byte block.
            const size_t needleLength = next() % (trial < 10 ? 5 : 21);
            std::string needle(needleLength, 'a');
            for (char& byte : needle)
                byte = alphabet[next() % sizeof(alphabet)];
            // Every other trial cuts its needle out of the text, which guarantees that it occurs.
            // The length check also keeps the divisor from being zero.
            if (length > needleLength && trial % 2 == 0)
                needle = bytes.substr(next() % (length - needleLength), needleLength);
            const char ch = alphabet[next() % sizeof(alphabet)];
            // The set forms take a C text, so their sets hold no NUL.
            const char set[] = {alphabet[next() % 2], static_cast<char>(alphabet[3 + next() % 2]), '\0'};
            // Runs two positions past the last character, so that searches from the end and from
            // beyond it are compared too.
            for (size_t pos = 0; pos <= length + 1; ++pos)
            {
                // A trace per position would cost more than the searches; failures name the place.
                const StringSearchPlace where{length, trial, pos};
                // Results can be compared directly because both sides report a miss as the largest
                // size_t.
                EXPECT_EQ(text.find(needle.data(), pos, needle.size()), view.find(needle, pos)) << where;
                EXPECT_EQ(text.rfind(needle.data(), pos, needle.size()), view.rfind(needle, pos)) << where;
                EXPECT_EQ(text.find(ch, pos), view.find(ch, pos)) << where;
                EXPECT_EQ(text.rfind(ch, pos), view.rfind(ch, pos)) << where;
                EXPECT_EQ(text.find_first_of(set, pos), view.find_first_of(set, pos)) << where;
                // Starting one character further in leaves a set of a single character, taken from
                // the bytes from 128 up.
                EXPECT_EQ(text.find_first_of(set + 1, pos), view.find_first_of(set + 1, pos)) << where;
                EXPECT_EQ(text.find_last_of(set, pos), view.find_last_of(set, pos)) << where;
                EXPECT_EQ(text.find_last_of(set + 1, pos), view.find_last_of(set + 1, pos)) << where;
                EXPECT_EQ(text.find_first_not_of(set, pos), view.find_first_not_of(set, pos)) << where;
                EXPECT_EQ(text.find_last_not_of(set, pos), view.find_last_not_of(set, pos)) << where;
            }
        }
    }
}

TEST(String, LongTextSearchesAgreeWithTheStandardStringView)
{
    // Long texts whose needles start with a byte that is rare in them (so the search jumps from
    // one occurrence to the next), or that match the needle's first and last bytes almost
    // everywhere (so the search gives up comparing middles and hands the rest on).
    struct Row
    {
        const char* name;
        std::string text;
        std::vector<std::string> needles;
    };
    std::string sparse(3000, 'a');
    // Since 7 leaves 1 when divided by 3, the index is i % 3 % 2 and the text repeats "aba".
    for (size_t i = 0; i < sparse.size(); ++i)
        sparse[i] = "ab"[(i * 7) % 3 % 2];
    // The rare byte stands at the very start, in two neighbouring places and close to the end, so
    // that jumps of very different lengths are needed.
    for (size_t at : {size_t(0), size_t(17), size_t(700), size_t(701), size_t(2990), size_t(2994)})
        sparse[at] = 'Z';
    const std::string uniform(3000, 'a');
    std::string lateMiss = uniform;
    // Replaces the last 21 characters with as many others, so the length stays 3000. The one 'b'
    // is then at 2979 + 19 = 2998, and the full needle of that row occurs at 2979 and nowhere
    // before.
    lateMiss.replace(2979, 21, std::string(19, 'a') + "ba");
    // The needles include tails of the text, whose match ends on its last byte, one as long as the
    // whole uniform text and one a character longer, which cannot match.
    const Row rows[] = {
        {"rare first byte", sparse,
            {"Zab", "Zb", "Z" + sparse.substr(2995), sparse.substr(2990, 10), sparse.substr(700, 20), "Zq", "Zbbbbb"}},
        {"first and last bytes everywhere", uniform,
            {std::string(20, 'a') + "ba", std::string(40, 'a'), "aba", std::string(3000, 'a'), std::string(3001, 'a')}},
        {"middle mismatch until the end", lateMiss, {std::string(19, 'a') + "ba", std::string(18, 'a') + "ba", "aab"}},
    };
    for (const Row& row : rows)
    {
        const core::string text(row.text.data(), row.text.size(), kMemString);
        const std::string_view view(row.text);
        for (const std::string& needle : row.needles)
        {
            // 701 starts on one of the two neighbouring rare bytes and 702 just behind them. 2995
            // lies past the last one, where a needle that begins with it must not be found.
            for (size_t pos : {size_t(0), size_t(1), size_t(18), size_t(701), size_t(702), size_t(2700), size_t(2995)})
            {
                // The needle is cut to 24 characters in the trace, since some are thousands of
                // characters long.
                SCOPED_TRACE(testing::Message() << row.name << " / " << needle.substr(0, 24) << " @" << pos);
                EXPECT_EQ(text.find(needle.data(), pos, needle.size()), view.find(needle, pos));
            }
        }
    }
}

TEST(String, ToLowerChangesOnlyAsciiCapitals)
{
    struct Row
    {
        const char* source;
        const char* expected;
    };
    // The literal in the first row is split because a hex escape takes in all hex digits that
    // follow, and 'b' and 'C' are hex digits too.
    const Row rows[] = {
        {"\xC3\x84" "bC", "\xC3\x84" "bc"},  // 'Ä' stays, 'C' is lowered
        {"@AZ[`az{", "@az[`az{"},            // the neighbours of the letter ranges stay
        {"", ""},
        {"ALL CAPITALS LONGER THAN FIFTEEN", "all capitals longer than fifteen"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.source);
        const core::string source(row.source, kMemTempAlloc);
        const core::string lowered = ToLower(source);
        EXPECT_EQ(lowered, row.expected);
        EXPECT_EQ(lowered.GetMemoryLabel(), kMemTempAlloc);
        EXPECT_EQ(source, row.source);
    }
}

TEST(String, ConcatenationGivesANewStringUnderTheStringLabelReservedOnce)
{
    const core::string left("left part of it|", kMemTempAlloc);  // 16 characters
    const core::string right("|right part", kMemTempAlloc);
    struct Row
    {
        const char* name;
        core::string result;
        const char* expected;
    };
    // The named operands are under the temporary label, so the string label checked below cannot
    // have been inherited from them.
    const Row rows[] = {
        {"string + string", left + right, "left part of it||right part"},
        {"string + C text", left + "|c", "left part of it||c"},
        {"C text + string", "c" + right, "c|right part"},
        {"C texts", ConcatenateCStrings("first half 1234", "second half"), "first half 1234second half"},
        {"string + char", left + 'x', "left part of it|x"},
        {"empty + empty", ConcatenateCStrings("", ""), ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result, row.expected);
        EXPECT_EQ(row.result.GetMemoryLabel(), kMemString);
        // 16 + 11 characters give a capacity of 27, where an append to a full 16 would have
        // doubled to 32. Results that fit inline report 15.
        EXPECT_EQ(row.result.capacity(), std::max<size_t>(15, row.result.size()));  // no doubling
    }
}

TEST(String, InsertAndEraseKeepTheTerminatorAndClampPositions)
{
    struct Row
    {
        const char* name;
        std::function<void(core::string&)> edit;
        const char* expected;
    };
    // In the row with the own text the source lies inside the string, and the result of 16
    // characters no longer fits inline, so the storage moves during the insertion. Positions past
    // the end are clamped here, whereas std::string throws.
    const Row rows[] = {
        {"insert in the middle", [](core::string& s) { s.insert(3, "--"); }, "abc--defgh"},
        {"insert at the front", [](core::string& s) { s.insert(0, "--"); }, "--abcdefgh"},
        {"insert past the end appends", [](core::string& s) { s.insert(99, "--"); }, "abcdefgh--"},
        {"insert the own text", [](core::string& s) { s.insert(2, s.c_str(), 8); }, "ababcdefghcdefgh"},
        {"erase a range", [](core::string& s) { s.erase(2, 3); }, "abfgh"},
        {"erase to the end", [](core::string& s) { s.erase(5); }, "abcde"},
        {"erase past the end", [](core::string& s) { s.erase(8, 4); }, "abcdefgh"},
        {"erase too many", [](core::string& s) { s.erase(6, 100); }, "abcdef"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        core::string text("abcdefgh");
        row.edit(text);
        EXPECT_EQ(text, row.expected);
        EXPECT_EQ(text.c_str()[text.size()], '\0');
    }
}

TEST(String, SubstrClampsToTheText)
{
    const core::string text("abcdef");
    EXPECT_EQ(text.substr(2), "cdef");
    EXPECT_EQ(text.substr(2, 2), "cd");
    EXPECT_EQ(text.substr(4, 100), "ef");
    EXPECT_EQ(text.substr(6), "");
    // A start beyond the end gives an empty string, where std::string would throw.
    EXPECT_EQ(text.substr(60), "");
}

TEST(String, SelfAssignmentAndClearingAreHarmless)
{
    core::string text("some text longer than fifteen");
    const core::string& alias = text;
    // The 29 characters are in a heap block. Releasing it before reading the source would lose the
    // text, because both are the same object.
    text = alias;
    EXPECT_EQ(text, "some text longer than fifteen");
    // Through a reference, as a self-move happens in real code (clang refuses the plain spelling).
    core::string& same = text;
    // A move that takes the block and then empties the source would leave the string empty here.
    text = std::move(same);
    EXPECT_EQ(text, "some text longer than fifteen");
    text.clear();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.c_str()[0], '\0');
    EXPECT_EQ(text.capacity(), 29u);  // the block is kept
}

TEST(String, WorksAsAnElementOfStandardContainers)
{
    std::vector<core::string> names;
    // Lengths run from 12 to 31, so the growing vector relocates inline strings and heap strings
    // alike.
    for (int i = 0; i < 100; ++i)
        names.push_back(core::string("name number ") + core::string(kAlphabet, static_cast<size_t>(i % 20)));
    EXPECT_EQ(names[42], core::string("name number ") + core::string(kAlphabet, 2));

    std::map<core::string, int> ordered;
    ordered["b"] = 2;
    ordered["a"] = 1;
    ordered["a long key beyond fifteen"] = 3;
    EXPECT_EQ(ordered.begin()->first, "a");
    EXPECT_EQ(ordered.begin()->second, 1);
    // "a" is a prefix of the long key and sorts before it, and both come before "b", so the second
    // entry is the long key.
    EXPECT_EQ(std::next(ordered.begin())->second, 3);

    std::unordered_map<core::string, int> hashed;
    hashed[core::string("key")] = 7;
    hashed[core::string::CreateReference("other key", 9)] = 8;
    // The key was stored under another label. Equality ignores labels, so the hash has to ignore
    // them as well or the lookup would miss.
    EXPECT_EQ(hashed.at(core::string("key", kMemTempAlloc)), 7);
    EXPECT_EQ(hashed.at(core::string("other key")), 8);
    EXPECT_EQ(std::hash<core::string>()(core::string("same")), std::hash<core::string>()(core::string("same", kMemDefault)));
}

TEST(String, LengthsTooLargeToCountAreRefusedAndLeaveTheText)
{
    // Adding to such counts can wrap: with a 64-bit size_t, the four characters of "kept" plus the
    // largest value give 3, which would look as if it fitted.
    const size_t huge[] = {~size_t(0), ~size_t(0) - 1, ~size_t(0) / 2};
    for (size_t count : huge)
    {
        SCOPED_TRACE(count);
        core::string text("kept");
        text.reserve(count);
        text.resize(count);
        // The alphabet has far fewer characters than the count says, so the refusal has to come
        // before any of them is read.
        text.append(kAlphabet, count);
        text.append(count, 'x');
        text.insert(1, kAlphabet, count);
        EXPECT_EQ(text, "kept");
        EXPECT_TRUE(text.IsInline());
    }
}
