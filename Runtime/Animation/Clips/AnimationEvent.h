#pragma once
// One event of a clip: at `time` the clip's player calls the script function `functionName` on the
// animated object with one of the parameters. The last three members are set only while the
// event is being fired, for the receiving script to ask which state and clip fired it; they are
// not stored.
#include <cstdint>

#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Containers/String.h"

struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName{};
    /// The text parameter.
    core::string data{};
    /// Instance ID of the object parameter, 0 for none.
    int32_t objectReferenceParameter = 0;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    /// What to do when no receiver has the function (0: report it).
    int32_t messageOptions = 0;

    /// The firing state, its state information and the clip information, while firing. Firing
    /// changes nothing else of the event, so the clip's own (const) list can be fired.
    mutable const void* firingState = nullptr;
    mutable const void* firingStateInfo = nullptr;
    mutable const void* firingClipInfo = nullptr;
};

// Event lists move their records by byte copies: the texts allow that.
template<>
struct IsByteRelocatable<AnimationEvent> : std::true_type
{
};
