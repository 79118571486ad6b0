// The internal calls of CustomEventData: a script's custom event, owned by its wrapper from
// InternalCreate to InternalDestroy. An add to a destroyed (or never made) event raises; the
// others answer what the event answers (false for a key it already holds).
#include <cstdint>
#include <new>

#include "Runtime/Cloud/Analytics/CustomEvent.h"
#include "Runtime/Cloud/Bindings/AnalyticsHandlerBindings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
CustomEvent& EventOrRaise(ScriptingObjectPtr self)
{
    CustomEvent* event = self != nullptr ? static_cast<CustomEvent*>(GetWrapperNativePointer(self)) : nullptr;
    if (event == nullptr)
        RaiseNullReferenceExceptionMessage("UserCustomEvent has already been destroyed");
    return *event;
}

core::string EventDataTextOf(ScriptingStringPtr key)
{
    return key != nullptr ? ScriptingStringToUTF8(key) : core::string();
}

void CustomEventData_InternalCreate(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const core::string text = EventDataTextOf(name);
    void* block = AllocateMemory(sizeof(CustomEvent), 16, kMemDefault);
    ConnectWrapperToNative(self, static_cast<void*>(new (block) CustomEvent(text.c_str())));
}

void CustomEventData_InternalDestroy(ScriptingObjectPtr self)
{
    CustomEvent* event = self != nullptr ? static_cast<CustomEvent*>(GetWrapperNativePointer(self)) : nullptr;
    if (event == nullptr)
        return;
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    event->~CustomEvent();
    FreeMemory(event, kMemDefault);
}

bool CustomEventData_AddString(ScriptingObjectPtr self, ScriptingStringPtr key, ScriptingStringPtr value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddString(EventDataTextOf(key).c_str(), EventDataTextOf(value));
}

bool CustomEventData_AddBool(ScriptingObjectPtr self, ScriptingStringPtr key, bool value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddBool(EventDataTextOf(key).c_str(), value);
}

bool CustomEventData_AddChar(ScriptingObjectPtr self, ScriptingStringPtr key, uint16_t value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddInt32(EventDataTextOf(key).c_str(), int32_t(value));
}

bool CustomEventData_AddByte(ScriptingObjectPtr self, ScriptingStringPtr key, uint8_t value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddInt32(EventDataTextOf(key).c_str(), int32_t(value));
}

bool CustomEventData_AddSByte(ScriptingObjectPtr self, ScriptingStringPtr key, int8_t value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddInt32(EventDataTextOf(key).c_str(), int32_t(value));
}

bool CustomEventData_AddInt16(ScriptingObjectPtr self, ScriptingStringPtr key, int16_t value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddInt32(EventDataTextOf(key).c_str(), int32_t(value));
}

bool CustomEventData_AddUInt16(ScriptingObjectPtr self, ScriptingStringPtr key, uint16_t value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddInt32(EventDataTextOf(key).c_str(), int32_t(value));
}

bool CustomEventData_AddInt32(ScriptingObjectPtr self, ScriptingStringPtr key, int32_t value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddInt32(EventDataTextOf(key).c_str(), value);
}

bool CustomEventData_AddUInt32(ScriptingObjectPtr self, ScriptingStringPtr key, uint32_t value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddUInt32(EventDataTextOf(key).c_str(), value);
}

bool CustomEventData_AddInt64(ScriptingObjectPtr self, ScriptingStringPtr key, int64_t value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddUInt64(EventDataTextOf(key).c_str(), static_cast<uint64_t>(value));
}

bool CustomEventData_AddUInt64(ScriptingObjectPtr self, ScriptingStringPtr key, uint64_t value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddUInt64(EventDataTextOf(key).c_str(), value);
}

bool CustomEventData_AddDouble(ScriptingObjectPtr self, ScriptingStringPtr key, double value)
{
    CustomEvent& event = EventOrRaise(self);
    return event.AddDouble(EventDataTextOf(key).c_str(), value);
}
} // namespace

#include "CustomEventDataBindings.gen.h"
