// The networking script seams' slots.
#include "Runtime/Core/Services/NetworkingScriptServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<NetworkingScriptBindingsHook> s_PingScriptBindingsHook;
} // namespace

void SetPingScriptBindingsHook(NetworkingScriptBindingsHook hook)
{
    s_PingScriptBindingsHook.Set(hook);
}

NetworkingScriptBindingsHook GetPingScriptBindingsHook()
{
    return s_PingScriptBindingsHook.Get();
}
