#pragma once
// One XR controller as the device reports it each frame: the record the device writes into an
// array the input tracking object prepares. Fixed layout: native plug-ins write the same bytes.
// Everything in it is untrusted device data; the name need not be terminated.
#include <cstddef>
#include <cstdint>

struct VRControllerState
{
    static constexpr int32_t kAxisCount = 28;
    static constexpr int32_t kButtonCount = 20;
    /// An axis at or above this has no value this frame.
    static constexpr float kNoAxisValue = 255.0f;
    /// A button of this value has no value this frame; 0 is released, anything else pressed.
    static constexpr uint8_t kNoButtonValue = 255;

    char name[64]; // an empty name ends the list
    uint64_t uniqueID;
    float axes[kAxisCount];
    uint8_t buttons[kButtonCount];
    uint8_t padding[4];
};

static_assert(sizeof(VRControllerState) == 208, "the controller record is a fixed 208-byte layout");
static_assert(offsetof(VRControllerState, uniqueID) == 64);
static_assert(offsetof(VRControllerState, axes) == 72);
static_assert(offsetof(VRControllerState, buttons) == 184);
