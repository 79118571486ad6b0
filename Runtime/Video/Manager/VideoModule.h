#pragma once
// The video module's start-up registration (its registration slot): the two player-loop entries
// at engine initialisation, the target-texture entry's removal at clean-up, and the script API
// when the scripting runtime starts. The classes
// register themselves; the manager comes and goes with the player class.

/// Adds one entry to the initialise and clean-up lists of the module callbacks.
void RegisterVideoCallbacks();
/// Installs the update entry (60) and the target-texture entry (94); each does nothing while no
/// manager exists.
void InitializeVideoModule();
/// Takes the target-texture entry off.
void CleanupVideoModule();
/// Registers the player's and the clip's internal calls and routes the players' events to their
/// managed invokers.
void RegisterVideoModuleScripting();
