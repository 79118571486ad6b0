#pragma once
// The player-loop entries the graph manager fills: the frame clock before the physics pre-update,
// the fixed clock as the first work of every fixed step, the seven update phases and the deferred
// evaluations right after phase 4.
#include <cstdint>

constexpr int32_t kPlayerLoopEntryPlayablesPrepareFrame = 33;
constexpr int32_t kPlayerLoopEntryPlayablesAdvanceTimes = 40;
constexpr int32_t kPlayerLoopEntryPlayablesPhase0 = 43;
constexpr int32_t kPlayerLoopEntryPlayablesPhase1 = 48;
constexpr int32_t kPlayerLoopEntryPlayablesPhase2 = 63;
constexpr int32_t kPlayerLoopEntryPlayablesPhase3 = 66;
constexpr int32_t kPlayerLoopEntryPlayablesPhase4 = 68;
constexpr int32_t kPlayerLoopEntryPlayablesDeferredEvaluations = 69;
constexpr int32_t kPlayerLoopEntryPlayablesPhase5 = 81;
constexpr int32_t kPlayerLoopEntryPlayablesPhase6 = 93;

/// The phase entries by phase.
constexpr int32_t kPlayerLoopEntryPlayablesPhases[7] = {kPlayerLoopEntryPlayablesPhase0,
    kPlayerLoopEntryPlayablesPhase1, kPlayerLoopEntryPlayablesPhase2, kPlayerLoopEntryPlayablesPhase3,
    kPlayerLoopEntryPlayablesPhase4, kPlayerLoopEntryPlayablesPhase5, kPlayerLoopEntryPlayablesPhase6};

/// Writes the ten functions (each calls the current manager) into their entries. Main thread.
void InstallPlayableLoopEntries();
/// Clears the ten entries. Main thread.
void RemovePlayableLoopEntries();
