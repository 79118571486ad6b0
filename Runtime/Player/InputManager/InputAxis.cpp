/*
 * Turns key, mouse and joystick state into the value of one named axis, and carries the axis
 * settings to and from storage. Update reads the manager it is given and leaves its result in
 * value and rawValue; a key axis also starts from its previous value, so each call builds on the
 * last. Name lookups go through HasName, which needs nameHash to agree with m_Name, so the
 * constructors, SetName and Transfer refresh the hash once the name is in place. Buttons are codes
 * in memory and names in storage, and Transfer converts between the two.
 */
#include "Runtime/Player/InputManager/InputAxis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Memory/Hashing/Fnv1a.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr int32_t kInputAxisVersion = 3;

// Whether the field just asked for was in the stored data: the binary kinds store every field.
template<class TransferFunction>
bool InputAxisFieldWasStored(TransferFunction& transfer)
{
    // The answer concerns the latest Transfer call, so ask before transferring another field.
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

// A button: stored as its key name, held as its code. A read changes the code only when the
// field was stored; a name that is no key gives no button.
template<class TransferFunction>
void TransferInputAxisButton(TransferFunction& transfer, KeyCode& button, const char* name)
{
    core::string keyName(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
        keyName = KeyCodeName(button);
    transfer.Transfer(keyName, name);
    if constexpr (TransferFunction::kIsReading)
    {
        // A field absent from the data leaves the button as it was. Without this test the unfilled
        // name would be looked up and its result would replace the code.
        if (InputAxisFieldWasStored(transfer))
            button = KeyCodeFromName(keyName);
    }
}

// GetKey also counts a key that went down this frame, so a tap pressed and released between two
// updates still moves the axis once.
bool IsButtonActive(const InputManager& input, KeyCode button)
{
    return input.GetKey(button);
}
}

InputAxis::InputAxis()
{
    RefreshNameHash();
}

InputAxis::InputAxis(const char* name) : m_Name(name)
{
    RefreshNameHash();
}

// Change the name through here: writing m_Name directly leaves the old hash behind, and HasName
// then rejects the new name.
void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    RefreshNameHash();
}

void InputAxis::RefreshNameHash()
{
    nameHash = Fnv1a32(m_Name.data(), m_Name.size());
}

// The hash comparison rejects most other names cheaply; length and bytes are still compared,
// because two different names can share a 32-bit hash. The name needs no terminator, since only
// `length` bytes are read.
bool InputAxis::HasName(const char* name, size_t length, uint32_t hash) const
{
    return nameHash == hash && m_Name.size() == length && std::memcmp(m_Name.data(), name, length) == 0;
}

void InputAxis::MakeAnalogKeyAxis(KeyCode positive, KeyCode negative, KeyCode altPositive, KeyCode altNegative)
{
    positiveButton = positive;
    negativeButton = negative;
    altPositiveButton = altPositive;
    altNegativeButton = altNegative;
    type = kInputAxisKeyOrMouseButton;
    // At 3 per second a held key takes a third of a second to bring the value from 0 to 1, and a
    // released one as long to bring it back.
    gravity = 3.0f;
    sensitivity = 3.0f;
    snap = true;
}

void InputAxis::MakeButtonAxis(KeyCode positive, KeyCode altPositive)
{
    positiveButton = positive;
    altPositiveButton = altPositive;
    negativeButton = kKeyNone;
    altNegativeButton = kKeyNone;
    type = kInputAxisKeyOrMouseButton;
    // Makes the axis act as a switch: a frame of 0.02 s moves it by 20, which Update clamps to 1,
    // so the full value is reached in one update.
    gravity = 1000.0f;
    sensitivity = 1000.0f;
    snap = false;
}

void InputAxis::MakeMouseAxis(int32_t axisNumber)
{
    type = kInputAxisMouseMovement;
    axis = axisNumber;
    dead = 0.0f;
    sensitivity = 0.1f;
}

// joyNum is left alone, so an axis fresh from the constructor listens to row 0, the combined
// joysticks.
void InputAxis::MakeJoystickAxis(int32_t axisNumber)
{
    type = kInputAxisJoystickAxis;
    axis = axisNumber;
    sensitivity = 1.0f;
    dead = 0.19f;
    gravity = 0.0f;
    snap = false;
    invert = false;
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The update works on the un-inverted value.
    if (invert)
        value = -value;

    switch (type)
    {
        case kInputAxisKeyOrMouseButton:
        {
            const bool positive = IsButtonActive(input, positiveButton) || IsButtonActive(input, altPositiveButton);
            const bool negative = IsButtonActive(input, negativeButton) || IsButtonActive(input, altNegativeButton);
            // With both directions pressed the raw value is 0 and the smoothed value stays where
            // it was: neither sensitivity nor gravity moves it.
            rawValue = 0.0f;
            if (positive && negative)
                break;
            if (positive)
            {
                // Snapping uses up this update: the value goes to 0 now and starts to climb in the
                // next one, while rawValue is already 1.
                if (snap && value < 0.0f)
                    value = 0.0f;
                else
                {
                    // While the value is still on the opposite side, gravity helps sensitivity.
                    // With both at 3, a frame of 0.02 s and a value of -0.5, the first step gives
                    // -0.44 and the second -0.38.
                    value += deltaTime * sensitivity;
                    if (value < 0.0f)
                        value += deltaTime * gravity;
                }
                value = std::min(value, 1.0f);
                rawValue = 1.0f;
            }
            else if (negative)
            {
                if (snap && value > 0.0f)
                    value = 0.0f;
                else
                {
                    value -= deltaTime * sensitivity;
                    if (value > 0.0f)
                        value -= deltaTime * gravity;
                }
                value = std::max(value, -1.0f);
                rawValue = -1.0f;
            }
            else if (gravity != 0.0f)
            {
                // Clamping at 0 keeps a long frame from overshooting into the other direction:
                // 0.05 less 0.02 * 3 would be -0.01 and becomes 0. With zero gravity this branch
                // is not entered and a released axis holds its value.
                if (value > 0.0f)
                    value = std::max(value - deltaTime * gravity, 0.0f);
                else if (value < 0.0f)
                    value = std::min(value + deltaTime * gravity, 0.0f);
            }
            break;
        }
        case kInputAxisMouseMovement:
        {
            float source;
            switch (axis)
            {
                case 0: source = input.mouseDelta.x; break;
                case 1: source = input.mouseDelta.y; break;
                case 3: source = input.mouseScrollDelta.x; break;
                default: source = input.mouseScrollDelta.y; break;
            }
            rawValue = source;
            // No deltaTime here, because the source is already the movement of a whole frame, and
            // no clamp, so a fast movement can exceed 1.
            value = source * sensitivity;
            break;
        }
        case kInputAxisJoystickAxis:
        {
            const float x = input.GetJoystickAxisValue(joyNum, axis);
            rawValue = x;
            // The dead zone is compared with the scaled value, so raising the sensitivity shrinks
            // the stick travel it covers. Outside it the remaining range is stretched to start at
            // 0 without a jump: with dead 0.19, a v of 0.19 gives 0, 0.5 gives 0.31 / 0.81, about
            // 0.38, and 1 gives 1.
            const float v = x * sensitivity;
            if (v > 1.0f)
                value = 1.0f;
            else if (v < -1.0f)
                value = -1.0f;
            else if (-dead < v && v < dead)
                value = 0.0f;
            // A dead zone of the whole range leaves only full deflection, which the stretch
            // below would turn into 0 / 0.
            else if (dead >= 1.0f)
                value = v > 0.0f ? 1.0f : -1.0f;
            else if (v > 0.0f)
                value = (v - dead) / (1.0f - dead);
            else
                value = -((-v - dead) / (1.0f - dead));
            break;
        }
        default:
            break;
    }

    // Puts back the sign removed at the top, so that readers see the inverted value and the next
    // update can undo it again.
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// The order of the calls is the order of the fields in the binary data, so moving one changes the
// stored layout.
template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kInputAxisVersion);
    transfer.Transfer(m_Name, "m_Name");
    // Must follow the name's transfer: after a read, the hash still belongs to the name held
    // before.
    RefreshNameHash();
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferInputAxisButton(transfer, negativeButton, "negativeButton");
    TransferInputAxisButton(transfer, positiveButton, "positiveButton");
    TransferInputAxisButton(transfer, altNegativeButton, "altNegativeButton");
    TransferInputAxisButton(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    // The two bools take two bytes; the padding brings the integers that follow back to a multiple
    // of four.
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

QUELT_INSTANTIATE_STREAM_TRANSFERS(InputAxis)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(InputAxis, TypeTreeBuildTransfer)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(InputAxis, TypeCheckedReadTransfer)
