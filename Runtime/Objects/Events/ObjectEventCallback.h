#pragma once
// The callback type of object events and the codes the system raises. The event manager passes
// codes through without interpreting them.
#include <cstdint>

class Object;

/// Called with the user data it was added with, the object and the event code.
using ObjectEventCallback = void (*)(void* userData, Object* object, int32_t eventCode);

/// One entry of an object's event list; lives in the event manager's pool.
struct EventCallbackEntry;

enum ObjectEventCode : int32_t
{
    /// The object's renderer became visible.
    kObjectEventBecameVisible = 0,
    /// The object's renderer became invisible.
    kObjectEventBecameInvisible = 1,
    /// The object is being destroyed.
    kObjectEventWillDestroy = 2,
    /// Raised by the animation module on objects of its own.
    kObjectEventAnimation = 3,
};
