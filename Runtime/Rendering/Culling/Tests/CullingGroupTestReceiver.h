#pragma once
// Test helper: a culling-group event receiver that counts its calls and runs an action (a script
// destroying or disposing something from its event handler) once, at its first call.
#include <cstdint>
#include <functional>
#include <utility>

#include "Runtime/Rendering/Culling/CullingGroup.h"

struct CullingGroupFirstCallAction
{
    std::function<void()> action;
    int32_t calls = 0;

    /// Makes `group` deliver to this receiver.
    void ListenTo(CullingGroup& group) { group.SetEventReceiver(&Receive, this); }

    static void Receive(void* userData, const CullingGroupEvent*, int32_t)
    {
        auto& receiver = *static_cast<CullingGroupFirstCallAction*>(userData);
        ++receiver.calls;
        if (std::function<void()> action = std::exchange(receiver.action, nullptr))
            action();
    }
};
