/*
 * Checks the player loop's order against a line of text. ParseOrderLine turns that line into entry
 * and phase pairs, which the first test compares with kPlayerLoopOrder, and ExpectedFrame expands
 * the same pairs into the calls of one frame. The walk tests put recorders into the slots, run
 * PlayerLoop and compare the record with that expansion. They also cover a missing time manager
 * and a loop called from inside itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/Tests/PlayerLoopTestSupport.h"

namespace
{
// The walk as the loop's design states it, kept as text so that the table is checked against it
// rather than against a second copy of itself.
constexpr const char* kOrderLine =
    "entries 0, 1, 3, 2, 4, 5, 6, 8 to 28, 37, 29 to 36 (frame); 38 (before fixed); 39, 52, 40 to 50 "
    "(fixed); 51 (after step); 53, 54, 55, 56, 61, 57, 58, 59, 60, 62 to 76, 81, 82, 114, 77, 78, 79, "
    "83 to 92, 80, 93, 94, 95, 115, 96 to 101, 113, 103 to 112 (after fixed).";

struct ParsedPosition
{
    int32_t entry;
    PlayerLoopPhase phase;
};

// An unknown name fails the test through the expectation but still returns a phase, so parsing
// goes on to the end of the line.
PlayerLoopPhase PhaseNamed(const std::string& name)
{
    if (name == "frame")
        return PlayerLoopPhase::kFrame;
    if (name == "before fixed")
        return PlayerLoopPhase::kBeforeFixed;
    if (name == "fixed")
        return PlayerLoopPhase::kFixed;
    if (name == "after step")
        return PlayerLoopPhase::kAfterStep;
    EXPECT_EQ(name, "after fixed");
    return PlayerLoopPhase::kAfterFixed;
}

// "a, b, c to d (phase); ..." -> one position per entry, each group tagged with its phase.
std::vector<ParsedPosition> ParseOrderLine(std::string text)
{
    const std::string prefix = "entries ";
    EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
    text.erase(0, prefix.size());
    std::vector<ParsedPosition> positions;
    // Entries whose phase is not known yet, because the line names the phase only after the group
    // it applies to.
    std::vector<int32_t> pending;
    size_t at = 0;
    while (at < text.size())
    {
        if (text[at] == ' ' || text[at] == ',' || text[at] == ';' || text[at] == '.')
        {
            ++at;
        }
        else if (text[at] == '(')
        {
            // For "(fixed)" with the opening bracket at 0, close is 6 and the name is the 5
            // characters from position 1.
            const size_t close = text.find(')', at);
            const PlayerLoopPhase phase = PhaseNamed(text.substr(at + 1, close - at - 1));
            for (int32_t entry : pending)
                positions.push_back({entry, phase});
            pending.clear();
            at = close + 1;
        }
        else if (text.compare(at, 3, "to ") == 0)
        {
            // The first number of a range is already the last pending entry, so counting starts
            // one above it: for "8 to 28" the 8 is in the list and 9 to 28 are added here.
            at += 3;
            char* end = nullptr;
            const long last = std::strtol(text.c_str() + at, &end, 10);
            for (int32_t entry = pending.back() + 1; entry <= last; ++entry)
                pending.push_back(entry);
            at = end - text.c_str();
        }
        else
        {
            char* end = nullptr;
            pending.push_back(static_cast<int32_t>(std::strtol(text.c_str() + at, &end, 10)));
            EXPECT_NE(end, text.c_str() + at) << "unexpected text at " << text.substr(at);
            // strtol consumed nothing, so the position would not move and the loop would never
            // end.
            if (end == text.c_str() + at)
                break;
            at = end - text.c_str();
        }
    }
    // Entries left here belong to a group without a phase and would be missing from the result.
    EXPECT_TRUE(pending.empty());
    return positions;
}

// The entries one frame calls with `fixedSteps` due steps, according to the order line.
std::vector<int32_t> ExpectedFrame(int32_t fixedSteps)
{
    std::vector<int32_t> frame;
    // Collects the fixed and after step entries, 14 in the current line, which repeat together as
    // one block.
    std::vector<int32_t> step;
    for (const ParsedPosition& position : ParseOrderLine(kOrderLine))
    {
        const bool repeated = position.phase == PlayerLoopPhase::kFixed || position.phase == PlayerLoopPhase::kAfterStep;
        if (repeated)
        {
            step.push_back(position.entry);
            continue;
        }
        // The first after fixed entry marks the end of the block, which goes in fixedSteps times
        // before it. Clearing it makes this happen once. With 3 steps, 42 calls stand between
        // entries 38 and 53; with 0 steps, 53 follows 38 directly.
        if (position.phase == PlayerLoopPhase::kAfterFixed && !step.empty())
        {
            for (int32_t i = 0; i < fixedSteps; ++i)
                frame.insert(frame.end(), step.begin(), step.end());
            step.clear();
        }
        frame.push_back(position.entry);
    }
    return frame;
}

std::string Describe(const std::vector<int32_t>& entries)
{
    std::ostringstream text;
    for (int32_t entry : entries)
        text << entry << ' ';
    return text.str();
}
} // namespace

TEST(PlayerLoopOrder, TheTableIsTheWalkOfTheOrderLinePositionByPosition)
{
    const std::vector<ParsedPosition> parsed = ParseOrderLine(kOrderLine);
    // Has to stop the test on a mismatch, because the loop below indexes parsed up to the table's
    // count. The line yields 114 positions: 0 to 115 without 7 and 102.
    ASSERT_EQ(parsed.size(), static_cast<size_t>(kPlayerLoopPositionCount));
    for (int32_t position = 0; position < kPlayerLoopPositionCount; ++position)
    {
        SCOPED_TRACE(position);
        EXPECT_EQ(kPlayerLoopOrder[position].entry, parsed[position].entry);
        EXPECT_EQ(kPlayerLoopOrder[position].phase, parsed[position].phase);
    }
    // The phase boundaries the loop walks by.
    EXPECT_EQ(kPlayerLoopOrder[kPlayerLoopBeforeFixedPosition].phase, PlayerLoopPhase::kBeforeFixed);
    EXPECT_EQ(kPlayerLoopOrder[kPlayerLoopFixedBeginPosition].phase, PlayerLoopPhase::kFixed);
    EXPECT_EQ(kPlayerLoopOrder[kPlayerLoopAfterStepPosition].phase, PlayerLoopPhase::kAfterStep);
    EXPECT_EQ(kPlayerLoopOrder[kPlayerLoopAfterFixedBeginPosition].phase, PlayerLoopPhase::kAfterFixed);
}

using PlayerLoopWalkTest = PlayerLoopTest;

TEST_F(PlayerLoopWalkTest, OneFrameCallsEveryEntryInOrderWithTheFixedPassRepeatedPerDueStep)
{
    FillEveryEntryWithItsRecorder();
    for (int32_t dueSteps : {0, 1, 3})
    {
        SCOPED_TRACE(dueSteps);
        // Each pass reuses the fixture's time manager and restarts its clocks, so steps left from
        // the previous count do not carry over. The record is cleared for the same reason.
        InstallTimeManagerWithDueFixedSteps(dueSteps);
        RecordedPlayerLoopEntries().clear();
        PlayerLoop();
        const std::vector<int32_t> expected = ExpectedFrame(dueSteps);
        EXPECT_EQ(RecordedPlayerLoopEntries(), expected)
            << "called:   " << Describe(RecordedPlayerLoopEntries()) << "\nexpected: " << Describe(expected);
    }
}

TEST_F(PlayerLoopWalkTest, WithoutATimeManagerNoFixedStepRunsAndEmptyEntriesAreSkipped)
{
    SetPlayerLoopEntry(0, PlayerLoopRecorderFor(0));
    // Entry 42 lies in the fixed phase, so its absence from the record shows that no step ran.
    // Entries 0 and 112 are the first and last of the walk, which shows that the empty slots
    // between them do not stop it.
    SetPlayerLoopEntry(42, PlayerLoopRecorderFor(42));
    SetPlayerLoopEntry(112, PlayerLoopRecorderFor(112));
    PlayerLoop();
    EXPECT_EQ(RecordedPlayerLoopEntries(), (std::vector<int32_t>{0, 112}));
}

namespace
{
// Takes the place of a recorder. The -1 marks where the nested call was made, and anything that
// call ran would be recorded right after it.
void CallTheLoopAgain()
{
    RecordedPlayerLoopEntries().push_back(-1);
    PlayerLoop();
}
} // namespace

TEST_F(PlayerLoopWalkTest, ARecursiveCallLogsTheErrorOnceAndTheOuterFrameCarriesOn)
{
    FillEveryEntryWithItsRecorder();
    // Entry 62 is in the after fixed phase, so it is called once per frame whatever the number of
    // steps, and one error is expected.
    SetPlayerLoopEntry(62, &CallTheLoopAgain);
    InstallTimeManagerWithDueFixedSteps(1);
    LogCapture capture;
    PlayerLoop();

    int errors = 0;
    // Counts by the exact message, so other log entries written during the frame do not affect the
    // result.
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        if (entry.message ==
            "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
            "Please contact Customer Support with a sample project so that we can reproduce the problem and "
            "troubleshoot it.")
        {
            ++errors;
            EXPECT_EQ(entry.type, kLogTypeError);
        }
    }
    EXPECT_EQ(errors, 1);
    // The whole frame is expected with only 62 replaced by the marker. This proves both that the
    // nested call ran no entry and that the outer walk went on after it.
    std::vector<int32_t> expected = ExpectedFrame(1);
    for (int32_t& entry : expected)
        if (entry == 62)
            entry = -1;
    EXPECT_EQ(RecordedPlayerLoopEntries(), expected);

    // The guard is down again: the next frame runs.
    RecordedPlayerLoopEntries().clear();
    // Entry 62 still calls the loop again in this frame, so the check is only that entries were
    // called.
    PlayerLoop();
    EXPECT_FALSE(RecordedPlayerLoopEntries().empty());
}
