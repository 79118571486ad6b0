// The internal calls of Ping: the wrapper holds one reference to its native ping, which the
// network manager's ping thread measures; DestroyPing (the finalizer's call) forgets the pointer
// before it lets the reference go, so that later calls find no ping.
#include "Runtime/Networking/Legacy/Bindings/PingBindings.h"

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Core/Services/NetworkingScriptServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/Ping.h"

namespace
{
Ping* PingOf(ScriptingObjectPtr self)
{
    return static_cast<Ping*>(GetWrapperNativePointer(self));
}

void Ping_ctor(ScriptingObjectPtr self, ScriptingStringPtr address)
{
    const core::string text = ScriptingStringToUTF8(address);
    Ping* ping = new Ping(text.c_str());
    ConnectWrapperToNative(self, ping);
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterPing(ping);
}

void Ping_DestroyPing(ScriptingObjectPtr self)
{
    Ping* ping = self != nullptr ? PingOf(self) : nullptr;
    if (ping == nullptr)
        return;
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    ping->Release();
}

bool Ping_get_isDone(ScriptingObjectPtr self)
{
    Ping* ping = self != nullptr ? PingOf(self) : nullptr;
    return ping != nullptr && ping->GetIsDone();
}

int32_t Ping_get_time(ScriptingObjectPtr self)
{
    Ping* ping = self != nullptr ? PingOf(self) : nullptr;
    if (ping == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return ping->GetTime();
}

ScriptingStringPtr Ping_get_ip(ScriptingObjectPtr self)
{
    Ping* ping = self != nullptr ? PingOf(self) : nullptr;
    if (ping == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return ScriptingStringFromUTF8(ping->GetIP().c_str());
}

// The core table's Ping row finds the family through its seam.
struct PingBindingsInstaller
{
    PingBindingsInstaller() { SetPingScriptBindingsHook(&RegisterPingBindings); }
} s_PingBindingsInstaller;
} // namespace

#include "PingBindings.gen.h"
