#pragma once
// How an object is being created: passed to every class factory and constructor and to
// CreateObjectOfType, which decides by it whether and how the new object is registered.
#include <cstdint>

enum ObjectCreationMode : int32_t
{
    /// Registered under the registry lock.
    kCreateObjectDefault = 0,
    /// Made by a loading thread: an object given an ID is not registered; the loader does it later.
    kCreateObjectFromNonMainThread = 1,
    /// The caller already holds the registry lock: registered without locking.
    kCreateObjectDefaultNoLock = 2,
};
