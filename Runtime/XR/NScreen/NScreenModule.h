#pragma once
// The NScreen module's place among the optional modules (slot kModuleSlotVR3): it registers the
// bridge class and, with "-nscreenid N" on the command line, connects a bridge at engine
// initialisation and runs it every frame. Main thread.

class NScreenBridge;

/// Registers class 280 and the module's lifecycle entries.
void RegisterNScreenModule();
/// The engine-initialisation entry: nothing without "nscreenid"; otherwise the bridge connects to
/// the host's segment and its update fills its player-loop entry. Without a host the player runs
/// on without it.
void InitializeNScreenModule();
/// The engine-cleanup entry: the bridge disconnects and is destroyed.
void CleanupNScreenModule();
/// The running bridge, or null.
NScreenBridge* GetNScreenBridge();
