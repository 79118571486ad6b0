// The networking script seams' slots.
#include "Runtime/Core/Services/NetworkingScriptServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<NetworkingScriptBindingsHook> s_NetworkingScriptBindingsHook;
constinit SeamSlot<NetworkingScriptBindingsHook> s_PingScriptBindingsHook;
} // namespace

void SetNetworkingScriptBindingsHook(NetworkingScriptBindingsHook hook)
{
    s_NetworkingScriptBindingsHook.Set(hook);
}

NetworkingScriptBindingsHook GetNetworkingScriptBindingsHook()
{
    return s_NetworkingScriptBindingsHook.Get();
}

void SetPingScriptBindingsHook(NetworkingScriptBindingsHook hook)
{
    s_PingScriptBindingsHook.Set(hook);
}

NetworkingScriptBindingsHook GetPingScriptBindingsHook()
{
    return s_PingScriptBindingsHook.Get();
}
