/*
 * Exercises a slot that holds one pointer and falls back to a default, using three functions whose
 * answers 1, 2 and 3 tell which one is in place. The fixture's tests share one global slot, and
 * the last test uses a local slot without a default.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
int SeamSlotTestDefaultAnswer()
{
    return 1;
}

int SeamSlotTestInstalledAnswer()
{
    return 2;
}

int SeamSlotTestSuccessorAnswer()
{
    return 3;
}

using SeamSlotTestHook = int (*)();

// constinit proves the slot is constant-initialised, so it is valid before any constructor runs.
constinit SeamSlot<SeamSlotTestHook> g_SeamSlotTestSlot{&SeamSlotTestDefaultAnswer};

class SeamSlotTest : public testing::Test
{
protected:
    // The slot is global, so each test must hand it back with the default in place or the next one
    // would start with a leftover hook.
    void TearDown() override { g_SeamSlotTestSlot.Set(nullptr); }
};
} // namespace

TEST_F(SeamSlotTest, AnswersTheDefaultUntilSomethingIsInstalledAndNullPutsTheDefaultBack)
{
    EXPECT_TRUE(g_SeamSlotTestSlot.IsDefault());
    EXPECT_EQ(g_SeamSlotTestSlot.Get()(), 1);

    g_SeamSlotTestSlot.Set(&SeamSlotTestInstalledAnswer);
    EXPECT_FALSE(g_SeamSlotTestSlot.IsDefault());
    EXPECT_EQ(g_SeamSlotTestSlot.Get()(), 2);

    g_SeamSlotTestSlot.Set(nullptr);
    EXPECT_TRUE(g_SeamSlotTestSlot.IsDefault());
    EXPECT_EQ(g_SeamSlotTestSlot.Get(), g_SeamSlotTestSlot.GetDefault());
}

TEST_F(SeamSlotTest, ResetIfRemovesOnlyThePointerItWasGiven)
{
    struct Row
    {
        const char* name;
        SeamSlotTestHook installed;
        SeamSlotTestHook expected;
        bool reset;
        int answerAfter;
    };
    const Row rows[] = {
        {"the installed hook is removed", &SeamSlotTestInstalledAnswer, &SeamSlotTestInstalledAnswer, true, 1},
        {"a successor's hook stays", &SeamSlotTestSuccessorAnswer, &SeamSlotTestInstalledAnswer, false, 3},
        {"nothing to remove while the default is in place", nullptr, &SeamSlotTestInstalledAnswer, false, 1},
        {"the default itself is never 'removed'", nullptr, &SeamSlotTestDefaultAnswer, false, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A null entry puts the default back, so no row depends on what the row before it left. In
        // the successor row the slot holds 3's function while 2's is given, so nothing is removed
        // and the answer stays 3.
        g_SeamSlotTestSlot.Set(row.installed);
        EXPECT_EQ(g_SeamSlotTestSlot.ResetIf(row.expected), row.reset);
        EXPECT_EQ(g_SeamSlotTestSlot.Get()(), row.answerAfter);
    }
}

TEST(SeamSlot, ASlotWithoutADefaultAnswersNullWhileEmpty)
{
    int value = 7;
    // Holds an object pointer instead of a function. With no default given, null is what an empty
    // slot answers.
    SeamSlot<const int*> slot;
    EXPECT_EQ(slot.Get(), nullptr);
    slot.Set(&value);
    EXPECT_EQ(*slot.Get(), 7);
    slot.Set(nullptr);
    EXPECT_EQ(slot.Get(), nullptr);
}
