#pragma once
// The loop's own state and helpers, shared by the loop and the player's slot bodies; nothing
// outside Runtime/Player/Loop includes this. Main thread.
#include <cstdint>

#include "Runtime/Player/Loop/PlayerLoopSlots.h"

struct PlayerLoopState
{
    /// IsWorldPlaying as taken when the running frame began.
    bool worldPlayingThisFrame = true;
    /// A frame has been rendered and not yet presented.
    bool frameRendered = true;
    /// The next present follows the rendering at once, even on a deferred-present device.
    bool presentAtOnce = true;
    /// The input manager's text-field focus as read at mid-frame.
    bool textFieldFocusAtMidFrame = false;
    /// The last frame number handed to a device that asks for frame numbers.
    uint64_t frameCounter = 0;
};

PlayerLoopState& GetPlayerLoopState();

/// The vertical-sync count that paces this frame: 0 when an XR device paces frames itself or no
/// quality settings are loaded, else the quality level's count.
int32_t GetFrameVSyncCount();
/// The frame-rate cap for a vertical-sync count (see GetFrameRateCap).
float ComputeFrameRateCap(int32_t vSyncCount);
/// Whether the frame limiter runs this frame, and with what rate (0 or less: no limit).
struct FrameLimit
{
    bool runs;
    float framesPerSecond;
};
/// With an XR device the limiter runs with the cap unless the device paces frames itself; without
/// one it stays out when the device's swap interval can pace the vertical-sync count, and otherwise
/// runs with the cap, or 1000 when there is none.
FrameLimit ChooseFrameLimit(int32_t vSyncCount, float cap, int32_t maxDeviceVSyncCount, bool xrDevicePresent, bool xrDevicePacesFrames);
/// One question to the time manager whether a fixed step is due (false without a time manager).
bool StepPlayerLoopFixedTime();
/// Calls a hook entry when it is set.
void InvokePlayerLoopHook(int32_t entry);

/// A player slot body and the entry it is written into.
struct PlayerLoopCoreSlot
{
    int32_t entry;
    PlayerLoopFunction function;
};
extern const PlayerLoopCoreSlot kPlayerLoopCoreSlots[];
extern const int32_t kPlayerLoopCoreSlotCount;
