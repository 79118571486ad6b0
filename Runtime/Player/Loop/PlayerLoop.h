#pragma once
// One frame of the engine: PlayerLoop walks the player-loop slots (PlayerLoopSlots.h) in their
// fixed order, with the fixed-step slots repeated for every step the time manager says is due.
// The player's own slot bodies (PlayerLoopCoreSlots.h) are written into their entries by
// RegisterPlayerLoopSlots; everything else in the record belongs to other subsystems.
//
// Main thread only: the loop, every slot and the loop state below. The re-entry guard is a plain
// flag set and cleared on that thread.
#include <cstdint>

/// Runs one frame. A call made while a frame runs logs the recursion error and returns at once,
/// leaving the running frame alone. Main thread.
void PlayerLoop();

/// Writes the player's own slot bodies into their entries (the second delayed-call entry
/// included). Once, during engine initialisation. Main thread.
void RegisterPlayerLoopSlots();

/// The world-playing value taken when the current frame began (true before the first frame).
bool IsWorldPlayingThisFrame();

/// True for the whole run: nothing in the player turns rendering off. Any thread.
bool IsRenderingEnabled();

/// The script-facing frame-rate target, stored and read unchanged; 0 or less means no target
/// (-1 at start). Main thread.
void SetTargetFrameRate(int32_t framesPerSecond);
int32_t GetTargetFrameRate();

/// The frame-rate cap of this frame's pacing, in frames per second: from the quality level's
/// vertical-sync count and the display's refresh rate, else from the target frame rate, at most
/// 1000; -1 when there is no cap. Main thread.
float GetFrameRateCap();

/// Closes the rendered frame: device upkeep, frame number, back buffer active, frame rendered;
/// with `present`, ends the device frame and presents at once. Main thread.
void FinishRenderedFrame(bool present);
/// Presents the rendered frame (unless an XR device presents it itself). Main thread.
void PresentRenderedFrame();

/// The canvas hooks, for the camera rendering and the screenshot code: entries 117 then 118,
/// 120 then 119, and the display hooks 121 and 122; each only when set. Main thread.
void InvokeCanvasHooks();
void InvokeCanvasRenderHooks();
void InvokeCanvasOverlayHook(int32_t displayIndex);
void InvokeGUIHook(int32_t displayIndex);
