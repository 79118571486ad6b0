// The internal calls of the managed input classes: keys, mouse buttons, axes, joysticks, the mouse,
// typed text and the input method from the input manager, which the platform layer feeds from its
// events; and the constant answers of a desktop without touch screen, motion sensors, compass or
// location service. Without an input manager (before the settings are loaded) nothing is held,
// every axis is 0 and the stores do nothing. Main thread.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/InputBindings.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/InputManager/KeyCode.h"
#include "Runtime/Player/Startup/PlayerPlatformServices.h"

// The input manager fills a list of its own, whose entries are then appended, so the platform's
// names stay in front whatever that call does to its argument. A name present in both sources
// appears twice: two platform names and three registered ones give five entries.
void GetScriptJoystickNames(dynamic_array<core::string>& names)
{
    names.clear();
    GetPlayerPlatformServices().GetJoystickNames(names);
    // With no input manager the result is the platform's names alone.
    if (const InputManager* input = GetInputManagerPtr())
    {
        dynamic_array<core::string> registered(kMemDynamicArray);
        input->GetJoystickNames(registered);
        for (const core::string& name : registered)
            names.push_back(name);
    }
}

namespace
{
// The managed LocationInfo record, all zero here.
struct InputLocationInfo
{
    // Managed code receives this record by value, so the order and the types of the fields are its
    // layout; moving or retyping one shifts those after it.
    double timestamp;
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
};

// Codes 1..669 are keys; 0 is no key and reads as not held.
bool CheckInputKeyCode(int32_t key)
{
    // The raise does not return, so the line after it sees only codes in range: 0 gives false, 669
    // gives true, and 670 or -1 raises.
    if (key < 0 || key >= kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    // False for code 0 makes the callers' && stop before the key state is asked.
    return key != kKeyNone;
}

// Raising unwinds past this frame without running destructors, so the refusal is made while the
// name's copy lives and raised once it is gone.
KeyCode InputKeyCodeByName(ScriptingStringPtr name)
{
    // Both results are declared outside the block because they must outlive the name's copy.
    KeyCode code;
    ScriptingExceptionPtr refusal = nullptr;
    {
        const core::string text = ScriptingStringToUTF8(name);
        // kKeyNone doubles as the lookup's "not found" answer, so a successful return is a real
        // key code.
        code = InputManager::GetKeyByName(text);
        if (code == kKeyNone)
            refusal = CreateArgumentException("Input Key named: %s is unknown", text.c_str());
    }
    // The message was formatted while the text still existed; by here the block has closed and its
    // memory is released, so the raise skips no destructor.
    if (refusal != nullptr)
        RaiseScriptingExceptionObject(refusal);
    return code;
}

// Maps a button index to its key code, which lets the mouse button queries share the helpers of
// the keys.
KeyCode InputMouseButtonKeyCode(int32_t button)
{
    // The unsigned comparison covers both ends at once: -1 becomes 4294967295 and fails the same
    // test as an index that is too large.
    if (static_cast<uint32_t>(button) >= static_cast<uint32_t>(kMouseButtonCount))
        RaiseArgumentException("Invalid mouse button index.");
    // The buttons' codes are consecutive: index 0 is kKeyMouse0 itself, index 2 is two codes
    // further on.
    return kKeyMouse0 + button;
}

// Does no range check of its own; the callers validate the code or resolve it from a name first.
// The null test must stay in front of the query.
bool InputKeyHeld(KeyCode code)
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetKey(code);
}

// Serves the down queries by code, by name and by mouse button, under the same precondition as
// InputKeyHeld.
bool InputKeyWentDown(KeyCode code)
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetKeyDown(code);
}

// The counterpart for releases, with the same split: callers validate, this function handles the
// absent manager.
bool InputKeyWentUp(KeyCode code)
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetKeyUp(code);
}

// Gyroscope, location service and compass: a desktop has none.

void Gyroscope_INTERNAL_CALL_rotationRate_Internal(int32_t, Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }
void Gyroscope_INTERNAL_CALL_rotationRateUnbiased_Internal(int32_t, Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }
void Gyroscope_INTERNAL_CALL_gravity_Internal(int32_t, Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }
void Gyroscope_INTERNAL_CALL_userAcceleration_Internal(int32_t, Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }
// The identity rotation needs w = 1; four zeros would not be a rotation at all.
void Gyroscope_INTERNAL_CALL_attitude_Internal(int32_t, Quaternionf* value) { *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
bool Gyroscope_getEnabled_Internal(int32_t) { return false; }
// The request is dropped, so the getter still answers false after a script enables the gyroscope.
void Gyroscope_setEnabled_Internal(int32_t, bool) {}
float Gyroscope_getUpdateInterval_Internal(int32_t) { return 0.0f; }
void Gyroscope_setUpdateInterval_Internal(int32_t, float) {}

// Only the permission is reported as given. The status below stays 0 whatever scripts do, because
// Start is empty.
bool LocationService_get_isEnabledByUser() { return true; }
int32_t LocationService_get_status() { return 0; }

InputLocationInfo LocationService_get_lastData()
{
    // Printed on each read, since the status can never leave 0 here.
    PrintConsole("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    // The empty braces value-initialise the record, which zeroes each field.
    return InputLocationInfo {};
}

void LocationService_Start(float, float) {}
void LocationService_Stop() {}

float Compass_get_magneticHeading() { return 0.0f; }
float Compass_get_trueHeading() { return 0.0f; }
float Compass_get_headingAccuracy() { return 0.0f; }
void Compass_INTERNAL_get_rawVector(Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }
double Compass_get_timestamp() { return 0.0; }
bool Compass_get_enabled() { return false; }
// Ignored like the gyroscope's switch: reading the property back gives false.
void Compass_set_enabled(bool) {}

// Keys and buttons

int32_t Input_mainGyroIndex_Internal() { return 0; }

// The check comes before the manager is looked up, so an invalid code raises even when there is no
// input manager.
bool Input_GetKeyInt(int32_t key)
{
    return CheckInputKeyCode(key) && InputKeyHeld(key);
}

// The name is resolved as the argument, before the manager's null test; an unknown name therefore
// raises with or without a manager.
bool Input_GetKeyString(ScriptingStringPtr name)
{
    return InputKeyHeld(InputKeyCodeByName(name));
}

bool Input_GetKeyUpInt(int32_t key)
{
    return CheckInputKeyCode(key) && InputKeyWentUp(key);
}

bool Input_GetKeyUpString(ScriptingStringPtr name)
{
    return InputKeyWentUp(InputKeyCodeByName(name));
}

// Code 0 answers false here without reaching the helper, while a negative code raises.
bool Input_GetKeyDownInt(int32_t key)
{
    return CheckInputKeyCode(key) && InputKeyWentDown(key);
}

bool Input_GetKeyDownString(ScriptingStringPtr name)
{
    return InputKeyWentDown(InputKeyCodeByName(name));
}

float Input_GetAxis(ScriptingStringPtr axisName)
{
    const InputManager* input = GetInputManagerPtr();
    // Only the chosen branch is evaluated: without a manager the name is neither converted nor
    // looked up, so a wrong axis name goes unnoticed and reads as 0.
    return input != nullptr ? input->GetAxis(ScriptingStringToUTF8(axisName)) : 0.0f;
}

float Input_GetAxisRaw(ScriptingStringPtr axisName)
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr ? input->GetAxisRaw(ScriptingStringToUTF8(axisName)) : 0.0f;
}

bool Input_GetButton(ScriptingStringPtr buttonName)
{
    const InputManager* input = GetInputManagerPtr();
    // The && keeps the name's conversion and the lookup behind the null test.
    return input != nullptr && input->GetButton(ScriptingStringToUTF8(buttonName));
}

bool Input_get_compensateSensors() { return false; }
void Input_set_compensateSensors(bool) {}
bool Input_get_isGyroAvailable() { return false; }

bool Input_GetButtonDown(ScriptingStringPtr buttonName)
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetButtonDown(ScriptingStringToUTF8(buttonName));
}

bool Input_GetButtonUp(ScriptingStringPtr buttonName)
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetButtonUp(ScriptingStringToUTF8(buttonName));
}

// Gathers the names afresh and builds a new managed array on each call, so scripts that poll it
// allocate each time.
ScriptingArrayPtr Input_GetJoystickNames()
{
    dynamic_array<core::string> names(kMemDynamicArray);
    GetScriptJoystickNames(names);
    return NewScriptingStringArray(names);
}

// Needs no input manager: the question goes to the script platform services, whose default answer
// is false.
bool Input_IsJoystickPreconfigured(ScriptingStringPtr joystickName)
{
    return GetScriptPlatformServices().IsJoystickPreconfigured(ScriptingStringToUTF8(joystickName));
}

// The index is validated while the argument is evaluated, so a bad index raises before any state
// is read, with or without a manager.
bool Input_GetMouseButton(int32_t button)
{
    return InputKeyHeld(InputMouseButtonKeyCode(button));
}

bool Input_GetMouseButtonDown(int32_t button)
{
    return InputKeyWentDown(InputMouseButtonKeyCode(button));
}

bool Input_GetMouseButtonUp(int32_t button)
{
    return InputKeyWentUp(InputMouseButtonKeyCode(button));
}

// Goes to the platform layer instead of the input manager, which is why there is no null test
// here.
void Input_ResetInputAxes()
{
    GetPlayerPlatformServices().ResetAllInputState();
}

// The mouse, text and the input method

void Input_INTERNAL_get_mousePosition(Vector3f* value)
{
    const InputManager* input = GetInputManagerPtr();
    // The position has two components; z is filled with 0, so (120, 45) reaches scripts as (120,
    // 45, 0).
    const Vector2f position = input != nullptr ? input->mousePosition : Vector2f(0.0f, 0.0f);
    *value = Vector3f(position.x, position.y, 0.0f);
}

void Input_INTERNAL_get_mouseScrollDelta(Vector2f* value)
{
    const InputManager* input = GetInputManagerPtr();
    *value = input != nullptr ? input->mouseScrollDelta : Vector2f(0.0f, 0.0f);
}

bool Input_get_mousePresent() { return true; }

bool Input_get_simulateMouseWithTouches()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->simulateMouseWithTouches;
}

// A value set while there is no input manager is lost, and the getter keeps answering false.
void Input_set_simulateMouseWithTouches(bool value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->simulateMouseWithTouches = value;
}

bool Input_get_anyKey()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetAnyKey();
}

bool Input_get_anyKeyDown()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetAnyKeyDown();
}

ScriptingStringPtr Input_get_inputString()
{
    const InputManager* input = GetInputManagerPtr();
    // The pointer leads into the manager's own string, so the managed string has to be made within
    // this expression, before the text can change.
    return ScriptingStringFromUTF8(input != nullptr ? input->inputString.c_str() : "");
}

// No accelerometer and no touch screen: no events to index.

void Input_INTERNAL_get_acceleration(Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }

// The count below is 0, so no index is valid, not even 0. The raise comes before anything is
// written, leaving the caller's record untouched.
void Input_INTERNAL_CALL_GetAccelerationEvent(int32_t, void*)
{
    RaiseArgumentException("Index out of bounds.");
}

int32_t Input_get_accelerationEventCount() { return 0; }

void Input_INTERNAL_CALL_GetTouch(int32_t, void*)
{
    RaiseArgumentException("Index out of bounds.");
}

// A script loop bounded by this count never reaches GetTouch, which raises for every index.
int32_t Input_get_touchCount() { return 0; }

bool Input_get_eatKeyPressOnTextFieldFocus()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->eatKeyPressOnTextFieldFocus;
}

void Input_set_eatKeyPressOnTextFieldFocus(bool value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->eatKeyPressOnTextFieldFocus = value;
}

bool Input_get_touchPressureSupported() { return false; }
bool Input_get_stylusTouchSupported() { return false; }
bool Input_get_touchSupported() { return false; }
bool Input_get_multiTouchEnabled() { return false; }
// Dropped, so multiTouchEnabled reads false even after a script sets it to true.
void Input_set_multiTouchEnabled(bool) {}
int32_t Input_get_deviceOrientation() { return 0; }

int32_t Input_get_imeCompositionMode()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr ? input->imeCompositionMode : 0;
}

// The mode is stored as given, with no range check here, and the getter hands the same number
// back.
void Input_set_imeCompositionMode(int32_t mode)
{
    if (InputManager* input = GetInputManagerPtr())
        input->imeCompositionMode = mode;
}

ScriptingStringPtr Input_get_compositionString()
{
    const InputManager* input = GetInputManagerPtr();
    return ScriptingStringFromUTF8(input != nullptr ? input->compositionString.c_str() : "");
}

bool Input_get_imeIsSelected()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->imeIsSelected;
}

void Input_INTERNAL_get_compositionCursorPos(Vector2f* value)
{
    const InputManager* input = GetInputManagerPtr();
    *value = input != nullptr ? input->compositionCursorPos : Vector2f(0.0f, 0.0f);
}

// The pointer is read only when there is a manager to store into; otherwise the position is
// dropped and the getter answers (0, 0).
void Input_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->compositionCursorPos = *value;
}

bool Input_get_backButtonLeavesApp() { return false; }
void Input_set_backButtonLeavesApp(bool) {}
} // namespace

#include "InputBindings.gen.h"
