#pragma once
// One named virtual axis of the input manager ("Horizontal", "Fire1" ...): where its value comes
// from (two pairs of buttons, a mouse quantity or a joystick axis), how it moves (sensitivity,
// gravity, snap, dead zone, invert) and the value scripts read.
//
// Stored as "InputAxis", class version 3, with its buttons as key names (KeyCode.h); in memory
// the buttons are key codes. The name's hash is never stored: every transfer recomputes it.
//
// Main thread, like the manager that holds the axes.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/InputManager/KeyCode.h"

class InputManager;

/// What feeds an axis.
enum InputAxisType : int32_t
{
    kInputAxisKeyOrMouseButton = 0,
    kInputAxisMouseMovement = 1,
    kInputAxisJoystickAxis = 2,
};

struct InputAxis
{
    /// The construction defaults: no name, no buttons, type 0, gravity 0, dead 0.001,
    /// sensitivity 0.1, no snap, no invert.
    InputAxis();
    /// The defaults with a name (and its hash).
    explicit InputAxis(const char* name);

    /// Replaces the name and its hash.
    void SetName(const core::string& name);
    /// Recomputes nameHash from m_Name.
    void RefreshNameHash();

    // Presets: each overwrites only the fields it names.

    /// The four buttons; type 0, gravity 3, sensitivity 3, snap.
    void MakeAnalogKeyAxis(KeyCode positive, KeyCode negative, KeyCode altPositive, KeyCode altNegative);
    /// positiveButton and altPositiveButton, no negative buttons; type 0, gravity 1000,
    /// sensitivity 1000, no snap.
    void MakeButtonAxis(KeyCode positive, KeyCode altPositive);
    /// Type 1 over the mouse quantity `axisNumber`; dead 0, sensitivity 0.1.
    void MakeMouseAxis(int32_t axisNumber);
    /// Type 2 over joystick column `axisNumber`; sensitivity 1, dead 0.19, gravity 0, no snap,
    /// no invert.
    void MakeJoystickAxis(int32_t axisNumber);

    /// Moves value and rawValue on by one frame of `deltaTime` seconds (the current clock's scaled
    /// frame time) from the manager's keys, mouse and joysticks.
    void Update(const InputManager& input, float deltaTime);

    /// The raw value that GetAxisRaw reports: rawValue for a key axis, value otherwise.
    float GetReportedRawValue() const { return type == kInputAxisKeyOrMouseButton ? rawValue : value; }

    /// Whether the axis answers to the name whose hash is `hash`.
    bool HasName(const char* name, size_t length, uint32_t hash) const;

    static const char* GetTypeString() { return "InputAxis"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    /// Seven empty strings, three floats, two bools with their padding, three ints.
    static constexpr size_t kTransferMinimumBytes = 7 * 4 + 3 * 4 + 4 + 3 * 4;
    /// The 15 stored fields; buttons as key names.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    core::string m_Name;
    /// 32-bit FNV-1a of m_Name's bytes.
    uint32_t nameHash = 0;
    /// Display names of the two directions (input-configuration screens).
    core::string descriptiveName;
    core::string descriptiveNegativeName;
    KeyCode positiveButton = kKeyNone;
    KeyCode negativeButton = kKeyNone;
    KeyCode altPositiveButton = kKeyNone;
    KeyCode altNegativeButton = kKeyNone;
    /// 0 any joystick (the combined row), j joystick j.
    int32_t joyNum = 0;
    /// An InputAxisType; other values leave value alone.
    int32_t type = kInputAxisKeyOrMouseButton;
    /// The smoothed value scripts read.
    float value = 0.0f;
    /// This frame's unsmoothed value.
    float rawValue = 0.0f;
    /// The mouse quantity (0 x, 1 y, 2 wheel y, 3 wheel x) or joystick column.
    int32_t axis = 0;
    /// Return speed toward 0, per second.
    float gravity = 0.0f;
    /// Joystick dead zone.
    float dead = 0.001f;
    /// Speed toward +-1 per second (keys) or scale (mouse, joystick).
    float sensitivity = 0.1f;
    /// Jump to 0 when the opposite direction is pressed.
    bool snap = false;
    bool invert = false;
};
