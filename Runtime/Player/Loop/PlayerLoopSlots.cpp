/*
 * Holds the process-wide function record and the fixed table that gives each loop position its
 * entry and phase. The two setters split entries by signature: functions without arguments go into
 * one array, the two that take a display index into another. Both setters reject a wrong entry
 * before they touch the record, and nothing here takes a lock.
 */
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

#include "Runtime/Core/Logging/Assert.h"

namespace
{
// Constant initialisation means a registration made from another file's static constructor already
// finds the null record and is not wiped afterwards.
constinit PlayerLoopSlots s_PlayerLoopSlots{};

// These helpers serve the phases with many positions; the two phases of a single position are
// written out in the table.
constexpr PlayerLoopPosition Frame(uint8_t entry) { return {entry, PlayerLoopPhase::kFrame}; }
constexpr PlayerLoopPosition Fixed(uint8_t entry) { return {entry, PlayerLoopPhase::kFixed}; }
constexpr PlayerLoopPosition After(uint8_t entry) { return {entry, PlayerLoopPhase::kAfterFixed}; }

bool IsDisplayEntry(int32_t entry)
{
    return entry == kPlayerLoopHookCanvasOverlay || entry == kPlayerLoopHookGUIPass;
}
} // namespace

// One row per position. The entry numbers are fixed: each subsystem writes its functions into its
// own entries, so a change here moves another subsystem's step to a different moment of the frame.
const PlayerLoopPosition kPlayerLoopOrder[kPlayerLoopPositionCount] = {
    // Once per frame.
    Frame(0), Frame(1), Frame(3), Frame(2), Frame(4), Frame(5), Frame(6), Frame(8), Frame(9),
    Frame(10), Frame(11), Frame(12), Frame(13), Frame(14), Frame(15), Frame(16), Frame(17),
    Frame(18), Frame(19), Frame(20), Frame(21), Frame(22), Frame(23), Frame(24), Frame(25),
    Frame(26), Frame(27), Frame(28), Frame(37), Frame(29), Frame(30), Frame(31), Frame(32),
    Frame(33), Frame(34), Frame(35), Frame(36),
    // Before the fixed steps.
    {38, PlayerLoopPhase::kBeforeFixed},
    // Every due fixed step.
    Fixed(39), Fixed(52), Fixed(40), Fixed(41), Fixed(42), Fixed(43), Fixed(44), Fixed(45),
    Fixed(46), Fixed(47), Fixed(48), Fixed(49), Fixed(50),
    {51, PlayerLoopPhase::kAfterStep},
    // After the fixed steps.
    After(53), After(54), After(55), After(56), After(61), After(57), After(58), After(59),
    After(60), After(62), After(63), After(64), After(65), After(66), After(67), After(68),
    After(69), After(70), After(71), After(72), After(73), After(74), After(75), After(76),
    After(81), After(82), After(114), After(77), After(78), After(79), After(83), After(84),
    After(85), After(86), After(87), After(88), After(89), After(90), After(91), After(92),
    After(80), After(93), After(94), After(95), After(115), After(96), After(97), After(98),
    After(99), After(100), After(101), After(113), After(103), After(104), After(105), After(106),
    After(107), After(108), After(109), After(110), After(111), After(112),
};

PlayerLoopSlots& GetPlayerLoopSlots()
{
    return s_PlayerLoopSlots;
}

void SetPlayerLoopEntry(int32_t entry, PlayerLoopFunction function)
{
    // One result feeds both the assertion and the return below, so an index such as 129 or -1 does
    // not reach the array.
    const bool valid = entry >= 0 && entry < kPlayerLoopEntryCount && !IsDisplayEntry(entry);
    QUELT_ASSERT(valid, "a player-loop entry out of the record, or a display entry without its index");
    if (!valid)
        return;
    s_PlayerLoopSlots.entries[entry] = function;
}

void SetPlayerLoopDisplayEntry(int32_t entry, PlayerLoopDisplayFunction function)
{
    QUELT_ASSERT(IsDisplayEntry(entry), "only entries 121 and 122 take a display index");
    if (!IsDisplayEntry(entry))
        return;
    // Entry 121 lands at index 0 and entry 122 at index 1; the check above keeps the subtraction
    // inside the two-element array.
    s_PlayerLoopSlots.displayEntries[entry - kPlayerLoopHookCanvasOverlay] = function;
}

void ClearPlayerLoopSlots(PlayerLoopSlots& slots)
{
    // Assigning a value-initialised record nulls both arrays at once, the display functions
    // included.
    slots = PlayerLoopSlots{};
}
