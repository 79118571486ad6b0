#pragma once
// Marks the calling thread as inside a read of a stored object for as long as a scope lives. A
// reference resolved from inside a read may produce its target (the thread holds the manager's
// main mutex); any other thread only looks objects up, so it never takes the main mutex inside
// the pending mutex.
#include <cstdint>

/// Reads of stored objects the calling thread is inside of.
inline thread_local int32_t t_StoredObjectReadDepth = 0;

/// Counts the calling thread into a read while it lives. The reading thread.
class StoredObjectReadScope
{
public:
    StoredObjectReadScope() { ++t_StoredObjectReadDepth; }
    ~StoredObjectReadScope() { --t_StoredObjectReadDepth; }
    StoredObjectReadScope(const StoredObjectReadScope&) = delete;
    StoredObjectReadScope& operator=(const StoredObjectReadScope&) = delete;
};

/// True while the calling thread is inside a read of a stored object. Any thread.
inline bool IsInsideStoredObjectRead()
{
    return t_StoredObjectReadDepth > 0;
}
