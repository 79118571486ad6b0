#pragma once
// Objects given up on a thread that must not destroy them (the managed runtime's finaliser thread,
// above all) wait here for the main thread: each entry is the object and the function that
// disposes of it. The main thread drains the queue in every frame's upkeep, at clean-up and
// wherever a user needs the queued objects gone first. Never freed: a finaliser may queue until
// the process ends.
#include <cstddef>

using MainThreadDisposeFunction = void (*)(void* object);

/// Queues `dispose(object)` for the main thread's next drain. Any thread; a null object does nothing.
void QueueMainThreadDisposal(MainThreadDisposeFunction dispose, void* object);
/// `dispose(object)` at once on the main thread, queued on any other. A null object does nothing.
void DisposeOnMainThread(MainThreadDisposeFunction dispose, void* object);
/// Disposes the queued objects in the order they came. What a disposal queues waits for the next
/// drain. Main thread.
void DisposeQueuedOnMainThread();
/// How many queued objects wait for `dispose`. Any thread.
size_t GetQueuedMainThreadDisposalCount(MainThreadDisposeFunction dispose);
