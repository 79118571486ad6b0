#pragma once
// The engine core that brackets the whole of the player's main: the main thread's identity and
// temporary allocators, the global file system and the registered runtime initialisations.
// Main thread.

/// Once per process (a second call does nothing): records the calling thread as the main thread,
/// builds its temporary allocators, creates the file system and runs the registered
/// initialisations in their order.
void InitializeEngineCore();
/// Only after InitializeEngineCore, once: runs the registered clean-ups in reverse, destroys the
/// file system, clears its current folder, runs every allocator's frame maintenance with clean-up
/// and frees the log handlers.
void ShutdownEngineCore();
/// Whether InitializeEngineCore ran and ShutdownEngineCore has not.
bool IsEngineCoreInitialized();
