/*
 * Pins down where the playables entries sit in the player loop and that they are filled. Entry
 * numbers name an entry and say nothing about its order, so PositionOf first turns each number
 * into its place in kPlayerLoopOrder and the tests compare those places. The second test makes no
 * manager of its own and reads the slots as start-up left them.
 */
#include <gtest/gtest.h>

#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Playables/Manager/PlayableLoopEntries.h"

namespace
{
// The walk position of an entry, -1 when the loop does not walk it.
int32_t PositionOf(int32_t entry)
{
    // A linear search that returns the first match, so an entry listed twice would be judged by
    // its earlier position.
    for (int32_t position = 0; position < kPlayerLoopPositionCount; ++position)
        if (kPlayerLoopOrder[position].entry == entry)
            return position;
    return -1;
}

// Neighbours owned by other subsystems, by entry number.
constexpr int32_t kScriptsFixedUpdateEntry = 42;
constexpr int32_t kLegacyAnimationFixedEntry = 44;
constexpr int32_t kPhysicsFixedStepEntry = 46;
constexpr int32_t kFixedDelayedCallsEntry = 49;
constexpr int32_t kPhysicsPreUpdateEntry = 34;
constexpr int32_t kScriptsUpdateEntry = 62;
constexpr int32_t kLegacyAnimationFrameEntry = 67;
constexpr int32_t kRenderingEntry = 96;

// States that the entry's position equals the neighbour's position plus the offset: -1 is right
// before it, 1 right after it. The text is printed when the row fails.
struct NeighbourCase
{
    const char* what;
    int32_t entry;
    int32_t neighbour;
    int32_t offset;
};

TEST(PlayableLoopEntries, SitBetweenTheirNeighbours)
{
    // Phase 0 has two rows, which together fix it as the single entry between the scripts'
    // FixedUpdate and the legacy animation's fixed step. The fixed clock's row compares the entry
    // with itself, so it merely proves that the loop walks it; its real place is checked after the
    // table.
    const NeighbourCase cases[] = {
        {"the frame clock right before the physics pre-update", kPlayerLoopEntryPlayablesPrepareFrame, kPhysicsPreUpdateEntry, -1},
        {"the fixed clock as the first work of a fixed step", kPlayerLoopEntryPlayablesAdvanceTimes,
            kPlayerLoopEntryPlayablesAdvanceTimes, 0},
        {"phase 0 right after the scripts' FixedUpdate", kPlayerLoopEntryPlayablesPhase0, kScriptsFixedUpdateEntry, 1},
        {"phase 0 right before the legacy animation's fixed step", kPlayerLoopEntryPlayablesPhase0,
            kLegacyAnimationFixedEntry, -1},
        {"phase 1 right before the fixed delayed calls", kPlayerLoopEntryPlayablesPhase1, kFixedDelayedCallsEntry, -1},
        {"phase 2 right after the scripts' Update", kPlayerLoopEntryPlayablesPhase2, kScriptsUpdateEntry, 1},
        {"phase 4 right after the legacy animation's frame step", kPlayerLoopEntryPlayablesPhase4,
            kLegacyAnimationFrameEntry, 1},
        {"the deferred evaluations right after phase 4", kPlayerLoopEntryPlayablesDeferredEvaluations,
            kPlayerLoopEntryPlayablesPhase4, 1},
        {"phase 6 four positions before rendering", kPlayerLoopEntryPlayablesPhase6, kRenderingEntry, -4},
    };
    for (const NeighbourCase& row : cases)
    {
        // Needed because a missing entry gives -1, which could pass as a position: with a
        // neighbour at 0 and an offset of -1 the comparison below would hold.
        ASSERT_GE(PositionOf(row.entry), 0) << row.what;
        EXPECT_EQ(PositionOf(row.entry), PositionOf(row.neighbour) + row.offset) << row.what;
    }
    // Measured from the start of the fixed-step part, as this entry has no neighbour row of its
    // own.
    EXPECT_EQ(PositionOf(kPlayerLoopEntryPlayablesAdvanceTimes), kPlayerLoopFixedBeginPosition + 2);
    EXPECT_LT(PositionOf(kPlayerLoopEntryPlayablesPhase1), PositionOf(kFixedDelayedCallsEntry));
    // With the check above, this puts phase 1 after the physics step and before the delayed calls.
    EXPECT_GT(PositionOf(kPlayerLoopEntryPlayablesPhase1), PositionOf(kPhysicsFixedStepEntry));
    // The phases run in their order within their parts of the frame.
    for (int32_t phase = 2; phase < 6; ++phase)
        EXPECT_LT(PositionOf(kPlayerLoopEntryPlayablesPhases[phase]), PositionOf(kPlayerLoopEntryPlayablesPhases[phase + 1]));
}

TEST(PlayableLoopEntries, AreFilledByTheManagerMadeAtStartUp)
{
    // A null slot means that nothing is called at that position, so a missing installation would
    // show as graphs that silently never run.
    const PlayerLoopSlots& slots = GetPlayerLoopSlots();
    for (int32_t entry : {kPlayerLoopEntryPlayablesPrepareFrame, kPlayerLoopEntryPlayablesAdvanceTimes,
             kPlayerLoopEntryPlayablesDeferredEvaluations})
        EXPECT_NE(slots.entries[entry], nullptr) << entry;
    for (int32_t entry : kPlayerLoopEntryPlayablesPhases)
        EXPECT_NE(slots.entries[entry], nullptr) << entry;
}
} // namespace
