/*
 * Gives script code access to native input events through a record hung on each managed object's
 * native pointer. The accessors resolve that record through EventOrRaise, which raises a managed
 * null reference when there is none. The three Init calls end in AttachEvent, which releases any
 * earlier record before it connects the new one, and Cleanup shares the same release. Type queries
 * also consult the current GUI state, so a script can see another type than the stored one.
 */
#include "Runtime/IMGUI/Scripting/EventBindings.h"

#include <new>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIEventTypes.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Input/InputEvent.h"
#include "Runtime/Player/Input/InputEventQueue.h"

namespace
{
// What a managed Event's native pointer leads to.
struct ManagedEventRecord
{
    InputEvent* event = nullptr;
    // Decides whether the release destroys and frees the InputEvent too, or just this record.
    bool ownsEvent = false;
};

ManagedEventRecord* GetEventHandle(ScriptingObjectPtr self)
{
    return static_cast<ManagedEventRecord*>(GetWrapperNativePointer(self));
}

// Covers both an object that was never initialised or is already cleaned up, and a record without
// an event. The dereference below the check relies on the raise not returning.
InputEvent& EventOrRaise(ScriptingObjectPtr self)
{
    ManagedEventRecord* handle = GetEventHandle(self);
    if (handle == nullptr || handle->event == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *handle->event;
}

// Allocation and construction are separate steps here, so the release has to run the destructor
// itself and free with the same memory label.
InputEvent* NewOwnedEvent(const InputEvent& source)
{
    void* memory = AllocateMemory(sizeof(InputEvent), alignof(InputEvent), kMemEditorGui);
    return new (memory) InputEvent(source);
}

// Can be called again at no cost: without a record it returns at once, which is how the first Init
// and a repeated Cleanup pass through.
void ReleaseEventHandle(ScriptingObjectPtr self)
{
    ManagedEventRecord* handle = GetEventHandle(self);
    if (handle == nullptr)
        return;
    if (handle->ownsEvent && handle->event != nullptr)
    {
        handle->event->~InputEvent();
        FreeMemory(handle->event, kMemEditorGui);
    }
    // The record holds a pointer and a flag and has a trivial destructor, so its memory is freed
    // directly.
    FreeMemory(handle, kMemEditorGui);
    // Clearing the pointer makes later accessors raise instead of reading the freed record.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}

void AttachEvent(ScriptingObjectPtr self, InputEvent* event, bool owns)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    // A second Init on one object would otherwise drop the first record.
    ReleaseEventHandle(self);
    void* memory = AllocateMemory(sizeof(ManagedEventRecord), alignof(ManagedEventRecord), kMemEditorGui);
    ManagedEventRecord* handle = new (memory) ManagedEventRecord;
    handle->event = event;
    handle->ownsEvent = owns;
    ConnectWrapperToNative(self, handle);
}


void Event_Init(ScriptingObjectPtr self, int32_t displayIndex)
{
    AttachEvent(self, NewOwnedEvent(InputEvent(displayIndex)), true);
}

void Event_Cleanup(ScriptingObjectPtr self)
{
    ReleaseEventHandle(self);
}

void Event_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    const InputEvent& source = EventOrRaise(other);
    // The copy is made while the arguments are evaluated, before AttachEvent releases the old
    // record of self. Copying an event onto itself therefore still reads live memory.
    AttachEvent(self, NewOwnedEvent(source), true);
}

void Event_InitPtr(ScriptingObjectPtr self, InputEvent* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    // Nothing is copied: the managed object reads and writes the caller's event, which must
    // outlive that use.
    AttachEvent(self, pointer, false);
}

void Event_CopyFromPtr(ScriptingObjectPtr self, const InputEvent* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    // Assigns into the event the object already has, so its address and ownership stay as they
    // were; an object without a record raises.
    EventOrRaise(self) = *pointer;
}

int32_t Event_get_rawType(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(EventOrRaise(self).type);
}

// The type as the current GUI state filters it, whereas rawType returns the stored value. With no
// current state the two agree.
int32_t Event_get_type(ScriptingObjectPtr self)
{
    const InputEvent& event = EventOrRaise(self);
    const GUIState* state = GetCurrentGUIState();
    return static_cast<int32_t>(state != nullptr ? GetGUIEventType(*state, event) : event.type);
}

void Event_set_type(ScriptingObjectPtr self, int32_t type)
{
    EventOrRaise(self).type = static_cast<InputEventType>(type);
}

// Like the type getter, but the filter also takes the control ID into account; without a GUI state
// the ID has no effect.
int32_t Event_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID)
{
    const InputEvent& event = EventOrRaise(self);
    const GUIState* state = GetCurrentGUIState();
    return static_cast<int32_t>(state != nullptr ? GetGUIEventTypeForControl(*state, event, controlID) : event.type);
}

void Event_Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* value)
{
    *value = EventOrRaise(self).mousePosition;
}

void Event_INTERNAL_CALL_Internal_SetMousePosition(ScriptingObjectPtr self, const Vector2f* value)
{
    EventOrRaise(self).mousePosition = *value;
}

void Event_Internal_GetMouseDelta(ScriptingObjectPtr self, Vector2f* value)
{
    *value = EventOrRaise(self).delta;
}

void Event_INTERNAL_CALL_Internal_SetMouseDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    EventOrRaise(self).delta = *value;
}

int32_t Event_get_button(ScriptingObjectPtr self) { return EventOrRaise(self).button; }
void Event_set_button(ScriptingObjectPtr self, int32_t value) { EventOrRaise(self).button = value; }
int32_t Event_get_modifiers(ScriptingObjectPtr self) { return static_cast<int32_t>(EventOrRaise(self).modifiers); }
// The record keeps the modifiers unsigned while the script side passes a signed number; the casts
// in both directions preserve the bits.
void Event_set_modifiers(ScriptingObjectPtr self, int32_t value) { EventOrRaise(self).modifiers = static_cast<uint32_t>(value); }
float Event_get_pressure(ScriptingObjectPtr self) { return EventOrRaise(self).pressure; }
void Event_set_pressure(ScriptingObjectPtr self, float value) { EventOrRaise(self).pressure = value; }
int32_t Event_get_clickCount(ScriptingObjectPtr self) { return EventOrRaise(self).clickCount; }
void Event_set_clickCount(ScriptingObjectPtr self, int32_t value) { EventOrRaise(self).clickCount = value; }
uint16_t Event_get_character(ScriptingObjectPtr self) { return EventOrRaise(self).character; }
void Event_set_character(ScriptingObjectPtr self, uint16_t value) { EventOrRaise(self).character = value; }
int32_t Event_get_keyCode(ScriptingObjectPtr self) { return EventOrRaise(self).keyCode; }
// The value is narrowed to 16 bits before it is stored, so 65537 would read back as 1.
void Event_set_keyCode(ScriptingObjectPtr self, int32_t value) { EventOrRaise(self).keyCode = static_cast<uint16_t>(value); }
int32_t Event_get_displayIndex(ScriptingObjectPtr self) { return EventOrRaise(self).displayIndex; }
void Event_set_displayIndex(ScriptingObjectPtr self, int32_t value) { EventOrRaise(self).displayIndex = value; }

ScriptingStringPtr Event_get_commandName(ScriptingObjectPtr self)
{
    const InputEvent& event = EventOrRaise(self);
    // A null name is replaced by a literal, so the conversion is never handed a null pointer.
    return ScriptingStringFromUTF8(event.commandName != nullptr ? event.commandName : "");
}

void Event_set_commandName(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    InputEvent& event = EventOrRaise(self);
    // The UTF-8 copy is a named local so that the pointer from c_str() stays valid throughout the
    // SetCommandName call.
    const core::string text = ScriptingStringToUTF8(value);
    event.SetCommandName(text.c_str());
}

// The pointer is a managed Event's own (its m_Ptr): the GUI state of its display then reads and
// writes that event's record, so managed code and the natives see one event.
void Event_Internal_SetNativeEvent(ManagedEventRecord* handle)
{
    if (handle == nullptr || handle->event == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    // The event's own display picks the state, not the display now being processed; if that
    // display has no state, nothing happens.
    if (GUIState* state = GetGUIState(handle->event->displayIndex))
        state->SetEventPointer(handle->event);
}

void Event_Internal_Use(ScriptingObjectPtr self)
{
    // Using an event only rewrites its type. The GUI manager sees Used after the call and stops
    // offering the event to further behaviours.
    EventOrRaise(self).type = InputEventType::Used;
}

bool Event_PopEvent(ScriptingObjectPtr outEvent)
{
    // Resolved before the queue is touched, so an object without a record raises while the event
    // is still queued and none is lost.
    InputEvent& destination = EventOrRaise(outEvent);
    InputEventQueue* queue = GetInputEventQueue();
    return queue != nullptr && queue->PopEvent(destination);
}

int32_t Event_GetEventCount()
{
    const InputEventQueue* queue = GetInputEventQueue();
    return queue != nullptr ? queue->GetEventCount() : 0;
}

} // namespace

#include "EventBindings.gen.h"

// Answers null where EventOrRaise would raise, so native callers have to test the result. The
// pointer is borrowed: it is good until the managed object is cleaned up or initialised again.
InputEvent* GetManagedEventRecord(MonoObject* managedEvent)
{
    ManagedEventRecord* handle = GetEventHandle(managedEvent);
    return handle != nullptr ? handle->event : nullptr;
}
