#pragma once
// The process-wide record of optional per-frame functions that the subsystems fill at start-up,
// and the fixed order in which the player loop walks it.
//
// Every entry has one owner, which writes its function when it starts and null when it stops;
// an empty entry is skipped. Entries 0 to 115 are walked by PlayerLoop (all but 7 and 102) in the
// order of kPlayerLoopOrder; entries 102 and 117 to 128 are hooks that the player's own slot
// bodies call; 7 and 116 are used by nothing. Entries 121 and 122 take a display index and are
// kept apart in `displayEntries`.
//
// Main thread: registration happens at start-up and shut-down, the loop reads on the same thread.
#include <cstdint>

using PlayerLoopFunction = void (*)();
using PlayerLoopDisplayFunction = void (*)(int32_t displayIndex);

/// Entries in the record.
constexpr int32_t kPlayerLoopEntryCount = 129;
/// Positions the loop walks in one frame (with one fixed step).
constexpr int32_t kPlayerLoopPositionCount = 114;

/// The hook entries called by the player's slot bodies.
enum PlayerLoopHookEntry : int32_t
{
    kPlayerLoopHookXRFrame = 102,
    kPlayerLoopHookCanvasFirst = 117,
    kPlayerLoopHookCanvasSecond = 118,
    kPlayerLoopHookCanvasRenderSecond = 119,
    kPlayerLoopHookCanvasRenderFirst = 120,
    kPlayerLoopHookCanvasOverlay = 121,
    kPlayerLoopHookGUIPass = 122,
    kPlayerLoopHookXRBeforeRender = 123,
    kPlayerLoopHookXREndOfFrame = 124,
    kPlayerLoopHookBeforeRenderUnused1 = 125,
    kPlayerLoopHookBeforeRender = 126,
    kPlayerLoopHookBeforeRenderUnused2 = 127,
    kPlayerLoopHookTextUpkeep = 128,
};

/// The record. Entries 121 and 122 live in displayEntries (index entry - 121); their places in
/// `entries` stay null.
struct PlayerLoopSlots
{
    PlayerLoopFunction entries[kPlayerLoopEntryCount];
    PlayerLoopDisplayFunction displayEntries[2];
};

/// The one record of the process: all null before main (constant-initialised).
PlayerLoopSlots& GetPlayerLoopSlots();

/// Writes `function` into `entry` (0..128, not 121 or 122; another entry is a programming error,
/// asserted and ignored); null clears it. Registering replaces.
void SetPlayerLoopEntry(int32_t entry, PlayerLoopFunction function);
/// Writes a display hook into entry 121 or 122; null clears it.
void SetPlayerLoopDisplayEntry(int32_t entry, PlayerLoopDisplayFunction function);
/// Clears every entry of the record.
void ClearPlayerLoopSlots(PlayerLoopSlots& slots);

/// The phase of the frame a position belongs to.
enum class PlayerLoopPhase : uint8_t
{
    kFrame,        // once per frame, positions 0 to 36
    kBeforeFixed,  // position 37
    kFixed,        // once per due fixed step, positions 38 to 50
    kAfterStep,    // after each fixed step, position 51
    kAfterFixed,   // positions 52 to 113
};

/// One position of the walk: the entry called there and its phase.
struct PlayerLoopPosition
{
    uint8_t entry;
    PlayerLoopPhase phase;
};

/// The walk, by position (index = position).
extern const PlayerLoopPosition kPlayerLoopOrder[kPlayerLoopPositionCount];

/// The first position of each phase, and one past the last position.
constexpr int32_t kPlayerLoopBeforeFixedPosition = 37;
constexpr int32_t kPlayerLoopFixedBeginPosition = 38;
constexpr int32_t kPlayerLoopAfterStepPosition = 51;
constexpr int32_t kPlayerLoopAfterFixedBeginPosition = 52;
