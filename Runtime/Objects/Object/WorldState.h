#pragma once
// Process-wide state that the object model's callers consult: which callback contexts are running
// (immediate destruction is refused in some) and whether the world is playing. Main thread.
#include <cstdint>

/// Callback contexts during which immediate destruction is refused.
constexpr uint32_t kDestroyRestrictedInCallbacks = 1;
/// Loaded objects are getting their state applied.
constexpr uint32_t kDestroyRestrictedApplyingLoadedState = 4;
uint32_t GetDestroyRestrictionFlags();
/// Stores the mask; answers the previous one. Main thread.
uint32_t SetDestroyRestrictionFlags(uint32_t flags);
/// True for the whole run of the player (a player's world always plays). Any thread.
bool IsWorldPlaying();
/// Only tests of edit-mode behaviour set it false; the player never does. Main thread.
void SetWorldPlaying(bool playing);
