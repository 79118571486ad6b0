/*
 * Serves the script utility calls for control IDs, focus, containers, clipboard, skins and
 * windows. Keyboard focus and the changed and mouse-used flags live in the current GUI state,
 * while the hot control and permanent IDs live in shared counters and need no current state.
 * Containers temporarily swap the state's control list for that of a MonoBehaviour, using a
 * file-wide stack, so begin and end calls must nest. Window queries fall back to empty results
 * when the state has no window state.
 */
#include "Runtime/IMGUI/Scripting/GUIUtilityBindings.h"

#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindowState.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/IMGUI/Scripting/EventBindings.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/State/GUIControlIDList.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Input/InputEvent.h"
#include "Runtime/Player/InputManager/InputManager.h"

namespace
{
// The caret blinks twice a second.
constexpr float kGUICursorFlashSpeed = 2.0f;

// Control states made current by Internal_BeginContainer, restored by Internal_EndContainer.
constexpr int32_t kGUIContainerDepth = 32;
// Holds borrowed pointers to the replaced control lists. Entries below s_GUIContainerTop are in
// use, and the stack is shared by all displays.
ObjectGUIState* s_GUIContainerStack[kGUIContainerDepth] = {};
int32_t s_GUIContainerTop = 0;

GUIState& UtilityGUIStateOrRaise()
{
    GUIState* state = GetCurrentGUIState();
    if (state == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *state;
}

float GUIUtility_Internal_GetPixelsPerPoint() { return UtilityGUIStateOrRaise().m_PixelsPerPoint; }

int32_t GUIUtility_GetControlID(int32_t hint, int32_t focus) { return UtilityGUIStateOrRaise().GetControlID(hint, focus); }

int32_t GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focus, const Rectf* rect)
{
    return UtilityGUIStateOrRaise().GetControlID(hint, focus, *rect);
}

// Hands out the current value and then advances the counter: at 7 it returns 7 and leaves 8.
int32_t GUIUtility_GetPermanentControlID()
{
    // Never reused: taken from the counter every display shares, as display 0 reads it.
    return GetGUIControlCounters().nextPermanentControlID++;
}

int32_t GUIUtility_Internal_GetHotControl() { return GetGUIControlCounters().hotControl; }

void GUIUtility_Internal_SetHotControl(int32_t value)
{
    // Runs before the store, so during this call the counters still hold the previous hot control.
    CallGUICaptureFor(value);
    GetGUIControlCounters().hotControl = value;
}

int32_t GUIUtility_Internal_GetKeyboardControl() { return UtilityGUIStateOrRaise().m_KeyboardControl; }
void GUIUtility_Internal_SetKeyboardControl(int32_t value) { UtilityGUIStateOrRaise().m_KeyboardControl = value; }
bool GUIUtility_GetChanged() { return UtilityGUIStateOrRaise().m_Changed != 0; }
void GUIUtility_SetChanged(bool changed) { UtilityGUIStateOrRaise().m_Changed = changed ? 1 : 0; }
bool GUIUtility_get_mouseUsed() { return UtilityGUIStateOrRaise().m_MouseUsed != 0; }
void GUIUtility_set_mouseUsed(bool value) { UtilityGUIStateOrRaise().m_MouseUsed = value ? 1 : 0; }

bool GUIUtility_get_hasModalWindow()
{
    GUIWindowState* windows = UtilityGUIStateOrRaise().GetWindowState();
    // No window state means no window was set up here, so the answer is false.
    return windows != nullptr && windows->HasModalWindow();
}

int32_t GUIUtility_Internal_GetGUIDepth() { return UtilityGUIStateOrRaise().m_OnGUIDepth; }

void GUIUtility_SetDidGUIWindowsEatLastEvent(bool value)
{
    // With no manager the value is dropped without raising.
    if (GUIManager* manager = GetGUIManager())
        manager->SetDidWindowsEatLastEvent(value);
}

ScriptingStringPtr GUIUtility_get_systemCopyBuffer()
{
    return EngineStringToScriptingString(GetScriptPlatformServices().GetClipboardText());
}

void GUIUtility_set_systemCopyBuffer(ScriptingStringPtr value)
{
    GetScriptPlatformServices().SetClipboardText(ScriptingStringToUTF8(value));
}

bool GUIUtility_get_textFieldInput()
{
    const InputManager* input = GetInputManagerPtr();
    // A missing input manager reads as false, and the setter then does nothing.
    return input != nullptr && input->textFieldInput;
}

void GUIUtility_set_textFieldInput(bool value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->textFieldInput = value;
}

// The argument is ignored: whatever the script passes, it gets the default skin.
ScriptingObjectPtr GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    Object* skin = GetDefaultSkin();
    // The cast is unchecked, so the skin resource has to be a MonoBehaviour. A missing skin gives
    // null.
    return skin != nullptr ? static_cast<MonoBehaviour*>(skin)->GetInstance() : nullptr;
}

ScriptingObjectPtr GUIUtility_Internal_GetBuiltinSkin(int32_t index)
{
    Object* skin = GetBuiltinSkin(index);
    return skin != nullptr ? static_cast<MonoBehaviour*>(skin)->GetInstance() : nullptr;
}

void GUIUtility_Internal_BeginContainer(int32_t instanceID)
{
    GUIState& state = UtilityGUIStateOrRaise();
    Object* object = FindRegisteredObject(instanceID);
    // An unknown ID, an object that is no MonoBehaviour, or 32 containers already open leaves both
    // stack and state untouched.
    if (object == nullptr || !object->IsDerivedFrom(*MonoBehaviour::GetClassTypeRecord()) || s_GUIContainerTop >= kGUIContainerDepth)
        return;
    // Saves the current list, which may be null, before it is replaced. From top 0 it goes into
    // slot 0 and top becomes 1; the matching end restores slot 0.
    s_GUIContainerStack[s_GUIContainerTop++] = state.m_ObjectGUIState;
    ObjectGUIState& controls = static_cast<MonoBehaviour*>(object)->GetOrCreateGUIState();
    // Resets the container's IDs on each begin, before its list becomes current and controls ask
    // it for IDs.
    ResetGUIControlIDs(controls);
    state.m_ObjectGUIState = &controls;
}

void GUIUtility_Internal_EndContainer()
{
    // An end with nothing on the stack is ignored, so the index can't go below zero.
    if (s_GUIContainerTop > 0)
        UtilityGUIStateOrRaise().m_ObjectGUIState = s_GUIContainerStack[--s_GUIContainerTop];
}

// Moves keyboard focus on a tab key press and returns true if it handled the event. Other events
// are left unchanged.
bool GUIUtility_CheckForTabEvent(ScriptingObjectPtr managedEvent)
{
    GUIState& state = UtilityGUIStateOrRaise();
    InputEvent* event = GetManagedEventRecord(managedEvent);
    if (event == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    if (state.m_ObjectGUIState == nullptr)
        return false;
    // Character 9 is the ASCII tab; 25 is accepted alike. The direction does not depend on which
    // one arrived.
    if (event->type != InputEventType::KeyDown || (event->character != 9 && event->character != 25))
        return false;
    const ObjectGUIState* lists[1] = {state.m_ObjectGUIState};
    // A focused window replaces the outer list instead of joining it, so tabbing stays among that
    // window's controls.
    if (GUIWindow* focused = FindFocusedWindow(state))
        lists[0] = &focused->controlState;
    // The last argument is true without Shift and false with it, which picks the direction of the
    // search.
    state.m_KeyboardControl = FindNextKeyboardControl(lists, 1, (event->modifiers & kInputModifierShift) == 0);
    // Marks the caller's own event record as used, so code that checks its type later no longer
    // sees a key press.
    event->type = InputEventType::Used;
    return true;
}

// Undo names and leaving the GUI early are editor matters: nothing to do in the player.
void GUIUtility_UpdateUndoName() {}
void GUIUtility_Internal_ExitGUI() {}

float GUISettings_Internal_GetCursorFlashSpeed() { return kGUICursorFlashSpeed; }

GUIWindowState* UtilityWindowState()
{
    return UtilityGUIStateOrRaise().GetWindowState();
}

void GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(int32_t windowID, Rectf* value)
{
    GUIWindowState* windows = UtilityWindowState();
    *value = windows != nullptr ? windows->GetWindowRect(windowID) : Rectf();
}

void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t windowID, const Rectf* rect)
{
    // Unlike the two queries, which must fill their result, a move without window state has
    // nothing to do.
    if (GUIWindowState* windows = UtilityWindowState())
        windows->MoveWindow(windowID, *rect);
}

void GUILayoutUtility_INTERNAL_CALL_GetWindowsBounds(Rectf* value)
{
    GUIWindowState* windows = UtilityWindowState();
    *value = windows != nullptr ? windows->GetWindowsBounds() : Rectf();
}
} // namespace

#include "GUIUtilityBindings.gen.h"
