#pragma once
// The process-wide pool of object event-callback entries. An object holds only the head of its
// list; the entries (user data, next, callback, reference count) are 32-byte blocks of one
// FixedSizePool. Invocation retains every entry first, so a callback may remove itself or any
// other entry: removed entries are not called afterwards and go back to the pool when the
// invocation releases them; entries added meanwhile go in front and are not called by it.
//
// No lock of its own: only the reference counts are atomic. Callers serialise the use of one
// object's list (destruction under the registry lock, other users on the main thread).
#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/Events/ObjectEventCallback.h"

class FixedSizePool;

namespace EventManager
{
/// Puts a new entry (reference count 1) in front of the list; answers the new head.
EventCallbackEntry* AddCallback(ObjectEventCallback callback, void* userData, EventCallbackEntry* head);
/// Unlinks and releases the first entry matching both; answers the new head.
EventCallbackEntry* RemoveCallback(EventCallbackEntry* head, ObjectEventCallback callback, void* userData);
/// Whether an entry matches both.
bool HasCallback(const EventCallbackEntry* head, ObjectEventCallback callback, void* userData);
/// Calls every entry still in the list with (user data, object, event code), in list order.
void InvokeCallbacks(EventCallbackEntry* head, Object* object, int32_t eventCode);
/// Releases every entry; the caller clears its head.
void RemoveAllCallbacks(EventCallbackEntry* head);

/// The pool, named "EventManager"; null outside the runtime initialisation and clean-up.
const FixedSizePool* GetPool();
/// Entries taken from the pool and not yet returned (tests and reports).
size_t GetLiveEntryCount();
/// Creates the pool unless it exists. Runtime initialisation.
void Create();
/// Releases the pool. Runtime clean-up.
void Destroy();
} // namespace EventManager
